// A voice's wet output: what its pitch engine returns, in order and without gaps, handed out
// exactly one block's worth at a time at a constant delay. The engine returns its frames in
// bursts, a processing cycle at a time, and may return fewer frames than a block had; the output
// starts far enough behind the engine's input (the engine's own bound on what it holds back,
// plus a small reserve) that the bursts never empty it. When the engine comes to hold back more
// (its settings changed), the output moves further behind by playing slightly slower for a moment;
// only a change too large for that, or an engine later than it promised, fades out and back in
// around a short silence. Sized once; nothing here allocates while audio runs.
//
// What it hands out depends on the stream alone, never on where the host's blocks begin: each
// call's frames count as there only from the output at which the call's last input frame came
// in, as if every frame had been its own block, and the engine is watched only at the ends of its
// calls, which the caller places by the stream too. A block that brings more of the engine's
// frames early changes nothing.
#pragma once

#include <algorithm>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brevik::signal {

class elastic {
 public:
  // Allocates: set-up calls only. Room for delays up to `maxDelay` frames and blocks up to
  // `maxBlock`; fades of `fadeFrames`; `reserve` frames kept beyond what the engine holds; a
  // growth of at most `glideLimit` frames is taken by playing slower.
  // `maxCalls` engine calls at most between two blocks handed out.
  void reset(std::size_t maxDelay, std::size_t maxBlock, std::size_t fadeFrames, std::size_t reserve,
             std::size_t glideLimit, std::size_t maxCalls);

  // Back to empty: silent until the engine's first frames are due, then they fade in.
  void restart();

  // The engine may hold back up to `frames` frames with its present settings.
  void require(std::size_t frames);

  // One engine call: it was fed `fed` frames and returned `returned` of them, `frames`. They
  // count as there from the output at which the call's last input frame came in.
  void push(const float* frames, std::size_t returned, std::size_t fed);
  // Hands out the next `n` frames of output into `block`: one for each input frame that came in
  // since the last block, whether the engine has been fed it yet or not.
  void play(float* block, std::size_t n);

  // Frames from the engine's input to the wet output.
  std::size_t delay() const { return static_cast<std::size_t>(outputs_ - consumed_); }
  // The longest delay it can come to.
  std::size_t maxDelay() const { return maxDelay_; }
  // The delay once it has grown to what the engine may now hold back.
  std::size_t eventualDelay() const { return std::max(delay(), target_); }
  // Frames the engine has been fed and not returned.
  std::size_t lag() const { return static_cast<std::size_t>(fed_ - returned_); }
  // Times since the last restart that the output went silent for a while: a growth too large to
  // glide, or an engine later than it promised.
  std::uint64_t gaps() const { return gaps_; }
  // Outputs still to hand out before the output plays straight on at its delay (the silent wait
  // and the fade-in after a restart, a glide, a gap); 0 once it does. After a restart the count
  // follows from the delay alone, whatever the blocks.
  std::size_t settling() const;

 private:
  enum class state { silent, playing, fadingOut };

  // The end of one engine call: after `fed` input frames in all it had returned `returned`.
  struct callEnd {
    std::uint64_t fed, returned;
  };

  void store(const float* frames, std::size_t n);
  // Takes in the calls that ended at the input frame of the next output, and watches what the
  // engine held back at each.
  void arrive();
  // Frames there for the next output: returned by the calls that have arrived, not yet handed on.
  std::size_t ready() const;
  float peek(std::size_t ahead) const;
  void drop();
  float take();
  void startGap();
  // The frames the output still has to move behind to reach `target_`.
  std::size_t shortfall() const;

  std::vector<float> ring_;
  std::vector<float> fade_;  // raised-cosine gains, rising
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::size_t maxDelay_ = 0;
  std::size_t reserve_ = 0;
  std::size_t glideLimit_ = 0;

  std::uint64_t fed_ = 0;       // frames the engine was fed
  std::uint64_t returned_ = 0;  // frames it returned
  std::uint64_t consumed_ = 0;  // of those, frames handed out (or passed in a glide)
  std::uint64_t outputs_ = 0;   // frames handed out, silence included
  // The calls not yet arrived, oldest first, in a ring of fixed room.
  std::vector<callEnd> calls_;
  std::size_t callHead_ = 0;
  std::size_t callCount_ = 0;
  std::uint64_t arrived_ = 0;        // frames returned by the calls that have arrived
  std::uint64_t heldAtArrival_ = 0;  // what the engine held back at the last of them
  std::size_t target_ = 0;           // the delay the output should run at, at least

  state state_ = state::silent;
  std::size_t fadeAt_ = 0;  // position in the current fade (in or out)
  std::size_t fadeOutLength_ = 0;
  bool fadingIn_ = false;
  bool gapPending_ = false;
  // Growth by reading slower: each cycle of kGlide outputs advances kGlide - 1 frames.
  std::size_t glide_ = 0;      // cycles still to start
  std::size_t glideStep_ = 0;  // outputs left in the current cycle
  std::uint64_t gaps_ = 0;
};

}  // namespace brevik::signal
