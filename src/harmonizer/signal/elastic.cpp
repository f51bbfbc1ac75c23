#include "harmonizer/signal/elastic.h"

#include <algorithm>
#include <cmath>

namespace brevik::signal {

namespace {

// While the output moves further behind, it plays 1/128 slower (13.5 cents) until it has
// gained the frames: every cycle of this many outputs advances one frame less.
constexpr std::size_t kGlide = 128;

}  // namespace

void elastic::reset(std::size_t maxDelay, std::size_t maxBlock, std::size_t fadeFrames, std::size_t reserve,
                    std::size_t glideLimit, std::size_t maxCalls) {
  maxDelay_ = maxDelay;
  reserve_ = std::max<std::size_t>(reserve, 1);
  glideLimit_ = glideLimit;
  // What is held never exceeds the delay plus what one block brings.
  ring_.assign(maxDelay + 2 * maxBlock + reserve_ + 1, 0.0f);
  calls_.assign(std::max<std::size_t>(maxCalls, 1), callEnd{});
  fade_.resize(std::max<std::size_t>(fadeFrames, 1));
  for (std::size_t i = 0; i < fade_.size(); ++i) {
    const double w = std::sin(M_PI_2 * (static_cast<double>(i) + 0.5) / static_cast<double>(fade_.size()));
    fade_[i] = static_cast<float>(w * w);
  }
  restart();
}

void elastic::restart() {
  head_ = 0;
  count_ = 0;
  fed_ = 0;
  returned_ = 0;
  consumed_ = 0;
  outputs_ = 0;
  callHead_ = 0;
  callCount_ = 0;
  arrived_ = 0;
  heldAtArrival_ = 0;
  target_ = reserve_;
  state_ = state::silent;
  fadeAt_ = 0;
  fadeOutLength_ = 0;
  fadingIn_ = false;
  gapPending_ = false;
  glide_ = 0;
  glideStep_ = 0;
  gaps_ = 0;
}

std::size_t elastic::shortfall() const {
  const std::size_t now = delay() + glide_;
  return target_ > now ? target_ - now : 0;
}

std::size_t elastic::settling() const {
  switch (state_) {
    case state::silent:
      return (target_ > delay() ? target_ - delay() : 0) + fade_.size();
    case state::fadingOut:
      // Out, then silent for at least the reserve, then back in.
      return fadeOutLength_ - fadeAt_ + reserve_ + fade_.size();
    case state::playing:
      break;
  }
  if (gapPending_) return fade_.size();
  return (fadingIn_ ? fade_.size() - fadeAt_ : 0) + glide_ * kGlide + glideStep_;
}

void elastic::require(std::size_t frames) {
  target_ = std::max(target_, std::min(frames + reserve_, maxDelay_));
  if (state_ != state::playing) return;  // silence lasts until the target is reached anyway
  const std::size_t more = shortfall();
  if (more == 0) return;
  if (glide_ + more <= glideLimit_) {
    glide_ += more;
  } else {
    // Too far to glide before the engine falls behind: fade out, wait, fade back in. The fade
    // starts with the next block, when this block's frames are in.
    gapPending_ = true;
  }
}

void elastic::store(const float* frames, std::size_t n) {
  const std::size_t room = ring_.size() - count_;
  if (n > room) {
    // Only after a fault: what finds no room is passed over.
    consumed_ += n - room;
    n = room;
  }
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
  ++consumed_;
}

void elastic::startGap() {
  ++gaps_;
  gapPending_ = false;
  glide_ = 0;
  glideStep_ = 0;
  fadingIn_ = false;
  fadeAt_ = 0;
  // A whole fade, whatever the engine has returned ahead: the frames it reads come within the
  // reserve, and an engine later than that ends it early, at the same output in every case.
  fadeOutLength_ = ready() > 0 ? fade_.size() : 0;
  state_ = fadeOutLength_ > 0 ? state::fadingOut : state::silent;
}

float elastic::take() {
  const std::size_t behind = delay();  // of the next frame, were it handed out now
  ++outputs_;
  if (state_ == state::silent) {
    // Back in once the output is as far behind as it has to be and the reserve is there beyond
    // what the engine held back at its last call.
    if (behind < target_ || behind < heldAtArrival_ + reserve_ || ready() == 0) return 0.0f;
    state_ = state::playing;
    fadingIn_ = true;
    fadeAt_ = 0;
  }
  if (ready() == 0) {
    // The engine is later than it promised: nothing left to fade.
    if (state_ == state::fadingOut) {
      state_ = state::silent;
    } else {
      startGap();
    }
    return 0.0f;
  }
  float y = peek(0);
  if (state_ == state::fadingOut) {
    const std::size_t at = fadeAt_ * fade_.size() / fadeOutLength_;
    y *= fade_[fade_.size() - 1 - at];
    drop();
    if (++fadeAt_ == fadeOutLength_) state_ = state::silent;
    return y;
  }
  if (glideStep_ == 0 && glide_ > 0) {
    --glide_;
    glideStep_ = kGlide;
  }
  if (glideStep_ > 0) {
    // Output r of the cycle sits r * (kGlide - 1) / kGlide frames on: its first output repeats
    // the position, and the fraction is interpolated from the next frame.
    const std::size_t r = kGlide - glideStep_;
    const std::size_t j = r * (kGlide - 1) % kGlide;
    if (j != 0 && ready() >= 2) y += (peek(1) - y) * (static_cast<float>(j) / static_cast<float>(kGlide));
    if ((r + 1) * (kGlide - 1) / kGlide != r * (kGlide - 1) / kGlide) drop();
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

void elastic::push(const float* frames, std::size_t returned, std::size_t fed) {
  store(frames, returned);
  returned_ += returned;
  fed_ += fed;
  if (callCount_ == calls_.size()) {
    // No room (more calls than sized for): the newest end stands for the last two, so that its
    // frames arrive later, never earlier.
    std::size_t last = callHead_ + callCount_ - 1;
    if (last >= calls_.size()) last -= calls_.size();
    calls_[last] = {fed_, returned_};
    return;
  }
  std::size_t at = callHead_ + callCount_;
  if (at >= calls_.size()) at -= calls_.size();
  calls_[at] = {fed_, returned_};
  ++callCount_;
}

std::size_t elastic::ready() const {
  const std::uint64_t head = returned_ - count_;  // of the frames returned, the first still held
  if (arrived_ <= head) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(arrived_ - head, count_));
}

void elastic::arrive() {
  // The next output is the one of input frame outputs_: a call ending with that frame has arrived.
  while (callCount_ > 0 && calls_[callHead_].fed <= outputs_ + 1) {
    const callEnd& c = calls_[callHead_];
    arrived_ = c.returned;
    heldAtArrival_ = c.fed - c.returned;
    if (++callHead_ == calls_.size()) callHead_ = 0;
    --callCount_;
    if (state_ == state::playing && delay() < heldAtArrival_ + reserve_) {
      // The engine came to hold back more than before: move behind by what the reserve lost.
      target_ = std::max<std::size_t>(target_, std::min<std::uint64_t>(heldAtArrival_ + reserve_, maxDelay_));
      glide_ += std::min(shortfall(), glideLimit_ - std::min(glide_, glideLimit_));
    }
  }
}

void elastic::play(float* block, std::size_t n) {
  if (state_ == state::playing && gapPending_) startGap();
  for (std::size_t i = 0; i < n;) {
    arrive();
    if (state_ == state::playing && glide_ == 0 && glideStep_ == 0 && !fadingIn_) {
      // Playing straight through: take() only hands on frames, so whole spans are copied, up to
      // the output at which the next call arrives.
      std::size_t k = std::min({n - i, ready(), ring_.size() - head_});
      if (callCount_ > 0) {
        const std::uint64_t next = calls_[callHead_].fed - 1;  // the output it arrives at
        k = std::min<std::uint64_t>(k, next - outputs_);
      }
      if (k > 0) {
        std::copy_n(ring_.begin() + static_cast<std::ptrdiff_t>(head_), k, block + i);
        head_ += k;
        if (head_ == ring_.size()) head_ = 0;
        count_ -= k;
        consumed_ += k;
        outputs_ += k;
        i += k;
        continue;
      }
    }
    block[i++] = take();
  }
}

}  // namespace brevik::signal
