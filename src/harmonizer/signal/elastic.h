// A voice's wet output: what its pitch engine returns, in order and without gaps, handed out
// exactly one block's worth at a time at a constant delay. The engine returns its frames in
// bursts, a processing cycle at a time, and may return fewer frames than a block had; this buffer
// starts far enough behind the engine's input (the engine's own bound on what it holds back) that
// the bursts never empty it. Sized once; nothing here allocates while audio runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brevik::signal {

class elastic {
 public:
  // Allocates: set-up calls only. Room for delays up to `maxDelay` frames and blocks up to
  // `maxBlock`; fades of `fadeFrames`; a growth of at most `glideLimit` frames is taken by playing
  // slightly slower, a larger one by a short fade out and in around the added silence.
  void reset(std::size_t maxDelay, std::size_t maxBlock, std::size_t fadeFrames, std::size_t glideLimit);

  // Back to empty: silent for `delay` frames, then the engine's first frames fade in.
  void restart(std::size_t delay);

  // Appends what the engine returned; frames that find no room are dropped (the delay was
  // clamped to the capacity, so this only happens after a fault).
  void push(const float* frames, std::size_t n);

  // Writes exactly n frames.
  void pull(float* out, std::size_t n);

  // The engine may now hold back up to `delay` frames (its settings changed): the output moves
  // further behind when that is more than now, and never comes forward again (the engine keeps
  // what it holds).
  void require(std::size_t delay);

  // The delay the output runs at (frames from the engine's input to the wet output).
  std::size_t delay() const { return delay_; }
  std::size_t held() const { return count_; }
  // Times the engine fell behind the delay and the output had to fade around a gap.
  std::uint64_t underruns() const { return underruns_; }

 private:
  enum class state { silent, playing, fadingOut };

  float take();
  float peek(std::size_t ahead) const;
  void drop();
  float fadeGain(std::size_t i) const;

  std::vector<float> ring_;
  std::vector<float> fade_;  // raised-cosine gains, rising
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::size_t delay_ = 0;
  std::size_t maxDelay_ = 0;
  std::size_t glideLimit_ = 0;

  state state_ = state::silent;
  std::size_t silence_ = 0;   // zeros still to hand out
  std::size_t after_ = 0;     // silence to add once the fade-out ends
  std::size_t fadeAt_ = 0;    // position in the current fade (in or out)
  bool fadingIn_ = false;
  // Growth by reading slower: each cycle of kGlide outputs advances kGlide - 1 frames.
  std::size_t glide_ = 0;     // frames still to add
  std::size_t glideStep_ = 0; // position within the cycle, 0..kGlide-1
  std::uint64_t underruns_ = 0;
};

}  // namespace brevik::signal
