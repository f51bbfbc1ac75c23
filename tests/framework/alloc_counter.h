// Counts heap allocations made by the current thread while a scope is
// active; the test binary that includes alloc_counter.cpp replaces the global
// allocation functions.
#pragma once

#include <cstddef>

namespace norvel::testing {

class AllocationScope {
 public:
  AllocationScope();
  ~AllocationScope();
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;
  std::size_t Count() const;

 private:
  std::size_t start_;
};

}  // namespace norvel::testing
