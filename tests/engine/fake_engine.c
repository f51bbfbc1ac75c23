/* A stand-in pitch-engine library for the loader's tests; compile-time switches make it
 * misbehave in one way each. It records the last ratio and frame count it was given. */
#include <stddef.h>

#ifndef FAKE_VERSION
#define FAKE_VERSION 10401
#endif

#define API __attribute__((visibility("default")))

static int engine_instance;
static float last_ratio;
static unsigned last_frames;
static int destroyed;

API float fake_last_ratio(void) { return last_ratio; }
API unsigned fake_last_frames(void) { return last_frames; }
API int fake_destroyed(void) { return destroyed; }

API int norvel_pitch_version(void) { return FAKE_VERSION; }

#ifndef FAKE_NO_REALTIME
API int norvel_pitch_realtime_settings(void) { return 1; }
#endif

API void* norvel_pitch_create(unsigned rate, unsigned channels, unsigned maxBlock) {
  (void)rate;
  (void)channels;
  (void)maxBlock;
#ifdef FAKE_CREATE_FAILS
  (void)engine_instance;
  return NULL;
#else
  return &engine_instance;
#endif
}

API void norvel_pitch_destroy(void* stream) {
  (void)stream;
  destroyed++;
}

API int norvel_pitch_pitch(void* stream, float ratio) {
  (void)stream;
  last_ratio = ratio;
  return 1;
}

API int norvel_pitch_set_setting(void* stream, int id, int value) {
  (void)stream;
  return id == 3 && value == 7;
}

API int norvel_pitch_get_setting(void* stream, int id) {
  (void)stream;
  return 100 + id;
}

#ifndef FAKE_NO_PROCESS
/* Writes back half of the frames, or a wrong count when asked for 13 frames. */
API int norvel_pitch_process(void* stream, float* samples, unsigned frames) {
  (void)stream;
  (void)samples;
  last_frames = frames;
  if (frames == 13) return (int)frames + 1;
  return (int)(frames / 2);
}
#endif
