/* A pitch-engine library that records every call, for the processor's tests. Both voices of an
 * instance load the same file, so the recording is shared and each entry names its stream.
 * The process mode decides what a process call writes back. */
#include <stdlib.h>
#include <string.h>

#define API __attribute__((visibility("default")))

typedef struct {
  int stream, op, id, value;
  float ratio;
  unsigned frames;
} entry;

enum { OP_CREATE = 1, OP_DESTROY, OP_PITCH, OP_SET, OP_PROCESS };

typedef struct {
  int index;
  int settings[6];
} engine;

#define LOG_CAPACITY 4096
static entry log_entries[LOG_CAPACITY];
static int log_count;
static int created;
static int process_mode; /* 0 all frames unchanged, 1 none, 2 failure, 3 half */
static int refuse_setting = -1;
static unsigned last_rate;

static void record(int stream, int op, int id, int value, float ratio, unsigned frames) {
  if (log_count >= LOG_CAPACITY) return;
  entry e = {stream, op, id, value, ratio, frames};
  log_entries[log_count++] = e;
}

API int rec_count(void) { return log_count; }
API const entry* rec_entries(void) { return log_entries; }
API void rec_clear(void) { log_count = 0; }
API void rec_set_process_mode(int mode) { process_mode = mode; }
API void rec_refuse_setting(int id) { refuse_setting = id; }
API unsigned rec_last_rate(void) { return last_rate; }
API void rec_reset(void) {
  log_count = 0;
  created = 0;
  process_mode = 0;
  refuse_setting = -1;
}

API int norvel_pitch_version(void) { return 10401; }
#ifndef REC_NO_REALTIME
API int norvel_pitch_realtime_settings(void) { return 1; }
#endif

/* A create entry holds the options in its id. */
API void* norvel_pitch_create_with_options(unsigned rate, unsigned channels, unsigned maxBlock, unsigned options) {
  (void)channels;
  engine* e = calloc(1, sizeof(engine));
  if (e == NULL) return NULL;
  e->index = created++;
  e->settings[5] = 8;
  last_rate = rate;
  record(e->index, OP_CREATE, (int)options, (int)rate, 0, maxBlock);
  return e;
}

API void* norvel_pitch_create(unsigned rate, unsigned channels, unsigned maxBlock) {
  return norvel_pitch_create_with_options(rate, channels, maxBlock, 0);
}

API void norvel_pitch_destroy(void* stream) {
  engine* e = stream;
  record(e->index, OP_DESTROY, 0, 0, 0, 0);
  free(e);
}

API int norvel_pitch_pitch(void* stream, float ratio) {
  engine* e = stream;
  record(e->index, OP_PITCH, 0, 0, ratio, 0);
  return 1;
}

API int norvel_pitch_set_setting(void* stream, int id, int value) {
  engine* e = stream;
  record(e->index, OP_SET, id, value, 0, 0);
  if (id == refuse_setting || id < 0 || id > 5) return 0;
  e->settings[id] = value;
  return 1;
}

API int norvel_pitch_get_setting(void* stream, int id) {
  engine* e = stream;
  return (id >= 0 && id <= 5) ? e->settings[id] : 0;
}

API int norvel_pitch_process(void* stream, float* samples, unsigned frames) {
  engine* e = stream;
  (void)samples;
  record(e->index, OP_PROCESS, 0, 0, 0, frames);
  switch (process_mode) {
    case 1:
      return 0;
    case 2:
      return -1;
    case 3:
      return (int)(frames / 2);
    default:
      return (int)frames;
  }
}
