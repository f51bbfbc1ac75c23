// A small RGBA canvas for rasteriser tests, with guard bytes around the
// pixels to catch writes outside the buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "rastra/rastra.h"

struct TestCanvas {
  static constexpr std::size_t Guard = 64;
  static constexpr std::uint8_t GuardByte = 0xA5;
  int width, height;
  std::vector<std::uint8_t> bytes;

  // The whole buffer starts as GuardByte and the loop then overwrites just the pixels, leaving 64
  // marked bytes at each end. The default fill is opaque black, so white drawn on it shows its
  // coverage in red.
  TestCanvas(int w, int h, rastra::Color fill = {0, 0, 0, 255})
      : width(w), height(h), bytes(Guard * 2 + static_cast<std::size_t>(w * h * 4), GuardByte) {
    for (int i = 0; i < w * h; ++i) {
      std::uint8_t* p = pixels() + i * 4;
      p[0] = fill.R;
      p[1] = fill.G;
      p[2] = fill.B;
      p[3] = fill.A;
    }
  }
  std::uint8_t* pixels() { return bytes.data() + Guard; }
  const std::uint8_t* at(int x, int y) const { return bytes.data() + Guard + (y * width + x) * 4; }
  int red(int x, int y) const { return at(x, y)[0]; }
  bool guardsIntact() const {
    for (std::size_t i = 0; i < Guard; ++i) {
      // One index checks both guards, the front one forwards and the back one from the last byte.
      if (bytes[i] != GuardByte || bytes[bytes.size() - 1 - i] != GuardByte) return false;
    }
    return true;
  }
  // Hands over a raw pointer into bytes.
  void attach(rastra::rastra2d::Rastra2D& gc) { gc.Attach(pixels(), width, height, width * 4); }
};
