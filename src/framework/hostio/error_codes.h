// The framework's numeric error codes. Each code is a fixed error value, so
// errors built from a code stay recognisable however they are wrapped.
#pragma once

#include <cstdint>

#include "framework/error/error.h"

namespace norvel::hostio {

inline constexpr ErrorValue ErrNotImplemented{"not implemented"};    // -1
inline constexpr ErrorValue ErrInvalidArgument{"invalid argument"};  // -2
inline constexpr ErrorValue ErrNilStream{"nil stream"};              // -3
inline constexpr ErrorValue ErrShortRead{"short read"};              // -4
inline constexpr ErrorValue ErrInvalidLength{"invalid length"};      // -5
inline constexpr ErrorValue ErrStreamFailure{"stream failure"};      // -6
inline constexpr ErrorValue ErrShortWrite{"short write"};            // -7
inline constexpr ErrorValue ErrUnknownCode{"unknown error"};         // any other code

// The fixed error of a code: ErrorOfCode(-2) is "invalid argument". Codes without
// a meaning of their own all map to "unknown error".
const ErrorValue& ErrorOfCode(std::int32_t code) noexcept;

// The framework code that `err` is or wraps (when it holds several, the one
// closest to -1), or 0 when there is none (including no error at all).
std::int32_t Code(const norvel::Error& err) noexcept;

}  // namespace norvel::hostio
