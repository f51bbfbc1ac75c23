// The caption fonts with any data: gzip as embedded (when the input starts with the gzip magic)
// or already unpacked. The data is refused with the one fault the fonts know, or every glyph of
// both fonts paints, inside the caption's own rows only.
#include <cstring>
#include <stdexcept>

#include "harmonizer/art/editor_art.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<brevik::art::captionFonts> fonts;
  try {
    std::vector<std::uint8_t> unpacked = size >= 2 && data[0] == 0x1f && data[1] == 0x8b
                                             ? brevik::art::gunzipCaptionData({data, size})
                                             : std::vector<std::uint8_t>(data, data + size);
    fonts = brevik::art::unpackCaptionFonts(std::move(unpacked));
  } catch (const std::runtime_error& e) {
    FUZZ_CHECK(std::strcmp(e.what(), "unexpected Brevik caption data") == 0);
    return 0;
  }
  FUZZ_CHECK(fonts != nullptr);

  static const brevik::art::editorLayout layout = brevik::art::modernEditorLayout();
  static brevik::art::editorArt art = brevik::art::newEditorArt(layout, 1);
  const std::string everything(brevik::art::captionAlphabet);
  const struct {
    std::string text;
    int x, y, box, font;
  } captions[] = {
      {everything, 85, 120, 0, brevik::art::titleFont},   {everything, 20, 8, 300, brevik::art::valueFont},
      {"Encoding:", -30, 250, 0, brevik::art::titleFont}, {"12.3 ms", 400, -10, 40, brevik::art::valueFont},
      {"\x01~#", 0, 0, 10, brevik::art::valueFont},
  };
  const std::size_t rowBytes = static_cast<std::size_t>(art.panel.stride);
  for (const auto& c : captions) {
    std::memcpy(art.panel.pix.data(), art.background.pix.data(), art.panel.pix.size());
    brevik::art::paintCaption(art, *fonts, c.text, c.x, c.y, c.box, c.font);
    const int h = brevik::art::captionFontHeight[c.font];
    for (int row = 0; row < art.panel.height; ++row) {
      if (row >= c.y && row < c.y + h) continue;
      FUZZ_CHECK_MSG(std::memcmp(art.panel.at(0, row), art.background.at(0, row), rowBytes) == 0,
                     "a caption painted outside its rows");
    }
  }
  return 0;
}
