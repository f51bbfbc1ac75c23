/*
 * Turns a caught exception into one report on standard error: the entry point, a message, then a
 * stack trace. A Fault brings the frames its constructor stored, so the trace shows where it was
 * raised. Anything else carries no frames, so the stack is taken while reporting and shows the
 * catching side. Building the text can itself throw, and the reporter then falls back to a fixed
 * line that needs no allocation.
 */
#include "instance/fault.h"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace norvel {

Fault::Fault(const std::string& what) : std::runtime_error(what) { depth_ = ::backtrace(frames_, kMaxFrames); }

namespace {

std::string describe(const std::exception_ptr& fault, const Fault** ours) {
  *ours = nullptr;
  try {
    std::rethrow_exception(fault);
  } catch (const Fault& f) {
    *ours = &f;  // the exception object outlives this handler: `fault` keeps it alive
    return f.what();
  } catch (const std::exception& e) {
    return e.what();
  } catch (const char* text) {
    return text ? text : "<nil>";
  } catch (const std::string& text) {
    return text;
  } catch (...) {
    return "unknown fault";
  }
}

std::string trace(void* const* frames, int depth) {
  std::string out;
  char** names = ::backtrace_symbols(frames, depth);
  for (int i = 0; i < depth; ++i) {
    if (names) {
      out += names[i];
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%p", frames[i]);
      out += buf;
    }
    if (i + 1 < depth) out += '\n';
  }
  // backtrace_symbols returns one malloc'd block holding all the names, so one free releases them,
  // and freeing null is harmless.
  std::free(names);
  return out;
}

}  // namespace

void LogFault(const char* entry, const std::exception_ptr& fault) noexcept {
  try {
    const Fault* ours = nullptr;
    const std::string what = describe(fault, &ours);
    std::string stack;
    if (ours != nullptr) {
      stack = trace(ours->frames(), ours->depth());
    } else {
      void* frames[64];
      stack = trace(frames, ::backtrace(frames, 64));
    }
    std::fprintf(stderr, "norvel: panic in %s: %s\n%s\n", entry, what.c_str(), stack.c_str());
  } catch (...) {
    // Out of memory while reporting: say at least which entry point faulted.
    std::fprintf(stderr, "norvel: panic in %s: unknown fault\n\n", entry);
  }
  std::fflush(stderr);
}

}  // namespace norvel
