/* The built pitch engine as it was released: every stream keeps the released anti-alias
 * coefficients, whatever options it is opened with. Only the entry point that takes options is
 * defined here; a lookup in this library goes on into the built library it links, which gives all
 * the others. With it the current class renders what it sounded like before its filter was
 * mended: the "before" of the tests that bound that change. */
#include "norvel_pitch.h"

__attribute__((visibility("default"))) norvel_pitch_stream* norvel_pitch_create_with_options(unsigned sampleRate,
                                                                                             unsigned channels,
                                                                                             unsigned maxBlock,
                                                                                             unsigned options) {
  (void)options;
  return norvel_pitch_create(sampleRate, channels, maxBlock);
}
