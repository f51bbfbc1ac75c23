// The harmonizer's sample primitives: a delay line and a first-order low-pass. Both are sized
// or set up outside the audio path and never allocate while they run.
#pragma once

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace brevik::signal {

// Rounds halves to the even neighbour, independent of the floating-point environment; in the
// precision of the argument, so that single-precision pixel loops stay single precision.
template <class T>
requires std::is_floating_point_v<T>
inline T roundHalfEven(T x) {
  const T r = std::round(x);  // halves away from zero
  if (std::fabs(x - std::trunc(x)) == T(0.5)) return T(2) * std::round(x * T(0.5));
  return r;
}

// x, or 0 when x is not a finite number. A test of the exponent bits that masks the sample
// instead of choosing between two values, so that loops over blocks of samples stay vector
// loops, also where the result goes on to be widened.
inline float finiteOr0(float x) {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t keep = 0u - static_cast<std::uint32_t>((bits & 0x7fffffffu) < 0x7f800000u);
  return std::bit_cast<float>(bits & keep);
}

// A delay line of `size` samples over a buffer whose length is its capacity.
struct ring {
  std::vector<float> samples;
  std::size_t size = 0;
  std::size_t index = 0;

  // Allocates: only in set-up calls.
  void reset(std::size_t capacity, std::size_t active) {
    samples.assign(capacity, 0.0f);
    size = std::min(active, capacity);
    index = 0;
  }

  // Back to silence at `active` samples, without allocating.
  void restart(std::size_t active) {
    std::fill(samples.begin(), samples.end(), 0.0f);
    size = std::min(active, samples.size());
    index = 0;
  }

  // Returns the sample written `size` calls ago and stores x in its place.
  float write(float x) {
    if (size == 0) return x;
    const float out = samples[index];
    samples[index] = x;
    if (++index >= size) index = 0;
    return out;
  }

  // The same as write() on each of x[0..n) in turn, the results in place: whole spans up to the
  // wrap point at a time instead of a wrap test per sample.
  void process(float* x, std::size_t n) {
    if (size == 0) return;
    float* line = samples.data();
    if (size < n) {
      // A line shorter than the run (a delay of a sample or a few hundred): the run moves on
      // by `size` and the line takes its last `size` samples, each where write() would have
      // put it.
      const std::size_t next = (index + n) % size;
      float* tail = x + (n - size);
      if (samples.size() - size >= size) {
        // The room beyond `size` holds nothing (growing zeroes it first): the line, read from
        // `index`, waits there while the run moves.
        float* held = line + size;
        std::copy(line + index, line + size, held);
        std::copy(line, line + index, held + (size - index));
        std::copy(tail, tail + (size - next), line + next);
        std::copy(tail + (size - next), tail + size, line);
        std::copy_backward(x, tail, x + n);
        std::copy(held, held + size, x);
      } else {
        std::swap_ranges(tail, tail + (size - next), line + next);
        std::swap_ranges(tail + (size - next), tail + size, line);
        // The tail now holds the line read from `next`; it is wanted from `index`.
        std::rotate(tail, tail + (index + size - next) % size, tail + size);
        std::rotate(x, tail, x + n);
      }
      index = next;
      return;
    }
    while (n > 0) {
      const std::size_t k = std::min(n, size - index);
      std::swap_ranges(x, x + k, line + index);
      x += k;
      n -= k;
      index += k;
      if (index == size) index = 0;
    }
  }

  // For a caller that exchanges samples with the line itself, in the same loop as other work:
  // the positions the next writes use, as far as they go without a wrap (at most n; nothing for
  // a line of no length). Reading a position and then storing the new sample there is write();
  // skip(k) then moves past k of them.
  float* next(std::size_t n, std::size_t& k) {
    k = size == 0 ? 0 : std::min(n, size - index);
    return samples.data() + index;
  }
  void skip(std::size_t k) {
    index += k;
    if (index == size) index = 0;
  }

  // The same as process() on x[0..n), for a caller that reads the delayed signal where it lies
  // instead of receiving it in x: use(from, at, k) is called in order for runs that together
  // cover the outputs 0..n, outputs at..at+k being from[0..k); keep(to, from, k) must copy
  // from[0..k) to the line at `to` (it may transform the samples, as use() will see them the
  // same way when they come back out). Nothing moves but what keep() stores.
  template <class Use, class Keep>
  void delay(const float* x, std::size_t n, Use&& use, Keep&& keep) {
    if (size == 0) {
      if (n > 0) use(x, 0, n);
      return;
    }
    float* line = samples.data();
    if (size < n) {
      // The line comes out first, from `index`, then the run itself `size` later; the line
      // takes the run's last `size` samples, each where write() would have put it.
      const std::size_t next = (index + n) % size;
      use(line + index, 0, size - index);
      if (index > 0) use(line, size - index, index);
      use(x, size, n - size);
      const float* tail = x + (n - size);
      keep(line + next, tail, size - next);
      if (next > 0) keep(line, tail + (size - next), next);
      index = next;
      return;
    }
    for (std::size_t at = 0; at < n;) {
      const std::size_t k = std::min(n - at, size - index);
      use(line + index, at, k);
      keep(line + index, x + at, k);
      at += k;
      skip(k);
    }
  }

  // Growing zeroes the newly active part; shrinking keeps the contents. The capacity bounds the
  // length, so the delay line never reallocates while audio runs.
  void resize(std::size_t n) {
    n = std::min(n, samples.size());
    if (n > size)
      std::fill(samples.begin() + static_cast<std::ptrdiff_t>(size), samples.begin() + static_cast<std::ptrdiff_t>(n),
                0.0f);
    size = n;
    if (index >= n) index = 0;
  }
};

// First-order low-pass by the bilinear transform. With gain 0, before the first set, it is mute.
struct lowpass {
  double gain = 0;
  double feedback = 0;
  double state = 0;

  void set(double rate, double f) {
    double w = std::max(f, 1e-10) * 2.0 * M_PI / rate;
    w = std::min(w, 3.141);
    const double t = std::tan(w / 2.0);
    gain = t / (1.0 + t);
    feedback = (1.0 - t) / (1.0 + t);
  }

  double process(double x) {
    const double in = gain * x;
    const double y = state + in;
    state = in + feedback * y;
    return y;
  }
};

}  // namespace brevik::signal
