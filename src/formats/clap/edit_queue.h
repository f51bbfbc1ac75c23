// The editor's edits on their way to the host: the main thread writes them, the audio thread (or
// the main thread's flush while inactive) hands them to the host as output events. A fixed ring
// of one writer and one reader, without locks or allocation; when it is full an edit is dropped
// and counted rather than waited for.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace norvel {

struct clapEdit {
  enum class Kind : std::uint8_t { Begin, Value, End };
  Kind kind = Kind::Value;
  std::uint32_t id = 0;
  double plain = 0;  // for Value
};

template <class T, std::size_t N>
class spscRing {
  static_assert(N >= 2 && (N & (N - 1)) == 0, "a power of two");

 public:
  // Writer only.
  bool push(const T& item) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == N) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    slots_[tail & (N - 1)] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  // Reader only: the oldest item, left in place, or null.
  const T* front() const {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[head & (N - 1)];
  }
  // Reader only: drops the item front() gave.
  void pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
  bool empty() const { return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire); }
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::array<T, N> slots_{};
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace norvel
