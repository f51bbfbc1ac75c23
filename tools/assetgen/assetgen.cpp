// brevik-assetgen: makes the editor's dial strip and caption fonts.
//
//   brevik-assetgen [--fonts DIR] OUTDIR      writes OUTDIR/dial.png and
//                                             OUTDIR/captions.gz
//   brevik-assetgen [--fonts DIR] --check DIR compares the files in DIR with
//                                             what would be generated (pixels
//                                             and decompressed bytes), exit 1
//                                             when they differ
//
// DIR defaults to Debian's DejaVu folder. The output is deterministic for a
// given FreeType and font version: PNG without time stamps, gzip with a zero
// time stamp.
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "assetgen/assetgen.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The order of this list is the order of the records in captions.gz, so swapping entries changes
// the file. After the path, the numbers are the output height, the em size and the baseline row,
// all in output pixels.
std::vector<assetgen::FontStyle> Fonts(const std::string& dir) {
  // Titles in bold at 24 rows, values in book weight at 18 rows, both in the
  // light text colour of the outlines.
  return {
      {dir + "/DejaVuSans-Bold.ttf", 24, 13, 17, {236, 234, 230}},
      {dir + "/DejaVuSans.ttf", 18, 12, 13, {212, 208, 200}},
  };
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is tested once, after the write, which catches a file that could not be opened as
// well as a write that failed.
void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Expects tightly packed RGBA rows of width × 4 bytes.
Bytes EncodePNG(const Bytes& rgba, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) throw std::runtime_error("cannot create PNG writer");
  Bytes out;
  // libpng reports errors by jumping back here with a nonzero result. The writer is freed and the
  // error goes on as an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG encoding failed");
  }
  // The lambda captures nothing, since libpng needs a plain function pointer. It reaches out
  // through the I/O pointer instead and appends each piece in the order it arrives.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t len) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + len);
      },
      nullptr);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // For the strip of 2340 pixels, row 1 starts at byte 2340 × 4 = 9360.
    png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<std::size_t>(y) * width * 4]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Returns pixels converted to 8-bit RGBA, so the check compares images and ignores how the file
// was compressed.
Bytes DecodePNG(const Bytes& data, int& width, int& height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    throw std::runtime_error("not a PNG");
  }
  // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it. A 2340 ×
  // 36 strip needs 336960 bytes.
  image.format = PNG_FORMAT_RGBA;
  Bytes out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("broken PNG");
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return out;
}

Bytes Gzip(const Bytes& raw) {
  z_stream z{};
  // 15 is the largest window, and adding 16 asks zlib for a gzip wrapper instead of its own.
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // The buffer holds the worst case, so a single deflate call with Z_FINISH can complete. Any
  // result other than Z_STREAM_END therefore counts as failure.
  Bytes out(deflateBound(&z, raw.size()) + 64);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip failed");
  out.resize(z.total_out);
  return out;
}

Bytes Gunzip(const Bytes& gz) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  Bytes out;
  std::uint8_t buf[65536];
  z.next_in = const_cast<Bytef*>(gz.data());
  z.avail_in = static_cast<uInt>(gz.size());
  int rc;
  do {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    // Input that ends too early makes inflate return Z_BUF_ERROR once it can no longer progress,
    // so a cut-off file throws here instead of looping forever.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      throw std::runtime_error("not a gzip stream");
    }
    // avail_out is the space left over, so the difference is what this round produced.
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
  } while (rc != Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

int Usage() {
  std::cerr << "usage: brevik-assetgen [--fonts DIR] OUTDIR\n"
               "       brevik-assetgen [--fonts DIR] --check DIR\n";
  // Exit code 2 marks a wrong command line, while 1 stands for differing assets or a runtime
  // error.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string fontDir = BREVIK_DEJAVU_DIR;
  std::string dir;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A --fonts without a value fails this test, falls through to the last branch and prints the
    // usage.
    if (arg == "--fonts" && i + 1 < argc) {
      fontDir = argv[++i];
    } else if (arg == "--check") {
      check = true;
    } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      // Only one directory is accepted; a second one ends in the usage text. --check takes no
      // value itself, so it may stand before or after the directory.
      dir = arg;
    } else {
      return Usage();
    }
  }
  if (dir.empty()) return Usage();

  try {
    Bytes captions = assetgen::RenderCaptionFonts(Fonts(fontDir));
    Bytes dial = assetgen::RenderDialStrip();
    const int dialWidth = assetgen::DialSize * assetgen::DialFrames;
    if (check) {
      int w = 0, h = 0;
      Bytes committedDial = DecodePNG(ReadFile(dir + "/dial.png"), w, h);
      Bytes committedCaptions = Gunzip(ReadFile(dir + "/captions.gz"));
      bool ok = true;
      // The dimensions are compared too, because equal bytes alone would not prove an equal shape.
      if (w != dialWidth || h != assetgen::DialSize || committedDial != dial) {
        std::cerr << "brevik-assetgen: " << dir << "/dial.png differs from the generated dial strip\n";
        ok = false;
      }
      if (committedCaptions != captions) {
        std::cerr << "brevik-assetgen: " << dir << "/captions.gz differs from the generated caption fonts\n";
        ok = false;
      }
      if (ok) std::cout << "assets match the generator\n";
      return ok ? 0 : 1;
    }
    // Both files are encoded before either is written, so an encoding error leaves the directory
    // untouched.
    Bytes png = EncodePNG(dial, dialWidth, assetgen::DialSize);
    Bytes gz = Gzip(captions);
    WriteFile(dir + "/dial.png", png);
    WriteFile(dir + "/captions.gz", gz);
    std::cout << dir << "/dial.png: " << png.size() << " bytes\n"
              << dir << "/captions.gz: " << gz.size() << " bytes (" << captions.size() << " bytes unpacked)\n";
  } catch (const std::exception& e) {
    std::cerr << "brevik-assetgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
