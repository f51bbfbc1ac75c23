/*
 * norvel-pitch: real-time pitch shifting streams.
 *
 * The library is loaded at run time (dlopen by absolute path); this header
 * gives the entry points, their function-pointer types for dlsym, and the
 * setting identifiers. Counts are always frames (one sample per channel,
 * stereo interleaved left, right), never floats or bytes.
 *
 * After norvel_pitch_create returns, no call on the stream allocates, locks or
 * makes a system call. A stream is used by one thread at a time.
 */
#ifndef NORVEL_PITCH_H
#define NORVEL_PITCH_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(NORVEL_PITCH_BUILDING_LIBRARY)
#define NORVEL_PITCH_API __attribute__((visibility("default")))
#else
#define NORVEL_PITCH_API
#endif

/* The value norvel_pitch_version returns for this interface. */
#define NORVEL_PITCH_VERSION 10401

/* Opaque stream handle. */
typedef struct norvel_pitch_stream norvel_pitch_stream;

/* Setting identifiers for norvel_pitch_set_setting / norvel_pitch_get_setting. */
typedef enum norvel_pitch_setting_id {
    NORVEL_PITCH_USE_ANTI_ALIAS = 0,    /* 0 or 1: anti-alias filter of the resampler */
    NORVEL_PITCH_ANTI_ALIAS_LENGTH = 1, /* only 32 is accepted */
    NORVEL_PITCH_USE_QUICK_SEEK = 2,    /* 0 full overlap search, 1 hierarchical search */
    NORVEL_PITCH_SEQUENCE_MS = 3,       /* 0..125, 0 = automatic */
    NORVEL_PITCH_SEEK_WINDOW_MS = 4,    /* 0..125, 0 = automatic */
    NORVEL_PITCH_OVERLAP_MS = 5         /* 0..32, 0 keeps the current overlap */
} norvel_pitch_setting_id;

/* Limits of norvel_pitch_create and norvel_pitch_pitch. */
#define NORVEL_PITCH_MIN_SAMPLE_RATE 8000u
#define NORVEL_PITCH_MAX_SAMPLE_RATE 192000u
#define NORVEL_PITCH_MAX_BLOCK 16384u

/* Always NORVEL_PITCH_VERSION. */
NORVEL_PITCH_API int norvel_pitch_version(void);
/* Always 1: pitch and settings may change on a live stream between process calls. */
NORVEL_PITCH_API int norvel_pitch_realtime_settings(void);
/* 8000..192000 Hz, 1 or 2 channels, 1..16384 frames per process call; null when refused. */
NORVEL_PITCH_API norvel_pitch_stream* norvel_pitch_create(unsigned sampleRate, unsigned channels,
                                                          unsigned maxBlock);
/* Null is allowed. */
NORVEL_PITCH_API void norvel_pitch_destroy(norvel_pitch_stream* stream);
/* Ratio 0.5..2.0; 1 accepted, 0 refused. */
NORVEL_PITCH_API int norvel_pitch_pitch(norvel_pitch_stream* stream, float ratio);
/* 1 accepted, 0 refused. */
NORVEL_PITCH_API int norvel_pitch_set_setting(norvel_pitch_stream* stream, int id, int value);
/* The current value; 0 for an unknown id. Answers on a failed stream too. */
NORVEL_PITCH_API int norvel_pitch_get_setting(norvel_pitch_stream* stream, int id);
/* Feeds frames from samples, then writes up to frames finished frames to the
 * front of the same buffer. Returns the frames written, or -1. */
NORVEL_PITCH_API int norvel_pitch_process(norvel_pitch_stream* stream, float* samples,
                                          unsigned frames);

typedef int (*norvel_pitch_version_fn)(void);
typedef int (*norvel_pitch_realtime_settings_fn)(void);
typedef norvel_pitch_stream* (*norvel_pitch_create_fn)(unsigned, unsigned, unsigned);
typedef void (*norvel_pitch_destroy_fn)(norvel_pitch_stream*);
typedef int (*norvel_pitch_pitch_fn)(norvel_pitch_stream*, float);
typedef int (*norvel_pitch_set_setting_fn)(norvel_pitch_stream*, int, int);
typedef int (*norvel_pitch_get_setting_fn)(norvel_pitch_stream*, int);
typedef int (*norvel_pitch_process_fn)(norvel_pitch_stream*, float*, unsigned);

#ifdef __cplusplus
}
#endif

#endif
