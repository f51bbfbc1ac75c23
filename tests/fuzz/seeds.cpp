// Writes the seed corpus of every fuzz target into a corpus folder (one subfolder per target):
// real saved states of both classes in every program, the bank blocks and custom states inside
// them, the displays of every parameter, short host sessions in the process target's language,
// and the editor's assets with small re-encodings of the dial.
//
//   fuzz_seeds <corpus folder>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "harmonizer/art/editor_art.h"
#include "harmonizer/art/png_codec.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/process_script.h"

using namespace vst3;
namespace fs = std::filesystem;
namespace s = fuzz::script;

namespace {

fs::path root;

void put(const std::string& target, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(root / target);
  std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  FUZZ_CHECK(out.good());
}

std::vector<std::uint8_t> fileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  FUZZ_CHECK(in.good());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The custom payload of a saved state (version 2: count, records, marker, length, payload).
std::vector<std::uint8_t> customPayload(const std::vector<std::uint8_t>& state) {
  const std::size_t marker = 14 + 12 * static_cast<std::size_t>(u32At(state, 10));
  FUZZ_CHECK(u32At(state, marker) == 1);
  return {state.begin() + static_cast<std::ptrdiff_t>(marker + 12), state.end()};
}

// The same state in version 1, where the custom payload runs to the end without a length.
std::vector<std::uint8_t> asVersion1(std::vector<std::uint8_t> state) {
  const std::size_t marker = 14 + 12 * static_cast<std::size_t>(u32At(state, 10));
  state[6] = 1;
  state.erase(state.begin() + static_cast<std::ptrdiff_t>(marker + 4),
              state.begin() + static_cast<std::ptrdiff_t>(marker + 12));
  return state;
}

void stateSeeds() {
  for (bool early : {false, true}) {
    const std::string cls = early ? "early" : "current";
    const ParamID program = early ? 9 : 15;
    for (int p = 0; p < 4; ++p) {
      auto inst = fuzz::NewInstance(early);
      FUZZ_CHECK(inst->controller->lpVtbl->setParamNormalized(inst->controller, program, p / 3.0) == kResultOk);
      const std::vector<std::uint8_t> state = fuzz::SavedState(*inst);
      const std::string name = cls + "-program" + std::to_string(p);
      put("component_state", name, state);
      put("controller_state", name, state);
      put("clap_state", name, state);
      put("lv2_state", name, state);
      const std::vector<std::uint8_t> custom = customPayload(state);
      put("custom_state", name, custom);
      put("program_bank", name, std::vector<std::uint8_t>(custom.end() - (early ? 292 : 612), custom.end()));
      if (p == 0) {
        put("component_state", name + "-version1", asVersion1(state));
        put("controller_state", name + "-version1", asVersion1(state));
        put("clap_state", name + "-version1", asVersion1(state));
        put("lv2_state", name + "-version1", asVersion1(state));
      }
    }
    // Edits kept per program: program 1 edited, then program 2 selected.
    auto inst = fuzz::NewInstance(early);
    IEditController* c = inst->controller;
    FUZZ_CHECK(c->lpVtbl->setParamNormalized(c, program, 1 / 3.0) == kResultOk);
    FUZZ_CHECK(c->lpVtbl->setParamNormalized(c, 1, 0.9) == kResultOk);
    FUZZ_CHECK(c->lpVtbl->setParamNormalized(c, 0, 1) == kResultOk);
    FUZZ_CHECK(c->lpVtbl->setParamNormalized(c, program, 2 / 3.0) == kResultOk);
    const std::vector<std::uint8_t> state = fuzz::SavedState(*inst);
    put("component_state", cls + "-edited", state);
    put("controller_state", cls + "-edited", state);
    put("clap_state", cls + "-edited", state);
    put("lv2_state", cls + "-edited", state);
    put("custom_state", cls + "-edited", customPayload(state));
    if (!early) {
      const std::vector<std::uint8_t> custom = customPayload(state);
      put("custom_state", cls + "-factory-values-only", std::vector<std::uint8_t>(custom.begin(), custom.begin() + 32));
    }
  }
}

void paramStringSeeds() {
  auto text = [](fuzz::Writer& w, const std::u16string& t) {
    for (char16_t u : t) w.u16(static_cast<std::uint16_t>(u));
  };
  for (bool early : {false, true}) {
    auto inst = fuzz::NewInstance(early);
    IEditController* c = inst->controller;
    const int32 count = c->lpVtbl->getParameterCount(c);
    for (int32 i = 0; i < count; ++i) {
      ParameterInfo info{};
      FUZZ_CHECK(c->lpVtbl->getParameterInfo(c, i, &info) == kResultOk);
      String128 shown{};
      FUZZ_CHECK(c->lpVtbl->getParamStringByValue(c, info.id, info.defaultNormalizedValue, shown) == kResultOk);
      fuzz::Writer w;
      w.u8(early).u8(static_cast<std::uint8_t>(i)).f64(info.defaultNormalizedValue);
      text(w, std::u16string(shown));
      put("param_string", std::string(early ? "early-" : "current-") + std::to_string(i), w.out);
    }
  }
  // The program list's names and texts a host or a user may type, on the current class's
  // program parameter (index 15) and on Semi Tones A (index 1).
  const struct {
    const char* name;
    std::uint8_t index;
    std::u16string text;
  } texts[] = {
      {"program-name", 15, u"Mid/Side Adventure"},
      {"program-lower", 15, u"faderwear"},
      {"program-blank", 15, u" Distance Doppler "},
      {"nan", 1, u"nan"},
      {"minus-inf", 1, u"-inf"},
      {"too-large", 1, u"1e309"},
      {"hex", 1, u"0x1p-3"},
      {"unit", 1, u"-12.5 Cent"},
      {"surrogates", 15, u"\xD83C\xDFB5 \xDC00\xD800"},
      {"arabic-digits", 1, u"\x0663\x0662"},
  };
  for (const auto& t : texts) {
    fuzz::Writer w;
    w.u8(0).u8(t.index).f64(0.5);
    text(w, t.text);
    put("param_string", std::string("current-") + t.name, w.out);
  }
}

// A host session in the process target's language.
struct session {
  fuzz::Writer w;
  explicit session(bool early) { w.u8(early); }
  session& op(s::Op o) {
    w.u8(o);
    return *this;
  }
  session& start(std::uint8_t rateSel, std::uint8_t blockSel) {
    op(s::kInitialize).op(s::kSetup).w.u8(rateSel).u8(blockSel).u8(0);
    op(s::kActive).w.u8(1);
    op(s::kProcessing).w.u8(1);
    return *this;
  }
  // A normalized value, exactly.
  session& param(std::uint8_t id, double v) {
    op(s::kSetParam).w.u8(id).u8(s::kRawValue).f64(v);
    return *this;
  }
  struct point {
    std::uint8_t offsetSel;
    std::int32_t offset;  // when offsetSel is not special
    double value;
  };
  struct queue {
    std::uint8_t id;
    std::vector<point> points;
  };
  // signal: 1 sine, 2 noise, 3 the given specials.
  session& block(std::uint8_t lengthSel, std::uint8_t signal, const std::vector<queue>& queues = {},
                 std::uint8_t bus = 0, std::uint8_t contextSel = 1) {
    op(s::kBlock).w.u8(lengthSel).u8(bus).u8(signal);
    if (signal == 1) w.u8(21);  // 440 Hz
    if (signal == 2) w.u32(12345);
    if (signal == 3) {
      w.u8(3);
      w.u16(10).u8(0).u8(0);   // NaN on the left
      w.u16(200).u8(1).u8(1);  // +inf on the right
      w.u16(300).u8(5).u8(0);  // a denormal
    }
    w.u8(static_cast<std::uint8_t>(queues.size()));
    for (const queue& q : queues) {
      w.u8(q.id).u8(static_cast<std::uint8_t>(q.points.size()));
      for (const point& p : q.points) {
        w.u8(p.offsetSel);
        if (p.offsetSel >= s::kSpecialOffsets) w.i32(p.offset);
        w.u8(s::kRawValue).f64(p.value);
      }
    }
    w.u8(1).u8(s::kSpecialOffsets).i32(7).u8(60);  // one note-on at offset 7 (no event bus: ignored)
    w.u8(contextSel);
    w.u8(0);
    return *this;
  }
};

void processSeeds() {
  const std::uint8_t k48000 = 0, k44100 = 1, k192000 = 3, k8000 = 4;
  const std::uint8_t b512 = 0, b64 = 1, b1024 = 3, b16384 = 5;
  const std::uint8_t n512 = 0, n64 = 3, n1024 = 6, n16384 = 9;
  const std::uint8_t raw = s::kSpecialOffsets;
  for (bool early : {false, true}) {
    // Past the latency with a tone, a detune and a mix automated inside blocks.
    session a(early);
    a.start(k48000, b512);
    for (int i = 0; i < 16; ++i) {
      if (i == 3) {
        a.block(n512, 1, {{1, {{raw, 100, 0.7}}}, {4, {{0, 0, 0.9}, {raw, 300, 0.2}}}});
      } else {
        a.block(n512, 1);
      }
    }
    put("process", std::string(early ? "early" : "current") + "-tone-automated", a.w.out);
  }
  {
    // Mid/side with manual window settings, through noise.
    session m(false);
    m.start(k44100, b1024).param(0, 1).param(11, 0).param(12, 0.3).param(13, 0.5).param(14, 0.5);
    for (int i = 0; i < 8; ++i) m.block(n1024, 2);
    put("process", "current-midside-manual-windows", m.w.out);
  }
  {
    // Small blocks, programs changed inside them, non-finite samples.
    session p(false);
    p.start(k44100, b64);
    for (int i = 0; i < 8; ++i) {
      p.block(n64, 3, {{15, {{raw, 10, 1 / 3.0}, {raw, 40, 1.0}}}, {9, {{2, 0, 0.0}}}});
    }
    put("process", "current-programs-in-blocks", p.w.out);
  }
  {
    // The life cycle out of order: rates and block sizes changed, stopped, terminated, restarted.
    session l(false);
    l.start(k8000, b16384).block(n16384, 1);
    l.op(s::kProcessing).w.u8(0);
    l.block(n512, 1);
    l.op(s::kActive).w.u8(0);
    l.op(s::kSetup).w.u8(k192000).u8(b1024).u8(1);
    l.op(s::kActive).w.u8(1);
    l.op(s::kProcessing).w.u8(1);
    for (int i = 0; i < 4; ++i) l.block(n1024, 2);
    l.op(s::kTerminate).op(s::kInitialize);
    l.block(n1024, 1);
    put("process", "current-life-cycle", l.w.out);
  }
  {
    // A state loaded while running, odd buses, a program from the controller.
    auto inst = fuzz::NewInstance(true);
    FUZZ_CHECK(inst->controller->lpVtbl->setParamNormalized(inst->controller, 9, 2 / 3.0) == kResultOk);
    const std::vector<std::uint8_t> state = fuzz::SavedState(*inst);
    session e(true);
    e.start(k48000, b512).block(n512, 1);
    e.op(s::kLoadState).w.u8(0).u16(static_cast<std::uint16_t>(state.size())).bytes(state);
    e.op(s::kRoundTrip).op(s::kProgram).w.u8(3);
    e.block(n512, 1, {}, s::kMonoInput).block(n512, 1, {}, s::kNullOutputs | s::kMissingInputChannel);
    e.block(n512, 2, {}, 0, 0);
    put("process", "early-state-while-running", e.w.out);
  }
}

std::vector<std::uint8_t> writePNG(png_uint_32 format, int w, int h, const void* pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = format;
  png_alloc_size_t size = 0;
  FUZZ_CHECK(png_image_write_get_memory_size(image, size, 0, pixels, 0, nullptr));
  std::vector<std::uint8_t> out(size);
  FUZZ_CHECK(png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr));
  out.resize(size);
  return out;
}

void pngSeeds(const fs::path& assets) {
  put("dial_png", "dial.png", fileBytes(assets / "dial.png"));
  // One frame of the strip in the other pixel formats a PNG may carry.
  const brevik::art::rgbaImage& strip = brevik::art::dialStrip();
  const int side = brevik::art::dialSize;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < side; ++y) {
    const std::uint8_t* row = strip.at(32 * side, y);
    rgba.insert(rgba.end(), row, row + side * 4);
  }
  std::vector<std::uint8_t> gray, rgb;
  std::vector<std::uint16_t> linear;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    gray.push_back(rgba[i + 1]);
    gray.push_back(rgba[i + 3]);
    rgb.insert(rgb.end(), rgba.begin() + static_cast<std::ptrdiff_t>(i),
               rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    for (int c = 0; c < 4; ++c) linear.push_back(static_cast<std::uint16_t>(rgba[i + c] * 257));
  }
  put("dial_png", "frame-rgba.png", brevik::art::encodePNG(rgba, side, side));
  put("dial_png", "frame-gray-alpha.png", writePNG(PNG_FORMAT_GA, side, side, gray.data()));
  put("dial_png", "frame-rgb.png", writePNG(PNG_FORMAT_RGB, side, side, rgb.data()));
  put("dial_png", "frame-16bit.png", writePNG(PNG_FORMAT_LINEAR_RGB_ALPHA, side, side, linear.data()));
  const std::uint8_t one[4] = {236, 234, 230, 255};
  put("dial_png", "pixel.png", brevik::art::encodePNG(one, 1, 1));
}

std::vector<std::uint8_t> gzip(const std::vector<std::uint8_t>& data) {
  z_stream z{};
  FUZZ_CHECK(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) == Z_OK);
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  FUZZ_CHECK(deflate(&z, Z_FINISH) == Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void captionSeeds(const fs::path& assets) {
  put("captions", "captions.gz", fileBytes(assets / "captions.gz"));
  // The smallest fonts of the format: advances of 0 to 3 supersampled pixels, each glyph a
  // diagonal stroke on the transparent panel colour.
  std::vector<std::uint8_t> raw;
  for (int f = 0; f < 2; ++f) {
    const int rows = 4 * brevik::art::captionFontHeight[f];
    for (std::size_t g = 0; g < brevik::art::captionAlphabet.size(); ++g) {
      const int advance = static_cast<int>(g % 4);
      const int width = advance + 8;
      raw.push_back(static_cast<std::uint8_t>(advance));
      for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
          const bool ink = x == (y + static_cast<int>(g)) % width;
          for (int c = 0; c < 3; ++c) raw.push_back(ink ? 230 : brevik::art::panelRGB[c]);
        }
      }
    }
  }
  put("captions", "smallest-fonts", raw);
  put("captions", "smallest-fonts.gz", gzip(raw));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  root = argv[1];
  stateSeeds();
  paramStringSeeds();
  processSeeds();
  pngSeeds(BREVIK_ASSET_DIR);
  captionSeeds(BREVIK_ASSET_DIR);
  std::printf("seeds written to %s\n", root.c_str());
  return 0;
}
