// The editor frames brevik-editor-snapshot renders (both classes, programs 0 and 2, at the
// logical size and twice it) against their reference pictures. The frames stay in
// <build>/editor-snapshots/ to be looked at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harmonizer/art/png_codec.h"
#include "images/golden_image.h"

namespace fs = std::filesystem;

TEST(EditorSnapshot, FramesOfBothClassesAtBothScalesMatchTheirReferences) {
  const fs::path dir = BREVIK_SNAPSHOT_DIR;
  std::error_code ec;
  fs::remove_all(dir, ec);
  const std::string command = std::string("\"") + BREVIK_EDITOR_SNAPSHOT + "\" --by-name --program 0 --program 2 \"" +
                              dir.string() + "\" > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  for (const char* cls : {"quellon", "quellon-2009"}) {
    for (const char* program : {"program0", "program2"}) {
      for (const char* scale : {"", "@2x"}) {
        const std::string name = std::string(cls) + "-" + program + scale + ".png";
        std::ifstream in(dir / name, std::ios::binary);
        ASSERT_TRUE(in) << "not written: " << (dir / name);
        const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto image = brevik::art::decodePNG(file);
        ASSERT_TRUE(image) << name;
        EXPECT_TRUE(goldenimage::Matches("editor/" + name, image->pix, image->width, image->height));
      }
    }
  }
}
