// brevik-editor-snapshot [--program N]... [--by-name] OUTDIR: renders the editor of every class of
// the product with the values a fresh instance has after selecting factory program N (default 0,
// "Default"), at the logical size and at twice that size.
//
// Without --by-name the files are named as hosts look for them in a bundle's
// Contents/Resources/Snapshots: <CID>_snapshot.png and <CID>_snapshot_2.0x.png (the class ID as 32
// upper-case hex digits); that takes exactly one program. With --by-name they are named for people:
// quellon-program0.png, quellon-2009-program2@2x.png, ...
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "harmonizer/art/editor_art.h"
#include "harmonizer/art/png_codec.h"
#include "harmonizer/editor/editor.h"
#include "harmonizer/layout.h"
#include "offlinehost/offline_host.h"
#include "harmonizer/registration.h"

namespace {

namespace fs = std::filesystem;

bool writePNG(const fs::path& path, std::span<const std::uint8_t> rgba, int w, int h) {
  std::vector<std::uint8_t> png = brevik::art::encodePNG(rgba, w, h);
  if (png.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

// "Quellon (2009)" -> "quellon-2009".
std::string fileWord(const std::string& name) {
  std::string s;
  for (char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!s.empty() && s.back() != '-') {
      s += '-';
    }
  }
  while (!s.empty() && s.back() == '-') s.pop_back();
  return s;
}

int usage(const std::string& why) {
  std::cerr << "brevik-editor-snapshot: " << why << "\n"
            << "usage: brevik-editor-snapshot [--program N]... [--by-name] OUTDIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> programs;
  bool byName = false;
  fs::path dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--program" && i + 1 < argc) {
      char* end = nullptr;
      const long p = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || p < 0 || p >= brevik::kProgramCount) return usage("no program " + std::string(argv[i]));
      programs.push_back(static_cast<int>(p));
    } else if (arg == "--by-name") {
      byName = true;
    } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      dir = arg;
    } else {
      return usage("unexpected argument " + arg);
    }
  }
  if (dir.empty()) return usage("no output folder");
  if (programs.empty()) programs.push_back(0);
  if (!byName && programs.size() > 1) return usage("files named by class ID take one program");

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::cerr << "brevik-editor-snapshot: cannot create " << dir << ": " << ec.message() << "\n";
    return 1;
  }
  try {
    for (const auto& plugin : brevik::Product().Classes) {
      const auto* cls = dynamic_cast<const brevik::brevik*>(plugin.get());
      if (cls == nullptr) continue;
      const bool early = cls->early();
      const norvel::plugin::Info info = cls->GetInfo();
      const brevik::art::editorLayout layout = brevik::art::editorLayoutFor(early);
      // A fixed grain so that the pictures are the same on every run.
      brevik::art::editorArt art = brevik::art::newEditorArt(layout, 2009);
      for (int program : programs) {
        // The parameters as a fresh instance holds them once the program is selected.
        brevik::Layout params = brevik::BuildLayout(early);
        for (std::size_t c = 0; c < params.controls.size(); ++c) {
          params.controls[c]->SetNormalized(brevik::FactoryValue(params, early, program, static_cast<int>(c)));
        }
        for (std::size_t a = 0; a < params.aliases.size(); ++a) {
          const auto slot = static_cast<int>(params.controls.size() + a);
          params.aliases[a]->SetNormalized(brevik::FactoryValue(params, early, program, slot));
        }
        const brevik::art::editorValues values =
            brevik::editor::editorValuesOf(layout, params.controls, params.aliases);
        for (int scale : {1, 2}) {
          const brevik::art::layoutSize size{layout.size.Width * scale, layout.size.Height * scale};
          auto pixels = brevik::art::render(art, size, layout, values);
          const std::string name =
              byName ? fileWord(info.Name) + "-program" + std::to_string(program) + (scale == 1 ? "" : "@2x") + ".png"
                     : offlinehost::CIDString(info.UID().data()) +
                           (scale == 1 ? "_snapshot.png" : "_snapshot_" + std::to_string(scale) + ".0x.png");
          if (!writePNG(dir / name, pixels, size.Width, size.Height)) {
            std::cerr << "brevik-editor-snapshot: cannot write " << (dir / name) << "\n";
            return 1;
          }
          std::cout << (dir / name).string() << "\n";
        }
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "brevik-editor-snapshot: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
