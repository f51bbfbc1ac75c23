/*
 * Replaces the C allocator's entry points with functions that raise a per-thread counter while a
 * scope is open, then forward to glibc's own __libc_ functions. An AllocationScope switches
 * counting on and notes where the counter stood, so Count is a difference and the counter itself
 * is never reset.
 */
#include "host/alloc_counter.h"

#include <cerrno>
#include <cstddef>

namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
}  // namespace

#ifndef BREVIK_SANITIZED

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
inline void note() {
  if (counting) ++allocations;
}
}  // namespace

#define EXPORTED __attribute__((visibility("default")))

extern "C" {
EXPORTED void* malloc(std::size_t n) {
  note();
  return __libc_malloc(n);
}
EXPORTED void* calloc(std::size_t n, std::size_t size) {
  note();
  return __libc_calloc(n, size);
}
EXPORTED void* realloc(void* p, std::size_t n) {
  note();
  return __libc_realloc(p, n);
}
EXPORTED void* memalign(std::size_t align, std::size_t n) {
  note();
  return __libc_memalign(align, n);
}
EXPORTED void* aligned_alloc(std::size_t align, std::size_t n) {
  note();
  return __libc_memalign(align, n);
}
EXPORTED int posix_memalign(void** out, std::size_t align, std::size_t n) {
  note();
  void* p = __libc_memalign(align, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
EXPORTED void free(void* p) { __libc_free(p); }
}

#endif

namespace testhost {

bool AllocationCountingAvailable() {
#ifdef BREVIK_SANITIZED
  return false;
#else
  return true;
#endif
}

// Both members are set before the body turns counting on. outer_ is true only if no scope was open
// on this thread, so the end of an inner scope leaves the outer one counting.
AllocationScope::AllocationScope() : start_(allocations), outer_(!counting) { counting = true; }
AllocationScope::~AllocationScope() {
  if (outer_) counting = false;
}
std::size_t AllocationScope::Count() const { return allocations - start_; }

}  // namespace testhost
