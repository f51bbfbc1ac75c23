#include "signal/elastic.h"

#include <algorithm>
#include <cmath>

namespace brevik::signal {

namespace {

// While the output moves further behind, it plays 1/128 slower (13.5 cents) until it has
// gained the frames: every cycle of this many outputs advances one frame less.
constexpr std::size_t kGlide = 128;

}  // namespace

void elastic::reset(std::size_t maxDelay, std::size_t maxBlock, std::size_t fadeFrames, std::size_t glideLimit) {
  // What is held never exceeds the delay plus what one block brings, and an underrun adds a
  // fade's length each time.
  maxDelay_ = maxDelay;
  ring_.assign(maxDelay + 2 * maxBlock + 2 * fadeFrames + 1, 0.0f);
  fade_.resize(std::max<std::size_t>(fadeFrames, 1));
  for (std::size_t i = 0; i < fade_.size(); ++i) {
    const double w = std::sin(M_PI_2 * (static_cast<double>(i) + 0.5) / static_cast<double>(fade_.size()));
    fade_[i] = static_cast<float>(w * w);
  }
  glideLimit_ = glideLimit;
  restart(0);
}

void elastic::restart(std::size_t delay) {
  head_ = 0;
  count_ = 0;
  delay_ = std::min(delay, maxDelay_);
  state_ = state::silent;
  silence_ = delay_;
  after_ = 0;
  fadeAt_ = 0;
  fadingIn_ = false;
  glide_ = 0;
  glideStep_ = 0;
  underruns_ = 0;
}

void elastic::push(const float* frames, std::size_t n) {
  n = std::min(n, ring_.size() - count_);
  std::size_t tail = head_ + count_;
  if (tail >= ring_.size()) tail -= ring_.size();
  const std::size_t first = std::min(n, ring_.size() - tail);
  std::copy_n(frames, first, ring_.begin() + static_cast<std::ptrdiff_t>(tail));
  std::copy_n(frames + first, n - first, ring_.begin());
  count_ += n;
}

float elastic::peek(std::size_t ahead) const {
  std::size_t at = head_ + ahead;
  if (at >= ring_.size()) at -= ring_.size();
  return ring_[at];
}

void elastic::drop() {
  if (++head_ == ring_.size()) head_ = 0;
  --count_;
}

void elastic::require(std::size_t delay) {
  delay = std::min(delay, maxDelay_);
  if (delay <= delay_) return;
  const std::size_t more = delay - delay_;
  delay_ = delay;
  switch (state_) {
    case state::silent:
      silence_ += more;
      return;
    case state::fadingOut:
      after_ += more;
      return;
    case state::playing:
      if (glide_ + more <= glideLimit_) {
        glide_ += more;
        return;
      }
      // Too far to glide before the engine falls behind: fade out, wait, fade back in.
      after_ = more + glide_;
      glide_ = 0;
      glideStep_ = 0;
      fadingIn_ = false;
      fadeAt_ = 0;
      state_ = state::fadingOut;
      return;
  }
}

float elastic::take() {
  if (state_ == state::silent) {
    if (silence_ > 0) {
      --silence_;
      return 0.0f;
    }
    state_ = state::playing;
    fadingIn_ = true;
    fadeAt_ = 0;
  }
  if (count_ == 0) {
    // The engine is later than it promised: wait a fade's length, then come back in.
    const std::uint64_t seen = underruns_ + 1;
    if (delay_ >= maxDelay_ + fade_.size()) {
      // Past all the room a delay may take: start over from silence.
      restart(maxDelay_);
      underruns_ = seen;
      return 0.0f;
    }
    underruns_ = seen;
    state_ = state::silent;
    silence_ = fade_.size() - 1;
    delay_ += fade_.size();
    glide_ = 0;
    glideStep_ = 0;
    fadingIn_ = false;
    after_ = 0;
    return 0.0f;
  }
  float y = peek(0);
  if (state_ == state::fadingOut) {
    drop();
    y *= fade_[fade_.size() - 1 - fadeAt_];
    if (++fadeAt_ == fade_.size()) {
      state_ = state::silent;
      silence_ = after_;
      after_ = 0;
    }
    return y;
  }
  if (glideStep_ == 0 && glide_ > 0) {
    --glide_;
    glideStep_ = kGlide;  // a cycle starts: its first output repeats the position
  }
  if (glideStep_ > 0) {
    // Position within the cycle: (kGlide - glideStep_) * (kGlide - 1) / kGlide frames on.
    const std::size_t j = (kGlide - glideStep_) * (kGlide - 1) % kGlide;
    if (j != 0 && count_ >= 2) {
      const float f = static_cast<float>(j) / static_cast<float>(kGlide);
      y += (peek(1) - y) * f;
    }
    // The next output's position; a frame is passed when the fraction wraps.
    const std::size_t next = (kGlide - glideStep_ + 1) * (kGlide - 1);
    const std::size_t now = (kGlide - glideStep_) * (kGlide - 1);
    if (next / kGlide != now / kGlide) drop();
    --glideStep_;
  } else {
    drop();
  }
  if (fadingIn_) {
    y *= fade_[fadeAt_];
    if (++fadeAt_ == fade_.size()) fadingIn_ = false;
  }
  return y;
}

void elastic::pull(float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = take();
}

}  // namespace brevik::signal
