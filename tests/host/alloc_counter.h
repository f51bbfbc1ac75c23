// Counts heap allocations made by the calling thread. A test program that links the
// `alloc_counter` object library replaces the C allocator's entry points (malloc, calloc,
// realloc, the aligned forms), which every allocation in the process ends in: operator new of
// the test itself, of a module loaded with dlopen and of its statically linked C++ run-time.
// Under the sanitizers, which own the allocator, nothing is replaced and counting is off.
#pragma once

#include <cstddef>

namespace testhost {

// False in sanitizer builds: tests then skip their allocation checks.
bool AllocationCountingAvailable();

// Counts this thread's allocations from construction on.
class AllocationScope {
 public:
  AllocationScope();
  ~AllocationScope();
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;
  std::size_t Count() const;

 private:
  std::size_t start_;
  bool outer_;
};

}  // namespace testhost
