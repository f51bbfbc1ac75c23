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

/* The identifiers run from 0 to NORVEL_PITCH_SETTING_COUNT - 1. */
#define NORVEL_PITCH_SETTING_COUNT 6
/* No setting takes a value above this; the overlap none above the next. */
#define NORVEL_PITCH_MAX_SETTING_VALUE 125
#define NORVEL_PITCH_MAX_OVERLAP_MS 32

/* Limits of norvel_pitch_create and norvel_pitch_pitch. */
#define NORVEL_PITCH_MIN_SAMPLE_RATE 8000u
#define NORVEL_PITCH_MAX_SAMPLE_RATE 192000u
#define NORVEL_PITCH_MAX_BLOCK 16384u

/* Taps of the resampler's anti-alias filter (setting 1 accepts only this). */
#define NORVEL_PITCH_ANTI_ALIAS_TAPS 32

/* The overlap a new stream starts with, in ms. */
#define NORVEL_PITCH_DEFAULT_OVERLAP_MS 8

/* The stretcher's windows, in the frames it works on, for a pitch ratio and
 * window settings as a stream takes them (sequence and seek window in ms,
 * 0 = automatic; overlap in ms, 0 = the overlap a new stream starts with),
 * as norvel_pitch_hold_frames and norvel_pitch_lead_frames take them. Each
 * is worked out in the same integer and single-precision steps as in the
 * stretcher, so that it is the stretcher's to the frame:
 *   sequence  rate x ms / 1000, and at least two overlaps
 *   seek      rate x ms / 1000
 *   overlap   rate x ms / 1000 down to a multiple of 8, and at least 16
 *   skip      the input one cycle moves on by: tempo (1 / ratio) x
 *             (sequence - overlap), rounded to the nearest frame
 *   required  the input one cycle needs: seek + the larger of
 *             skip + overlap and sequence
 * Automatic, the sequence is 150 - 50 x tempo ms (50..125) and the seek
 * window (85 - 20 x tempo) / 3 ms (15..25), both rounded to whole ms. */
typedef struct norvel_pitch_windows {
    int sequence, seek, overlap, skip, required;
} norvel_pitch_windows;

static inline norvel_pitch_windows norvel_pitch_window_frames(unsigned sampleRate, float ratio,
                                                              int sequenceMs, int seekWindowMs,
                                                              int overlapMs) {
    /* The stream keeps the tempo, and the skip made from it, in single
     * precision: the rounding of either can move the skip by a frame. */
    const float tempo = 1.0f / ratio;
    const double t = tempo;
    const int rate = (int)sampleRate;
    const int overlap = overlapMs > 0 ? overlapMs : NORVEL_PITCH_DEFAULT_OVERLAP_MS;
    int sequence = sequenceMs, seek = seekWindowMs;
    float skip;
    norvel_pitch_windows w;
    if (sequence <= 0) {
        const double x = 150.0 - 50.0 * t;
        sequence = x < 50.0 ? 50 : (int)((x < 125.0 ? x : 125.0) + 0.5);
    }
    if (seek <= 0) {
        const double y = 28.333333333333332 - 6.666666666666667 * t;
        seek = y < 15.0 ? 15 : (int)((y < 25.0 ? y : 25.0) + 0.5);
    }
    w.overlap = rate * overlap < 16000 ? 16 : ((rate * overlap / 1000) & ~7);
    /* A sequence holds the cross-fade at its head and the overlap saved from
     * its tail; the stretcher lengthens a shorter one to that. */
    w.sequence = rate * sequence / 1000;
    if (w.sequence < 2 * w.overlap) w.sequence = 2 * w.overlap;
    w.seek = rate * seek / 1000;
    skip = tempo * (float)(w.sequence - w.overlap);
    w.skip = (int)((double)skip + 0.5);
    w.required = w.seek + (w.skip + w.overlap > w.sequence ? w.skip + w.overlap : w.sequence);
    return w;
}

/* The most frames a mono stream can hold back: after any block, the frames
 * fed in so far minus the frames returned so far stay at or below this, for
 * a stream whose pitch ratio and window settings stay as given from its
 * start. It is the stretcher's processing frame (overlap plus the frames one
 * cycle needs), in input frames, plus 35 for the resampler: the 32 frames
 * its filter keeps back (worth 32 x ratio input frames lowering, 32 / ratio
 * raising) and 3 for its interpolation and the rounding down of the scaled
 * frame. A caller that hands the output out at a fixed delay of this many
 * frames does not run dry.
 *
 * Over a long stream the hold can creep past it: where tempo x (sequence -
 * overlap) is not exact in single precision, each cycle moves on by a
 * fraction of a frame more or less input than its output is worth, and the
 * difference adds up, by the order of one frame in ten million fed (ratio
 * 1.0116, automatic windows, 48 kHz: 0.14 frames a minute, past this bound
 * within the hour). The bound leaves that creep out. */
static inline unsigned norvel_pitch_hold_frames(unsigned sampleRate, float ratio, int sequenceMs,
                                                int seekWindowMs, int overlapMs) {
    const norvel_pitch_windows w =
        norvel_pitch_window_frames(sampleRate, ratio, sequenceMs, seekWindowMs, overlapMs);
    /* Lowering, the resampler runs first and the stretcher works on frames
     * that are 1 / ratio times as many. */
    const double held = (double)(w.overlap + w.required) * (ratio < 1.0f ? (double)ratio : 1.0);
    return (unsigned)held + 1u + NORVEL_PITCH_ANTI_ALIAS_TAPS + 2u;
}

/* How far ahead of the frames held back the sound comes out, on average, in
 * input frames: each splice is found somewhere in the seek window ahead of
 * where the previous one ended, half of it on average, and the cross-fade
 * centres the splice half an overlap earlier. A caller that hands the output
 * out at norvel_pitch_hold_frames delays the sound by that less this. */
static inline unsigned norvel_pitch_lead_frames(unsigned sampleRate, float ratio, int sequenceMs,
                                                int seekWindowMs, int overlapMs) {
    const norvel_pitch_windows w =
        norvel_pitch_window_frames(sampleRate, ratio, sequenceMs, seekWindowMs, overlapMs);
    const double lead = (double)(w.seek / 2 + w.overlap / 2) * (ratio < 1.0f ? (double)ratio : 1.0);
    return (unsigned)lead;
}

/* Always NORVEL_PITCH_VERSION. */
NORVEL_PITCH_API int norvel_pitch_version(void);
/* Always 1: pitch and settings may change on a live stream between process calls. */
NORVEL_PITCH_API int norvel_pitch_realtime_settings(void);
/* 8000..192000 Hz, 1 or 2 channels, 1..16384 frames per process call; null when refused. */
NORVEL_PITCH_API norvel_pitch_stream* norvel_pitch_create(unsigned sampleRate, unsigned channels,
                                                          unsigned maxBlock);
/* Options of norvel_pitch_create_with_options, bits to be or-ed together. */
/* The anti-alias filter's centre tap at twice the cutoff, the windowed sinc's own value, instead of
 * the released 1.0: its stop band then lies some 56 dB down instead of 9.5 to 12 dB (an octave, a
 * fifth). A stream without it keeps the released coefficients and sounds as it always has. */
#define NORVEL_PITCH_OPTION_CENTRED_ANTI_ALIAS 1u
/* Every option this interface knows; a stream asked for any other bit is refused. */
#define NORVEL_PITCH_OPTIONS_KNOWN NORVEL_PITCH_OPTION_CENTRED_ANTI_ALIAS

/* Optional, resolve it by name: a library without it is still this interface.
 * As norvel_pitch_create, with options chosen once for the stream's life (norvel_pitch_reset
 * keeps them); options 0 is norvel_pitch_create. Null when refused, unknown options included. */
NORVEL_PITCH_API norvel_pitch_stream* norvel_pitch_create_with_options(unsigned sampleRate,
                                                                       unsigned channels,
                                                                       unsigned maxBlock,
                                                                       unsigned options);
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
/* Optional, resolve it by name: a library without it is still this interface.
 * Returns the stream to the state norvel_pitch_create left it in (nothing held,
 * pitch 1, every setting at its initial value, its options kept) without allocating, so that it
 * may be called on the audio thread. 1 done, 0 refused (a failed stream). */
NORVEL_PITCH_API int norvel_pitch_reset(norvel_pitch_stream* stream);

typedef int (*norvel_pitch_version_fn)(void);
typedef int (*norvel_pitch_realtime_settings_fn)(void);
typedef norvel_pitch_stream* (*norvel_pitch_create_fn)(unsigned, unsigned, unsigned);
typedef norvel_pitch_stream* (*norvel_pitch_create_with_options_fn)(unsigned, unsigned, unsigned,
                                                                    unsigned);
typedef void (*norvel_pitch_destroy_fn)(norvel_pitch_stream*);
typedef int (*norvel_pitch_pitch_fn)(norvel_pitch_stream*, float);
typedef int (*norvel_pitch_set_setting_fn)(norvel_pitch_stream*, int, int);
typedef int (*norvel_pitch_get_setting_fn)(norvel_pitch_stream*, int);
typedef int (*norvel_pitch_process_fn)(norvel_pitch_stream*, float*, unsigned);
typedef int (*norvel_pitch_reset_fn)(norvel_pitch_stream*);

#ifdef __cplusplus
}
#endif

#endif
