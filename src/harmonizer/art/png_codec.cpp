/*
 * Converts between PNG bytes and 8-bit RGBA pixels in memory through libpng's simplified png_image
 * API, reporting libpng's failures by an empty result.
 */
#include "harmonizer/art/png_codec.h"

#include <png.h>

#include <cstring>

namespace brevik::art {

std::optional<rgbaImage> decodePNG(std::span<const std::uint8_t> data) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  rgbaImage out = newRGBAImage(static_cast<int>(image.width), static_cast<int>(image.height));
  // The size check comes first because libpng fills the buffer without being told its length. When
  // the check fails, the finishing call has not run, so png_image_free has to release what the
  // begin call allocated.
  if (out.pix.size() != PNG_IMAGE_SIZE(image) ||
      !png_image_finish_read(&image, nullptr, out.pix.data(), out.stride, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

std::vector<std::uint8_t> encodePNG(std::span<const std::uint8_t> rgba, int width, int height) {
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return {};
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // This first pass only measures the compressed size; the row stride of 0 means tightly packed
  // rows.
  if (!png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr)) return {};
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

}  // namespace brevik::art
