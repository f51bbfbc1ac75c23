// Pictures compared with the reference PNGs committed in tests/images/. A mismatch leaves the
// picture that was drawn and the expected one side by side in the build folder
// (<build>/tests/images/<area>/<name>.actual.png and .expected.png) and says how far apart they
// are. BREVIK_UPDATE_GOLDENS=1 in the environment rewrites the references instead: for a change
// that is meant to alter the pictures, looked at before it is committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

namespace goldenimage {

// `rgba`: tightly packed 8-bit RGBA rows of width × height pixels; `name`: "<area>/<name>.png".
// Every byte must match, alpha included.
::testing::AssertionResult Matches(const std::string& name, std::span<const std::uint8_t> rgba, int width, int height);

}  // namespace goldenimage
