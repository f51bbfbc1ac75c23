#include "ui/bundledata/bundledata.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using norvel::Result;
namespace bd = norvel::bundledata;

TEST(ModulePathFromMaps, FindsTheMappingThatHoldsTheAddress) {
  const std::string maps =
      "garbage line\n"
      "zz-10 r-xp 00000000 00:00 0 /not/hex\n"
      "1000-2000 r--p 00000000 08:01 42 /usr/lib/other.so\n"
      "2000-3000 r-xp 00001000 08:01 43     /x/Foo.vst3/Contents/x86_64-linux/Foo.so\n"
      "3000-4000 rw-p 00000000 00:00 0 \n";
  auto path = bd::modulePathFromMaps(maps, 0x2abc);
  ASSERT_TRUE(path.ok()) << path.error().Message();
  EXPECT_EQ(*path, "/x/Foo.vst3/Contents/x86_64-linux/Foo.so");

  // The end of a range is exclusive.
  EXPECT_EQ(*bd::modulePathFromMaps(maps, 0x1fff), "/usr/lib/other.so");
  // An anonymous mapping holds no file.
  EXPECT_FALSE(bd::modulePathFromMaps(maps, 0x3500).ok());
  // No line at all.
  auto none = bd::modulePathFromMaps(maps, 0x9000);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().Message(), "/proc/self/maps has no file mapping for the running module");
}

TEST(ModulePathFromMaps, DeletedSuffixEscapedNewlinesAndCleaning) {
  EXPECT_EQ(*bd::modulePathFromMaps("10-20 r-xp 0 08:01 7 /a/b.so (deleted)\n", 0x10), "/a/b.so");
  EXPECT_EQ(*bd::modulePathFromMaps("10-20 r-xp 0 08:01 7 /a/we\\012ird.so\n", 0x10), "/a/we\nird.so");
  EXPECT_EQ(*bd::modulePathFromMaps("10-20 r-xp 0 08:01 7 /a/./c/../b.so", 0x10), "/a/b.so");
  EXPECT_FALSE(bd::modulePathFromMaps("10-20 r-xp 0 08:01\n", 0x10).ok());
  EXPECT_FALSE(bd::modulePathFromMaps("10-20 r-xp 0 08:01 7 [vdso]\n", 0x10).ok());
}

TEST(ResourcesOf, BundleLayout) {
  const struct {
    const char* module;
    const char* resources;  // null: not inside a bundle
  } cases[] = {
      {"/x/Foo.vst3/Contents/x86_64-linux/brevik.so", "/x/Foo.vst3/Contents/Resources"},
      {"/x/foo.VST3/contents/a/b.so", "/x/foo.VST3/contents/Resources"},
      {"Foo.vst3/Contents/a/b.so", "Foo.vst3/Contents/Resources"},
      {"/x/.vst3/Contents/a/b.so", nullptr},
      {"/x/Foo.vst3/Other/a/b.so", nullptr},
      {"/x/Foo/Contents/a/b.so", nullptr},
      {"/x/Foo.vst3/Contents//b.so", nullptr},
      {"/x/Foo.vst3/Contents/a/", nullptr},
      {"b.so", nullptr},
  };
  for (const auto& c : cases) {
    auto r = bd::resourcesOf(c.module);
    if (c.resources) {
      ASSERT_TRUE(r.ok()) << c.module;
      EXPECT_EQ(*r, c.resources) << c.module;
    } else {
      EXPECT_FALSE(r.ok()) << c.module;
    }
  }
}

TEST(CleanPath, Lexical) {
  EXPECT_EQ(bd::CleanPath("a/../lib.so"), "lib.so");
  EXPECT_EQ(bd::CleanPath("../a"), "../a");
  EXPECT_EQ(bd::CleanPath("/../a//b/."), "/a/b");
  EXPECT_EQ(bd::CleanPath("a/.."), ".");
  EXPECT_EQ(bd::CleanPath(""), ".");
}

class BundleDir : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/bundledata-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ::mkdir((root_ + "/Foo.vst3").c_str(), 0755);
    ::mkdir((root_ + "/Foo.vst3/Contents").c_str(), 0755);
    ::mkdir((root_ + "/Foo.vst3/Contents/x86_64-linux").c_str(), 0755);
    ::mkdir((root_ + "/Foo.vst3/Contents/Resources").c_str(), 0755);
    ::mkdir((root_ + "/Foo.vst3/Contents/Resources/brevik").c_str(), 0755);
    ::mkdir((root_ + "/Foo.vst3/Contents/Resources/adir").c_str(), 0755);
    std::ofstream(resources() + "/brevik/lib.so") << "x";
    ::symlink((resources() + "/brevik/lib.so").c_str(), (resources() + "/link.so").c_str());
    module_ = root_ + "/Foo.vst3/Contents/x86_64-linux/Foo.so";
    ::unsetenv("BREVIK_TEST_LIBRARY");
  }
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }
  std::string resources() const { return root_ + "/Foo.vst3/Contents/Resources"; }

  Result<std::string> file(const char* name, const Result<std::string>* module = nullptr) {
    const Result<std::string> fallback(module_);
    const Result<std::string>& m = module ? *module : fallback;
    return bd::fileFor("BREVIK_TEST_LIBRARY", name, [&]() -> const Result<std::string>& {
      ++lookups_;
      return m;
    });
  }

  std::string root_, module_;
  int lookups_ = 0;
};

TEST_F(BundleDir, FindsRegularFilesAndLinks) {
  EXPECT_EQ(*file("brevik/lib.so"), resources() + "/brevik/lib.so");
  EXPECT_EQ(*file("brevik/x/../lib.so"), resources() + "/brevik/lib.so");
  EXPECT_EQ(*file("link.so"), resources() + "/link.so");
}

TEST_F(BundleDir, TheVariableWinsUnchecked) {
  ::setenv("BREVIK_TEST_LIBRARY", "/does/not/exist.so", 1);
  EXPECT_EQ(*file("brevik/lib.so"), "/does/not/exist.so");
  EXPECT_EQ(*bd::File("BREVIK_TEST_LIBRARY", "anything"), "/does/not/exist.so");
  ::setenv("BREVIK_TEST_LIBRARY", "", 1);
  EXPECT_EQ(*file("brevik/lib.so"), resources() + "/brevik/lib.so");  // empty counts as unset
  ::unsetenv("BREVIK_TEST_LIBRARY");
}

TEST_F(BundleDir, FailureMessages) {
  const std::string m = "bundledata: file \"brevik/missing.so\" not found: BREVIK_TEST_LIBRARY is not set";
  auto missing = file("brevik/missing.so");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Message(),
            m + " and the bundle does not hold " + resources() + "/brevik/missing.so: file does not exist");
  EXPECT_TRUE(missing.error().Is(bd::ErrNotExist));

  auto dir = file("adir");
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().Message(), "bundledata: file \"adir\" not found: BREVIK_TEST_LIBRARY is not set and " +
                                       resources() + "/adir in the bundle is not a regular file");

  for (const char* name : {"../escape.so", "/abs.so", "", "a/../../b"}) {
    lookups_ = 0;
    auto r = file(name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_NE(r.error().Message().find(" and the name is not a path below Contents/Resources"), std::string::npos)
        << r.error().Message();
    EXPECT_EQ(lookups_, 0) << "the module path is not looked at for " << name;
  }

  const Result<std::string> notBundled(std::string("/usr/lib/plain.so"));
  auto outside = file("brevik/lib.so", &notBundled);
  ASSERT_FALSE(outside.ok());
  EXPECT_EQ(outside.error().Message(),
            "bundledata: file \"brevik/lib.so\" not found: BREVIK_TEST_LIBRARY is not set and the module "
            "/usr/lib/plain.so is not inside a .vst3 bundle, which would hold it at "
            "Contents/Resources/brevik/lib.so: file does not exist");
  EXPECT_TRUE(outside.error().Is(bd::ErrNotExist));

  const norvel::Error lookupFailed = norvel::Error::New("/proc/self/maps has no file mapping for the running module");
  const Result<std::string> unknown(lookupFailed);
  auto lost = file("brevik/lib.so", &unknown);
  ASSERT_FALSE(lost.ok());
  EXPECT_EQ(lost.error().Message(),
            "bundledata: file \"brevik/lib.so\" not found: BREVIK_TEST_LIBRARY is not set and the running module "
            "could not be located: /proc/self/maps has no file mapping for the running module");
  EXPECT_TRUE(lost.error().Is(lookupFailed));

  auto unnamed = bd::fileFor(nullptr, "x.so", [&]() -> const Result<std::string>& { return unknown; });
  EXPECT_EQ(
      unnamed.error().Message().rfind("bundledata: file \"x.so\" not found: no environment variable names it and", 0),
      0u);
}

TEST(File, TheRunningExecutableIsNotInABundle) {
  ::unsetenv("BREVIK_TEST_LIBRARY");
  auto r = bd::File("BREVIK_TEST_LIBRARY", "brevik/libnorvel-pitch.so");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().Message().find("is not inside a .vst3 bundle"), std::string::npos) << r.error().Message();
}

}  // namespace
