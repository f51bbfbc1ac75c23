// Text forms used inside error messages and parameter displays.
#pragma once

#include <string>
#include <string_view>

namespace norvel {

// The shortest decimal text that reads back as exactly `v`, in general
// form: plain digits for decimal exponents -4..5, otherwise a mantissa and
// a signed exponent of at least two digits ("1e+06", "1.5e-07"). Non-finite
// values print as "NaN", "+Inf" and "-Inf"; negative zero as "-0".
std::string FormatFloat(double v);

// The shortest general form of a float; the same text as FormatFloat.
std::string FormatG(double v);

// printf's "%.Nf" and "%.Ng" as in the C locale, whatever locale the host process has set.
std::string FormatFixed(double v, int decimals);
std::string FormatGeneral(double v, int precision);

// `s` in double quotes with Go-style escapes: \a \b \f \n \r \t \v \\ \",
// other control bytes and invalid UTF-8 bytes as \xNN, non-printing code
// points as \uNNNN or \UNNNNNNNN; printable UTF-8 is kept as it is.
std::string Quote(std::string_view s);

}  // namespace norvel
