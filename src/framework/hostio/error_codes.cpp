/*
 * Translates between numeric codes and fixed error values through one table.
 */
#include "framework/hostio/error_codes.h"

namespace norvel::hostio {

namespace {
// The order must follow the codes, since the index is -code - 1: code -2 lands on index 1,
// ErrInvalidArgument.
const ErrorValue* const kByCode[] = {&ErrNotImplemented, &ErrInvalidArgument, &ErrNilStream, &ErrShortRead,
                                     &ErrInvalidLength,  &ErrStreamFailure,   &ErrShortWrite};
}  // namespace

const ErrorValue& ErrorOfCode(std::int32_t code) noexcept {
  if (code <= -1 && code >= -7) return *kByCode[-code - 1];
  return ErrUnknownCode;
}

std::int32_t Code(const norvel::Error& err) noexcept {
  // A chain carries at most one code in practice.
  for (std::int32_t code = -1; code >= -7; --code) {
    if (err.Is(ErrorOfCode(code))) return code;
  }
  return 0;
}

}  // namespace norvel::hostio
