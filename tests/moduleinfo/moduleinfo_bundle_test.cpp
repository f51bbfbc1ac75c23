// The bundle's moduleinfo.json, read back strictly and compared field by field with what the
// built module's factory reports, and its snapshots with the editor each class opens. Damaged
// copies show that the check names the key at fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "brevik_version.h"
#include "host/host.h"
#include "framework/text/text.h"
#include "moduleinfo/json.h"
#include "host/objects.h"

namespace {

namespace fs = std::filesystem;
using json::Value;

// Writes the 16 bytes in memory order, high nibble first, so a byte 0xAF becomes "AF" and the
// result has 32 digits. The cast to unsigned keeps the shift from giving a negative index.
std::string hexCID(const vst3::TUID cid) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    const auto b = static_cast<std::uint8_t>(cid[i]);
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Factory records hold fixed-size character arrays. The bound n stops the scan when text fills the
// whole field and leaves no terminator. For the char16_t overload n counts units, not bytes.
std::string fixed(const char* s, std::size_t n) { return std::string(s, strnlen(s, n)); }
std::string fixed(const char16_t* s, std::size_t n) {
  std::size_t len = 0;
  while (len < n && s[len] != 0) ++len;
  return norvel::text::UTF16ToUTF8(std::u16string_view(s, len));
}

// What the module says of itself through its factory, and the editor size of each class.
struct Module {
  // These two do not come from the factory: reported() takes the name from the bundle's file name
  // without its extension and the version from the build's BREVIK_VERSION.
  std::string name, version;
  vst3::PFactoryInfo factory{};
  std::vector<vst3::PClassInfo> classes;
  std::vector<vst3::PClassInfoW> later;  // each class's record from IPluginFactory3
  // One entry for each of classes, at the same index; the checker pairs the two by position.
  std::vector<vst3::ViewRect> editorSizes;
  // Snapshot paths in the JSON are resolved against this root, and resources() derives from it, so
  // changing it redirects the file checks to another copy.
  fs::path bundle;
  fs::path resources() const { return bundle / "Contents" / "Resources"; }
};

// Gathers the expected values from the running module. It uses EXPECT throughout because gtest's
// ASSERT macros need a function returning void, so a failed step is recorded and the gathering
// goes on.
Module reported() {
  Module m;
  const fs::path bundle = testhost::BundlePath();
  m.name = bundle.stem().string();
  m.version = BREVIK_VERSION;
  m.bundle = bundle;
  testhost::FactoryRef factory(testhost::SharedModule().getPluginFactory());
  m.factory = factory.FactoryInfo();
  m.classes = factory.Classes();
  void* obj = nullptr;
  EXPECT_EQ(factory->lpVtbl->queryInterface(factory.get(), vst3::IPluginFactory3_iid, &obj), vst3::kResultOk);
  if (auto* f3 = static_cast<vst3::IPluginFactory3*>(obj)) {
    for (std::size_t i = 0; i < m.classes.size(); ++i) {
      vst3::PClassInfoW w{};
      EXPECT_EQ(f3->lpVtbl->getClassInfoUnicode(f3, static_cast<vst3::int32>(i), &w), vst3::kResultOk);
      // Pushed even when the call failed, leaving a zeroed record, so that later keeps the same
      // indices as classes.
      m.later.push_back(w);
    }
    // Gives back the reference that queryInterface added.
    f3->lpVtbl->release(reinterpret_cast<vst3::IPluginFactory*>(f3));
  }
  // Each class is instantiated in turn just to open its editor and ask its size. The view is
  // released before the component is terminated.
  for (const vst3::PClassInfo& c : m.classes) {
    testhost::Instance in(factory.get(), std::vector<vst3::int8>(c.cid, c.cid + 16));
    in.component->lpVtbl->initialize(in.component, nullptr);
    vst3::ViewRect size{};
    vst3::IPlugView* view = in.controller->lpVtbl->createView(in.controller, "editor");
    EXPECT_NE(view, nullptr) << c.name;
    if (view != nullptr) {
      EXPECT_EQ(view->lpVtbl->getSize(view, &size), vst3::kResultOk);
      view->lpVtbl->release(view);
    }
    in.component->lpVtbl->terminate(in.component);
    // With no view the rectangle stays empty but is still stored, or the sizes of later classes
    // would move to the wrong index.
    m.editorSizes.push_back(size);
  }
  return m;
}

// The static is filled on the first call and then shared, so the plug-in classes are instantiated
// once for all tests. A failed EXPECT inside reported() counts against whichever test calls this
// first.
const Module& module() {
  static const Module m = reported();
  return m;
}

// A file that cannot be opened gives an empty string rather than an error; bundleFile()'s callers
// assert on that, and pngSize() takes it as not a PNG.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Width and height from a PNG's header; {0, 0} when the file is not a PNG.
std::pair<int, int> pngSize(const fs::path& path) {
  const std::string b = readFile(path);
  static const char signature[] = "\x89PNG\r\n\x1a\n";
  // The first 24 bytes are enough: 8 of signature, 4 of chunk length, the type IHDR at 12, then
  // width at 16 and height at 20.
  if (b.size() < 24 || b.compare(0, 8, signature, 8) != 0 || b.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    // PNG integers are big-endian: the bytes 00 00 02 8A give 2 * 256 + 138 = 650. The casts keep
    // bytes of 0x80 and up from being sign-extended into the higher ones.
    return static_cast<int>((static_cast<std::uint8_t>(b[at]) << 24) | (static_cast<std::uint8_t>(b[at + 1]) << 16) |
                            (static_cast<std::uint8_t>(b[at + 2]) << 8) | static_cast<std::uint8_t>(b[at + 3]));
  };
  return {be32(16), be32(20)};
}

// Every way the text falls short of describing the module, each starting with the key at fault.
class checker {
 public:
  explicit checker(const Module& m) : m_(m) {}

  // Meant for one call per checker, since problems_ is not cleared between calls. The tests build
  // a new checker for each text.
  std::vector<std::string> check(const std::string& text) {
    Value doc;
    try {
      doc = json::Parse(text);
    } catch (const json::ParseError& e) {
      // The parser's message already begins with its own path, so none is added here.
      problem("", e.what());
      return problems_;
    }
    const auto top = object(doc, "", {"Name", "Version", "Factory Info", "Classes"}, {"Compatibility"});
    // A top level with missing, unknown or doubled keys ends the check, because the lookups below
    // rely on every required key being there.
    if (!top) return problems_;
    same(*top, "Name", m_.name);
    same(*top, "Version", m_.version);
    // Accepted as an optional key above so that it gets this message instead of "unknown key", and
    // so that the other fields are still compared.
    if (top->count("Compatibility")) problem("Compatibility", "the module replaces no earlier classes");
    factoryInfo(*top->at("Factory Info"));
    classes(*top->at("Classes"));
    return problems_;
  }

 private:
  using members = std::map<std::string, const Value*>;

  void problem(const std::string& path, const std::string& what) {
    problems_.push_back(path.empty() ? what : path + ": " + what);
  }

  static std::string join(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
  }

  // The members of an object that has all of `required`, nothing outside `required` and
  // `optional`, and no key twice; nothing when it falls short.
  std::optional<members> object(const Value& v, const std::string& path, const std::set<std::string>& required,
                                const std::set<std::string>& optional) {
    if (v.kind != Value::Kind::Object) {
      problem(path, "not an object");
      return std::nullopt;
    }
    members out;
    // problems_ may already hold findings from elsewhere, so only growth since this point means
    // that this object falls short.
    const std::size_t before = problems_.size();
    for (std::size_t i = 0; i < v.keys.size(); ++i) {
      const std::string& key = v.keys[i];
      if (!required.count(key) && !optional.count(key)) problem(join(path, key), "unknown key");
      // The map points into v.items, so the parsed document must outlive it. emplace refuses a key
      // that is already there, which is how a duplicate shows: the reader keeps both members.
      if (!out.emplace(key, &v.items[i]).second) problem(join(path, key), "duplicate key");
    }
    for (const std::string& key : required) {
      if (!out.count(key)) problem(path, "missing key \"" + key + "\"");
    }
    if (problems_.size() != before) return std::nullopt;
    return out;
  }

  // The key must be in the map, since at() throws otherwise; callers pass keys that object() has
  // required. A wrong type and a wrong value are told apart, and at most one problem is added.
  void same(const members& in, const std::string& path, const std::string& key, const std::string& want) {
    const Value& v = *in.at(key);
    const std::string at = join(path, key);
    if (v.kind != Value::Kind::String) return problem(at, "not a string");
    if (v.text != want) problem(at, "\"" + v.text + "\" where the module reports \"" + want + "\"");
  }
  void same(const members& in, const std::string& key, const std::string& want) { same(in, "", key, want); }

  void sameInteger(const members& in, const std::string& path, const std::string& key, long long want) {
    const Value& v = *in.at(key);
    const std::string at = join(path, key);
    if (!v.isInteger()) return problem(at, "not an integer");
    // Compares the number as written with the decimal form of the expected one, so nothing is
    // converted or can overflow. 2147483647.0 never gets here, as isInteger() refuses a point or
    // an exponent.
    if (v.text != std::to_string(want)) problem(at, v.text + " where the module reports " + std::to_string(want));
  }

  void factoryInfo(const Value& v) {
    const std::string path = "Factory Info";
    const auto in = object(v, path, {"Vendor", "URL", "E-Mail", "Flags"}, {});
    if (!in) return;
    const vst3::PFactoryInfo& f = m_.factory;
    same(*in, path, "Vendor", fixed(f.vendor, sizeof f.vendor));
    same(*in, path, "URL", fixed(f.url, sizeof f.url));
    same(*in, path, "E-Mail", fixed(f.email, sizeof f.email));
    const std::string fpath = path + ".Flags";
    const std::pair<const char*, vst3::int32> names[] = {{"Unicode", vst3::kUnicode},
                                                         {"Classes Discardable", vst3::kClassesDiscardable},
                                                         {"Component Non Discardable", vst3::kComponentNonDiscardable}};
    // Collects the bits that have a name in the file. Any other bit the factory sets is a problem
    // in itself, as the JSON has no key that could express it.
    vst3::int32 known = 0;
    for (const auto& [name, bit] : names) known |= bit;
    if ((f.flags & ~known) != 0)
      problem(fpath, "the factory reports flags the file cannot say: " + std::to_string(f.flags));
    // The required keys are taken from the table by index. A flag added to the table must be added
    // here too, or the loop below would look up a key that object() has not required.
    const auto flags = object(*in->at("Flags"), fpath, {names[0].first, names[1].first, names[2].first}, {});
    if (!flags) return;
    for (const auto& [name, bit] : names) {
      const Value& b = *flags->at(name);
      const bool want = (f.flags & bit) != 0;
      if (b.kind != Value::Kind::Bool) {
        problem(fpath + "." + name, "not true or false");
      } else if (b.boolean != want) {
        problem(fpath + "." + name,
                std::string(b.boolean ? "true" : "false") + " where the module reports " + (want ? "true" : "false"));
      }
    }
  }

  void classes(const Value& v) {
    if (v.kind != Value::Kind::Array) return problem("Classes", "not an array");
    // Entries are matched to the factory's classes by position, so with a different count there is
    // nothing to compare them with, and oneClass() would index past the end.
    if (v.items.size() != m_.classes.size()) {
      return problem("Classes", std::to_string(v.items.size()) + " classes where the module reports " +
                                    std::to_string(m_.classes.size()));
    }
    // Filled by oneClass() with the paths each class is expected to have, not with those read from
    // the file. A wrong Path in the JSON is thus reported once and does not also make the real
    // picture look unlisted.
    std::set<std::string> listed;
    for (std::size_t i = 0; i < v.items.size(); ++i) oneClass(v.items[i], i, listed);
    // Every picture in the bundle is somebody's: a stale one would be shown for nothing.
    std::error_code ec;
    // With the error code, a missing Snapshots directory yields no entries instead of throwing.
    // The missing pictures are then reported by snapshots().
    for (const auto& e : fs::directory_iterator(m_.resources() / "Snapshots", ec)) {
      const std::string rel = "Contents/Resources/Snapshots/" + e.path().filename().string();
      if (!listed.count(rel)) problem("Classes", rel + " is in the bundle but no class lists it");
    }
  }

  // Compares one entry with the class at the same index. The expected pictures are recorded before
  // anything can return early; otherwise a single missing key would also bring two complaints
  // about unlisted files.
  void oneClass(const Value& v, std::size_t i, std::set<std::string>& listed) {
    const std::string path = "Classes[" + std::to_string(i) + "]";
    // The pictures this class should have are accounted for even when its entry is damaged.
    listed.insert({snapshotPath(hexCID(m_.classes[i].cid), 1), snapshotPath(hexCID(m_.classes[i].cid), 2)});
    // The two optional keys have rules of their own below: Sub Categories may be absent when the
    // factory reports none, and absent Snapshots are reported only after the other fields have
    // been compared.
    const auto in =
        object(v, path, {"CID", "Category", "Name", "Vendor", "Version", "SDKVersion", "Class Flags", "Cardinality"},
               {"Sub Categories", "Snapshots"});
    if (!in) return;
    const vst3::PClassInfo& c = m_.classes[i];
    // later is empty if the module offers no IPluginFactory3; at() then throws rather than reading
    // past the end.
    const vst3::PClassInfoW& w = m_.later.at(i);
    const std::string cid = hexCID(c.cid);
    const Value& got = *in->at("CID");
    // The form is tested before the value, so a lower-case CID or one of 33 digits is reported as
    // malformed, and only a well-formed one is compared with the class.
    if (got.kind != Value::Kind::String || got.text.size() != 32 ||
        got.text.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
      problem(path + ".CID", "not 32 upper-case hex digits");
    } else {
      same(*in, path, "CID", cid);
    }
    same(*in, path, "Category", fixed(c.category, sizeof c.category));
    same(*in, path, "Name", fixed(c.name, sizeof c.name));
    // The rest from the latest class record, as a host reads it.
    same(*in, path, "Vendor", fixed(w.vendor, std::size(w.vendor)));
    // These fields are char16_t, so the bound is the number of elements; sizeof would give twice
    // as many.
    same(*in, path, "Version", fixed(w.version, std::size(w.version)));
    same(*in, path, "SDKVersion", fixed(w.sdkVersion, std::size(w.sdkVersion)));
    sameInteger(*in, path, "Class Flags", w.classFlags);
    sameInteger(*in, path, "Cardinality", c.cardinality);
    // Sub-categories are plain char even in the Unicode record, so here sizeof is the right bound.
    subCategories(*in, path, fixed(w.subCategories, sizeof w.subCategories));
    if (!in->count("Snapshots")) return problem(path, "missing key \"Snapshots\"");
    snapshots(*in->at("Snapshots"), path + ".Snapshots", cid, m_.editorSizes[i]);
  }

  // The factory's "|"-separated sub-categories, one string each in their order.
  void subCategories(const members& in, const std::string& path, const std::string& joined) {
    const std::string at = path + ".Sub Categories";
    // Leaving the key out is correct only when the factory's string is empty.
    if (!in.count("Sub Categories")) {
      if (!joined.empty()) problem(path, "missing key \"Sub Categories\"");
      return;
    }
    const Value& v = *in.at("Sub Categories");
    if (v.kind != Value::Kind::Array) return problem(at, "not an array");
    // Joins the items back into the factory's form, so ["Fx", "Pitch Shift"] becomes "Fx|Pitch
    // Shift". Comparing whole strings checks the order too.
    std::string got;
    for (const Value& item : v.items) {
      if (item.kind != Value::Kind::String) return problem(at, "not an array of strings");
      got += (got.empty() ? "" : "|") + item.text;
    }
    if (got != joined) problem(at, "\"" + got + "\" where the module reports \"" + joined + "\"");
  }

  // The editor at scale 1 and 2, named <CID>_snapshot.png and <CID>_snapshot_2.0x.png, from the
  // bundle's root.
  static std::string snapshotPath(const std::string& cid, int scale) {
    return "Contents/Resources/Snapshots/" + cid +
           (scale == 1 ? "_snapshot.png" : "_snapshot_" + std::to_string(scale) + ".0x.png");
  }

  void snapshots(const Value& v, const std::string& path, const std::string& cid, const vst3::ViewRect& editor) {
    if (v.kind != Value::Kind::Array) return problem(path, "not an array");
    // The position decides the scale: the first entry must be scale 1 and the second scale 2. The
    // factor is kept as text for the message and converted below for the arithmetic.
    const std::pair<const char*, std::string> want[] = {{"1", snapshotPath(cid, 1)}, {"2", snapshotPath(cid, 2)}};
    if (v.items.size() != std::size(want)) {
      return problem(path, std::to_string(v.items.size()) + " snapshots where the bundle has 2 (scales 1 and 2)");
    }
    for (std::size_t k = 0; k < v.items.size(); ++k) {
      const std::string at = path + "[" + std::to_string(k) + "]";
      const auto in = object(v.items[k], at, {"Scale Factor", "Path"}, {});
      if (!in) continue;
      const Value& scale = *in->at("Scale Factor");
      const int factor = std::stoi(want[k].first);
      // Compared as a number, so 2, 2.0 and 2e0 are equal here. After a wrong scale the path is
      // not examined, which keeps one mistake to one problem.
      if (scale.kind != Value::Kind::Number || std::stod(scale.text) != factor) {
        problem(at + ".Scale Factor", "\"" + scale.text + "\" where the bundle's picture is at scale " + want[k].first);
        continue;
      }
      same(*in, at, "Path", want[k].second);
      const Value& p = *in->at("Path");
      // same() has just reported a wrong path; this repeats its test silently to skip the file
      // checks, which would only add a second problem.
      if (p.kind != Value::Kind::String || p.text != want[k].second) continue;
      // Every listed path names a file, from the bundle's root.
      if (!fs::is_regular_file(m_.bundle / p.text)) {
        problem(at + ".Path", p.text + " is not a file of the bundle");
        continue;
      }
      const auto [w, h] = pngSize(m_.bundle / p.text);
      // An editor of 325 x 267 needs a picture of 650 x 534 at factor 2. A file that is no PNG
      // measures 0 x 0 and so fails against any editor with a real size.
      const int ew = (editor.right - editor.left) * factor, eh = (editor.bottom - editor.top) * factor;
      if (w != ew || h != eh) {
        problem(at + ".Path", p.text + " is " + std::to_string(w) + " x " + std::to_string(h) + ", not a PNG of the " +
                                  std::to_string(ew) + " x " + std::to_string(eh) + " editor");
      }
    }
  }

  // Held by reference, so the Module must outlive the checker.
  const Module& m_;
  std::vector<std::string> problems_;
};

// Reads the real bundle's file, even for the test that checks a scratch copy of the pictures.
std::string bundleFile() { return readFile(module().resources() / "moduleinfo.json"); }

// Empty when there are no problems, so comparing with "" prints each problem when a test fails.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(ModuleInfo, TheBundleFileIsWhatTheFactoryReports) {
  const Module& m = module();
  ASSERT_EQ(m.classes.size(), 2u);
  // An empty editor would expect a 0 x 0 picture, which is also what pngSize() returns for an
  // unreadable file, so a broken snapshot could pass.
  for (const auto& size : m.editorSizes) EXPECT_GT(size.right - size.left, 0);
  const std::string text = bundleFile();
  ASSERT_FALSE(text.empty()) << "no " << (m.resources() / "moduleinfo.json");
  EXPECT_EQ(joined(checker(m).check(text)), "");
}

// Each damage is one change to the bundle's file; the check must name its key.
TEST(ModuleInfo, DamagedCopiesFailNamingTheKeyAtFault) {
  const Module& m = module();
  const std::string text = bundleFile();
  ASSERT_FALSE(text.empty());
  const std::string cid0 = hexCID(m.classes[0].cid), cid1 = hexCID(m.classes[1].cid);
  std::string lower0 = cid0;
  for (char& c : lower0) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Each from must match the file's exact spacing and line breaks; the indentation after a newline
  // is what separates the factory's Vendor from a class's. The occurrence counts from 0, so 1
  // usually reaches the second class, and problem is the start of the expected message.
  const struct {
    std::string from, to;
    int occurrence;  // which occurrence of `from` is changed
    std::string problem;
  } cases[] = {
      {"\"Version\": \"1", "\"Version\": \"9", 0, "Version: \"9"},
      {"\"Name\": \"Brevik\",", "\"Name\": \"Brevik\", \"Name\": \"Brevik\",", 0, "Name: duplicate key"},
      {"\"Vendor\": \"KOV Project\",\n    \"URL\"", "\"Vendor\": \"KOV\",\n    \"URL\"", 0,
       "Factory Info.Vendor: \"KOV\" where the module reports \"KOV Project\""},
      {"\"E-Mail\": \"\",", "\"E-Mail\": \"\", \"Homepage\": \"\",", 0, "Factory Info.Homepage: unknown key"},
      {"\"Unicode\": true", "\"Unicode\": false", 0, "Factory Info.Flags.Unicode: false where the module reports true"},
      {"\"Unicode\": true,", "\"Unicode\": true, \"License Check\": false,", 0,
       "Factory Info.Flags.License Check: unknown key"},
      {"\"Classes Discardable\": false,", "", 0, "Factory Info.Flags: missing key \"Classes Discardable\""},
      {"\"CID\": \"" + cid0, "\"CID\": \"" + lower0, 0, "Classes[0].CID: not 32 upper-case hex digits"},
      {"\"CID\": \"" + cid1, "\"CID\": \"" + cid1 + "0", 0, "Classes[1].CID: not 32 upper-case hex digits"},
      {"\"CID\": \"" + cid1, "\"CID\": \"" + cid0, 0, "Classes[1].CID: \"" + cid0 + "\" where the module reports"},
      {"\"Name\": \"Quellon (2009)\"", "\"Name\": \"Quellon\"", 0, "Classes[1].Name: \"Quellon\" where"},
      {"\"Category\": \"Audio Module Class\"", "\"Category\": \"Fx\"", 1, "Classes[1].Category: \"Fx\" where"},
      {"\"SDKVersion\": \"VST 3.7.14\",", "", 0, "Classes[0]: missing key \"SDKVersion\""},
      {"\"SDKVersion\": \"VST 3.7.14\"", "\"SDKVersion\": \"\"", 1,
       "Classes[1].SDKVersion: \"\" where the module reports \"VST 3.7.14\""},
      {"\"Version\": \"" + std::string(BREVIK_VERSION) + "\",\n      \"SDKVersion",
       "\"Version\": \"\",\n      \"SDKVersion", 1,
       "Classes[1].Version: \"\" where the module reports \"" + std::string(BREVIK_VERSION) + "\""},
      {"\"Vendor\": \"KOV Project\",\n      \"Version", "\"Vendor\": \"\",\n      \"Version", 0,
       "Classes[0].Vendor: \"\" where the module reports \"KOV Project\""},
      {"\"Class Flags\": 0", "\"Class Flags\": 1", 0, "Classes[0].Class Flags: 1 where the module reports 0"},
      {"\"Cardinality\": 2147483647", "\"Cardinality\": \"2147483647\"", 1, "Classes[1].Cardinality: not an integer"},
      {"\"Cardinality\": 2147483647", "\"Cardinality\": 2147483647.0", 0, "Classes[0].Cardinality: not an integer"},
      {"\"Sub Categories\": [\"Fx\", \"Pitch Shift\"],", "", 1, "Classes[1]: missing key \"Sub Categories\""},
      {"[\"Fx\", \"Pitch Shift\"]", "[\"Fx\"]", 0,
       "Classes[0].Sub Categories: \"Fx\" where the module reports \"Fx|Pitch Shift\""},
      {"[\"Fx\", \"Pitch Shift\"]", "\"Fx|Pitch Shift\"", 1, "Classes[1].Sub Categories: not an array"},
      {"\"Scale Factor\": 2.0", "\"Scale Factor\": 3.0", 0, "Classes[0].Snapshots[1].Scale Factor: \"3.0\""},
      {"_snapshot_2.0x.png", "_snapshot_3.0x.png", 1, "Classes[1].Snapshots[1].Path: \"Contents/Resources/Snapshots/"},
      {"\"Path\":", "\"Scale\": 1, \"Path\":", 0, "Classes[0].Snapshots[0].Scale: unknown key"},
      // A path from Contents/Resources, as hosts do not resolve it.
      {"\"Path\": \"Contents/Resources/", "\"Path\": \"", 0, "Classes[0].Snapshots[0].Path: \"Snapshots/"},
      {"\"Classes\": [", "\"Compatibility\": [], \"Classes\": [", 0,
       "Compatibility: the module replaces no earlier classes"},
      {"\"Name\": \"Quellon\",", "\"Name\": \"Quellon\"", 0, "Classes[0].Name: expected ',' or '}' (line "},
      {"\n}\n", "\n},\n", 0, "(top): text after the end of the document (line "},
  };
  for (const auto& c : cases) {
    std::size_t at = std::string::npos;
    // Each turn searches from just past the last match: for occurrence 1 the first turn finds the
    // first match and the second starts one character after it.
    for (int n = 0, from = 0; n <= c.occurrence; ++n, from = static_cast<int>(at) + 1)
      at = text.find(c.from, static_cast<std::size_t>(from));
    ASSERT_NE(at, std::string::npos) << "the file has no " << c.from;
    std::string damaged = text;
    damaged.replace(at, c.from.size(), c.to);
    const std::vector<std::string> problems = checker(m).check(damaged);
    // Exactly one problem is required, so a check that sets off follow-on complaints fails here
    // even if its first message is right.
    ASSERT_EQ(problems.size(), 1u) << c.from << " -> " << c.to << "\n" << joined(problems);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the message, such as a line number, is left open.
    EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << c.from << " -> " << c.to << "\n" << problems[0];
  }
}

// A picture that is not the editor's size, and one nobody lists, are caught on the files.
TEST(ModuleInfo, SnapshotFilesMustBeTheEditorsPictures) {
  const Module& real = module();
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path scratch = fs::temp_directory_path() / ("brevik-moduleinfo-test-" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  // fs::copy creates only the last directory of its target, so the parents must exist first.
  fs::create_directories(scratch / "Contents" / "Resources");
  fs::copy(real.resources() / "Snapshots", scratch / "Contents" / "Resources" / "Snapshots");
  // Same expectations, but the files are looked up in the scratch copy, which can be damaged
  // without touching the built bundle.
  Module m = real;
  m.bundle = scratch;
  const std::string text = bundleFile();
  // The untouched copy must pass, so that whatever is found later comes from the two changes
  // below.
  ASSERT_EQ(joined(checker(m).check(text)), "");

  const std::string cid1 = hexCID(m.classes[1].cid);
  const fs::path pictures = scratch / "Contents" / "Resources" / "Snapshots";
  // Puts the scale 1 picture under the scale 2 name: still a valid PNG, but half the size wanted.
  fs::copy_file(real.resources() / "Snapshots" / (cid1 + "_snapshot.png"), pictures / (cid1 + "_snapshot_2.0x.png"),
                fs::copy_options::overwrite_existing);
  // The temporary stream closes at the end of the statement, so the file is there before the
  // check. Its content does not matter, as the search for unlisted files goes by name.
  std::ofstream(pictures / "old_snapshot.png") << "x";
  const std::vector<std::string> problems = checker(m).check(text);
  // Removed before the assertions, because a failing ASSERT would leave the test and the directory
  // behind.
  fs::remove_all(scratch);
  ASSERT_EQ(problems.size(), 2u) << joined(problems);
  // The order is fixed: classes() checks every entry before it looks for unlisted files, so the
  // wrong size comes first.
  EXPECT_EQ(problems[0].rfind("Classes[1].Snapshots[1].Path: Contents/Resources/Snapshots/" + cid1 +
                                  "_snapshot_2.0x.png is 325 x 267, not a PNG of the 650 x 534 editor",
                              0),
            0u)
      << problems[0];
  EXPECT_EQ(problems[1],
            "Classes: Contents/Resources/Snapshots/old_snapshot.png is in the bundle but no class lists it");
}

}  // namespace
