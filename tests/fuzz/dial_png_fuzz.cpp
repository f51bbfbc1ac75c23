// The PNG decoder the dial strip goes through, with any bytes: it decodes to tightly packed RGBA
// or refuses, and what it decodes survives our own encoder unchanged.
#include "harmonizer/art/png_codec.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<brevik::art::rgbaImage> img = brevik::art::decodePNG({data, size});
  if (!img) return 0;
  FUZZ_CHECK(img->width > 0 && img->height > 0);
  FUZZ_CHECK(img->stride == img->width * 4);
  FUZZ_CHECK(img->pix.size() == static_cast<std::size_t>(img->stride) * static_cast<std::size_t>(img->height));
  if (img->pix.size() <= (std::size_t{1} << 22)) {
    const std::vector<std::uint8_t> png = brevik::art::encodePNG(img->pix, img->width, img->height);
    FUZZ_CHECK(!png.empty());
    const std::optional<brevik::art::rgbaImage> again = brevik::art::decodePNG(png);
    FUZZ_CHECK_MSG(again && again->width == img->width && again->height == img->height && again->pix == img->pix,
                   "a decoded image does not survive encoding");
  }
  return 0;
}
