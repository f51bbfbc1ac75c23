// brevik-moduleinfo --version VERSION BUNDLE [-o FILE]: loads the bundle's module through its
// factory, as a host does, and writes what it reports as BUNDLE/Contents/Resources/moduleinfo.json
// (or FILE), the description hosts read to list a module's classes without loading it.
//
// Each class is described from the factory's latest class record (IPluginFactory3's, in UTF-16):
// its vendor, version, SDK version, flags and sub-categories, exactly as a host sees them. A
// factory that offers only the basic records gives empty versions, flags 0, no sub-categories
// and the factory's vendor for the class's.
//
// Snapshots are the <CID>_snapshot[_<scale>x].png files found in Contents/Resources/Snapshots,
// listed by scale with their paths from the bundle's root, which is what hosts and Steinberg's
// own validation resolve them against.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "offlinehost/offline_host.h"

namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

struct snapshot {
  double scale = 0;
  std::string path;  // relative to Contents/Resources
};

// <CID>_snapshot.png is the picture at scale 1, <CID>_snapshot_<scale>x.png at other scales.
std::vector<snapshot> snapshotsOf(const fs::path& resources, const std::string& cid) {
  std::vector<snapshot> out;
  std::error_code ec;
  const std::string stem = cid + "_snapshot";
  for (const auto& entry : fs::directory_iterator(resources / "Snapshots", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem, 0) != 0 || entry.path().extension() != ".png") continue;
    const std::string rest = name.substr(stem.size(), name.size() - stem.size() - 4);
    double scale = 0;
    if (rest.empty()) {
      scale = 1;
    } else if (rest.size() > 2 && rest.front() == '_' && rest.back() == 'x') {
      const char* first = rest.data() + 1;
      const char* last = rest.data() + rest.size() - 1;
      const auto r = std::from_chars(first, last, scale);
      if (r.ec != std::errc() || r.ptr != last || !(scale > 0)) continue;
    } else {
      continue;
    }
    out.push_back({scale, "Contents/Resources/Snapshots/" + name});
  }
  std::sort(out.begin(), out.end(), [](const snapshot& a, const snapshot& b) { return a.scale < b.scale; });
  return out;
}

std::string describe(const offlinehost::Module& module, const std::string& name, const std::string& version,
                     const fs::path& resources) {
  const offlinehost::FactoryInfo& f = module.Factory();
  auto flag = [&](std::int32_t bit) { return (f.flags & bit) != 0 ? "true" : "false"; };
  std::string j = "{\n";
  j += "  \"Name\": " + quoted(name) + ",\n";
  j += "  \"Version\": " + quoted(version) + ",\n";
  j += "  \"Factory Info\": {\n";
  j += "    \"Vendor\": " + quoted(f.vendor) + ",\n";
  j += "    \"URL\": " + quoted(f.url) + ",\n";
  j += "    \"E-Mail\": " + quoted(f.email) + ",\n";
  j += "    \"Flags\": {\n";
  j += std::string("      \"Unicode\": ") + flag(vst3::kUnicode) + ",\n";
  j += std::string("      \"Classes Discardable\": ") + flag(vst3::kClassesDiscardable) + ",\n";
  j += std::string("      \"Component Non Discardable\": ") + flag(vst3::kComponentNonDiscardable) + "\n";
  j += "    }\n";
  j += "  },\n";
  j += "  \"Classes\": [";
  const auto& classes = module.Classes();
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const offlinehost::ClassInfo& c = classes[i];
    const std::string cid = offlinehost::CIDString(c.cid);
    j += i == 0 ? "\n" : ",\n";
    j += "    {\n";
    j += "      \"CID\": " + quoted(cid) + ",\n";
    j += "      \"Category\": " + quoted(c.category) + ",\n";
    j += "      \"Name\": " + quoted(c.name) + ",\n";
    j += "      \"Vendor\": " + quoted(c.vendor.empty() ? f.vendor : c.vendor) + ",\n";
    j += "      \"Version\": " + quoted(c.version) + ",\n";
    j += "      \"SDKVersion\": " + quoted(c.sdkVersion) + ",\n";
    j += "      \"Class Flags\": " + std::to_string(c.classFlags) + ",\n";
    j += "      \"Cardinality\": " + std::to_string(c.cardinality) + ",\n";
    if (!c.subCategories.empty()) {
      j += "      \"Sub Categories\": [";
      for (std::size_t k = 0; k < c.subCategories.size(); ++k) j += (k == 0 ? "" : ", ") + quoted(c.subCategories[k]);
      j += "],\n";
    }
    j += "      \"Snapshots\": [";
    const auto snapshots = snapshotsOf(resources, cid);
    for (std::size_t k = 0; k < snapshots.size(); ++k) {
      j += k == 0 ? "\n" : ",\n";
      j += "        {\n";
      j += "          \"Scale Factor\": " + number(snapshots[k].scale) + ",\n";
      j += "          \"Path\": " + quoted(snapshots[k].path) + "\n";
      j += "        }";
    }
    j += snapshots.empty() ? "]\n" : "\n      ]\n";
    j += "    }";
  }
  j += classes.empty() ? "]\n" : "\n  ]\n";
  j += "}\n";
  return j;
}

int fail(const std::string& why) {
  std::cerr << "brevik-moduleinfo: " << why << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string version, bundle, output;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version" && i + 1 < argc) {
      version = argv[++i];
    } else if (arg == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (!arg.empty() && arg[0] != '-' && bundle.empty()) {
      bundle = arg;
    } else {
      return fail("usage: brevik-moduleinfo --version VERSION BUNDLE [-o FILE]");
    }
  }
  if (version.empty() || bundle.empty()) return fail("usage: brevik-moduleinfo --version VERSION BUNDLE [-o FILE]");
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  const fs::path resources = fs::path(bundle) / "Contents" / "Resources";
  if (output.empty()) output = (resources / "moduleinfo.json").string();

  std::string json;
  try {
    auto module = offlinehost::Module::Load(bundle);
    json = describe(*module, fs::path(bundle).stem().string(), version, resources);
  } catch (const std::exception& e) {
    return fail(e.what());
  }

  // Written next to the target and renamed, so a host never reads half a file.
  const std::string temp = output + ".partial";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << json;
    if (!out.flush()) return fail("cannot write " + temp);
  }
  std::error_code ec;
  fs::rename(temp, output, ec);
  if (ec) {
    fs::remove(temp, ec);
    return fail("cannot write " + output + ": " + ec.message());
  }
  return 0;
}
