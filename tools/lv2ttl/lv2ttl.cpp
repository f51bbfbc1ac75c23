// brevik-lv2ttl: writes the LV2 bundle's descriptions (manifest.ttl, one description and one file
// of presets per class) from the product's own class registry, loaded in-process, so that they
// can never disagree with the code.
//
//   brevik-lv2ttl --binary brevik.so --ui-binary brevik_ui.so BUNDLE_DIR
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "formats/lv2/description.h"
#include "harmonizer/registration.h"
#include "instance/registry.h"

namespace {

// Written beside its place and renamed, so that no reader sees half a file.
bool write(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 || std::strcmp(argv[1], "--binary") != 0 || std::strcmp(argv[3], "--ui-binary") != 0) {
    std::fprintf(stderr, "usage: brevik-lv2ttl --binary MODULE_FILE --ui-binary UI_MODULE_FILE BUNDLE_DIR\n");
    return 2;
  }
  const norvel::Product product = brevik::Product();
  if (norvel::Error err = norvel::Register(product)) {
    std::fprintf(stderr, "brevik-lv2ttl: %s\n", err.Message().c_str());
    return 1;
  }
  norvel::Result<norvel::LV2Bundle> bundle = norvel::LV2DescribeRegistered(product.Name, argv[2], argv[4]);
  if (!bundle) {
    std::fprintf(stderr, "brevik-lv2ttl: %s\n", bundle.error().Message().c_str());
    return 1;
  }
  const std::string dir = argv[5];
  bool ok = write(dir + "/manifest.ttl", norvel::LV2ManifestTTL(*bundle));
  for (const norvel::LV2ClassDescription& cls : bundle->Classes) {
    ok = write(dir + "/" + cls.File + ".ttl", norvel::LV2PluginTTL(*bundle, cls)) && ok;
    ok = write(dir + "/" + cls.File + "-presets.ttl", norvel::LV2PresetsTTL(cls)) && ok;
  }
  if (!ok) {
    std::fprintf(stderr, "brevik-lv2ttl: cannot write the descriptions into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
