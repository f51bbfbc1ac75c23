/*
 * Checks how the path of a file shipped with a plug-in is found: the running module is located
 * from memory map text, its path gives the resources folder for a bundle layout, and the wanted
 * name is looked up below that folder. An environment variable, when set and not empty, replaces
 * the whole search. Two fixtures build temporary bundles on disk and hand in the module path
 * through a callback, so their results do not depend on where the test program lies. The variable
 * and the installed layout are shared by the whole process, so tests that change them put them
 * back.
 */
#include "ui/bundledata/bundledata.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using norvel::Result;
namespace bd = norvel::bundledata;

TEST(ModulePathFromMaps, FindsTheMappingThatHoldsTheAddress) {
  // The first two lines cannot be parsed as address ranges and must be skipped without ending the
  // search. The last range is valid but has no path.
  const std::string maps =
      "garbage line\n"
      "zz-10 r-xp 00000000 00:00 0 /not/hex\n"
      "1000-2000 r--p 00000000 08:01 42 /usr/lib/other.so\n"
      "2000-3000 r-xp 00001000 08:01 43     /x/Foo.vst3/Contents/x86_64-linux/Foo.so\n"
      "3000-4000 rw-p 00000000 00:00 0 \n";
  // 0x2abc falls in 2000-3000. The run of spaces before that path is padding and must not end up
  // in the result.
  auto path = bd::modulePathFromMaps(maps, 0x2abc);
  ASSERT_TRUE(path.ok()) << path.error().Message();
  EXPECT_EQ(*path, "/x/Foo.vst3/Contents/x86_64-linux/Foo.so");

  // The end of a range is exclusive.
  EXPECT_EQ(*bd::modulePathFromMaps(maps, 0x1fff), "/usr/lib/other.so");
  // An anonymous mapping holds no file.
  EXPECT_FALSE(bd::modulePathFromMaps(maps, 0x3500).ok());
  // No line at all.
  auto none = bd::modulePathFromMaps(maps, 0x9000);
  // The ASSERT has to come first, since error() is only meaningful on a failed result.
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().Message(), "/proc/self/maps has no file mapping for the running module");
}

TEST(ModulePathFromMaps, DeletedSuffixEscapedNewlinesAndCleaning) {
  // Linux adds this suffix when the mapped file has been unlinked, for instance by an update while
  // the plug-in is loaded. It is not part of the name.
  EXPECT_EQ(*bd::modulePathFromMaps("10-20 r-xp 0 08:01 7 /a/b.so (deleted)\n", 0x10), "/a/b.so");
  // The doubled backslash puts the four characters \012 in the input, the octal form in which the
  // kernel writes a newline inside a path. The result must hold a real newline.
  EXPECT_EQ(*bd::modulePathFromMaps("10-20 r-xp 0 08:01 7 /a/we\\012ird.so\n", 0x10), "/a/we\nird.so");
  // Two things at once: the last line may lack its newline, and the path is cleaned, so c/..
  // cancels out and the dot disappears.
  EXPECT_EQ(*bd::modulePathFromMaps("10-20 r-xp 0 08:01 7 /a/./c/../b.so", 0x10), "/a/b.so");
  // A line that stops after the inode has no path, and a bracketed name such as [vdso] marks a
  // kernel region, not a file. Both match the address yet must fail.
  EXPECT_FALSE(bd::modulePathFromMaps("10-20 r-xp 0 08:01\n", 0x10).ok());
  EXPECT_FALSE(bd::modulePathFromMaps("10-20 r-xp 0 08:01 7 [vdso]\n", 0x10).ok());
}

TEST(ResourcesOf, BundleLayout) {
  // The module must lie exactly one folder below Contents. Suffix and folder name match in either
  // case and keep their spelling in the result, while Resources is always appended as written
  // here. An empty stem, an empty architecture folder or an empty file name is refused.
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
  // A leading .. in a relative path has nothing to cancel and stays, which lets a caller recognise
  // a name that climbs out. At the root, as in the next case, it is dropped.
  EXPECT_EQ(bd::CleanPath("../a"), "../a");
  EXPECT_EQ(bd::CleanPath("/../a//b/."), "/a/b");
  EXPECT_EQ(bd::CleanPath("a/.."), ".");
  EXPECT_EQ(bd::CleanPath(""), ".");
}

// One VST3 bundle on disk with a regular file, a folder and a symbolic link among its resources,
// so that each kind of directory entry can be looked up.
class BundleDir : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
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
    // No file is created at this path. The bundle is derived from the path text alone, and only
    // the resource itself has to exist.
    module_ = root_ + "/Foo.vst3/Contents/x86_64-linux/Foo.so";
    ::unsetenv("BREVIK_TEST_LIBRARY");
  }
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }
  std::string resources() const { return root_ + "/Foo.vst3/Contents/Resources"; }

  // Looks up a name as if the program were the given module, or the one in the bundle when module
  // is null. A failed Result can be passed to simulate a module that could not be located.
  Result<std::string> file(const char* name, const Result<std::string>* module = nullptr) {
    const Result<std::string> fallback(module_);
    const Result<std::string>& m = module ? *module : fallback;
    // The return type is spelled out because a deduced one would drop the reference and return a
    // copy. The referenced Result lives in this function or its caller, so it outlasts the call.
    return bd::fileFor("BREVIK_TEST_LIBRARY", name, [&]() -> const Result<std::string>& {
      ++lookups_;
      return m;
    });
  }

  std::string root_, module_;
  // Counts how often the module path was asked for, which shows whether a lookup stopped before
  // needing it.
  int lookups_ = 0;
};

TEST_F(BundleDir, FindsRegularFilesAndLinks) {
  EXPECT_EQ(*file("brevik/lib.so"), resources() + "/brevik/lib.so");
  // There is no folder brevik/x, so the operating system could not resolve this name. It works
  // because the name is cleaned as text before it is joined to the folder.
  EXPECT_EQ(*file("brevik/x/../lib.so"), resources() + "/brevik/lib.so");
  // The link is followed to decide that it is a regular file, but the path returned is the link's
  // own and not its target's.
  EXPECT_EQ(*file("link.so"), resources() + "/link.so");
}

TEST_F(BundleDir, TheVariableWinsUnchecked) {
  ::setenv("BREVIK_TEST_LIBRARY", "/does/not/exist.so", 1);
  EXPECT_EQ(*file("brevik/lib.so"), "/does/not/exist.so");
  // The same rule through the public entry point, which would otherwise search from the real test
  // program.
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
  // The cause must stay recognisable under the longer message, so callers can test for it without
  // comparing text.
  EXPECT_TRUE(missing.error().Is(bd::ErrNotExist));

  auto dir = file("adir");
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().Message(), "bundledata: file \"adir\" not found: BREVIK_TEST_LIBRARY is not set and " +
                                       resources() + "/adir in the bundle is not a regular file");

  // Names are judged after cleaning: a/../../b becomes ../b and leaves the folder, and the empty
  // name becomes a dot, the folder itself.
  for (const char* name : {"../escape.so", "/abs.so", "", "a/../../b"}) {
    lookups_ = 0;
    auto r = file(name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_NE(r.error().Message().find(" and the name is not a path below Contents/Resources"), std::string::npos)
        << r.error().Message();
    EXPECT_EQ(lookups_, 0) << "the module path is not looked at for " << name;
  }

  const Result<std::string> notBundled(std::string("/usr/lib/plain.so"));
  // Here the module is located but lies outside a bundle, so the message tells where the file
  // would have been expected.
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
  // The error from the callback is wrapped, not replaced, so its identity survives.
  EXPECT_TRUE(lost.error().Is(lookupFailed));

  // With a null variable name there is nothing to read from the environment, and the message has
  // to say so instead of printing a name.
  auto unnamed = bd::fileFor(nullptr, "x.so", [&]() -> const Result<std::string>& { return unknown; });
  // rfind with position 0 can only match at the start, so this is a prefix test; the rest of the
  // message is left open.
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

TEST(ResourcesOf, EachLayout) {
  using L = bd::Layout;
  // The resources folder depends on the layout: Contents/Resources for VST3, the bundle folder
  // holding the module for LV2, and the folder containing the file for CLAP. For /Brevik.clap that
  // is the root, which must come out as / and not as an empty string.
  const struct {
    L layout;
    const char* module;
    const char* resources;  // null: not of the layout's shape
  } cases[] = {
      {L::VST3, "/x/Foo.vst3/Contents/x86_64-linux/brevik.so", "/x/Foo.vst3/Contents/Resources"},
      {L::VST3, "/x/Foo.lv2/brevik.so", nullptr},
      {L::VST3, "/x/Foo.clap", nullptr},

      {L::LV2, "/x/Brevik.lv2/brevik.so", "/x/Brevik.lv2"},
      {L::LV2, "/x/brevik.LV2/b.so", "/x/brevik.LV2"},
      {L::LV2, "Brevik.lv2/b.so", "Brevik.lv2"},
      {L::LV2, "/Brevik.lv2/b.so", "/Brevik.lv2"},
      {L::LV2, "/x/.lv2/b.so", nullptr},            // the bundle name needs a stem
      {L::LV2, "/x/Brevik/b.so", nullptr},          // not a bundle
      {L::LV2, "/x/Brevik.lv2/lib/b.so", nullptr},  // not directly inside it
      {L::LV2, "/x/Brevik.lv2/", nullptr},          // no file
      {L::LV2, "/x/Brevik.lv2", nullptr},           // the bundle itself
      {L::LV2, "b.so", nullptr},                    // no folder
      {L::LV2, "/x/Foo.vst3/Contents/x86_64-linux/brevik.so", nullptr},

      {L::CLAP, "/x/Brevik.clap", "/x"},
      {L::CLAP, "/x/y/brevik.CLAP", "/x/y"},
      {L::CLAP, "x/Brevik.clap", "x"},
      {L::CLAP, "/Brevik.clap", "/"},
      {L::CLAP, "/x/.clap", nullptr},  // the file name needs a stem
      {L::CLAP, "/x/Brevik.so", nullptr},
      {L::CLAP, "/x/Brevik.clap/", nullptr},  // a folder, no file
      {L::CLAP, "/x/Brevik.clap.so", nullptr},
      {L::CLAP, "Brevik.clap", nullptr},  // no folder
      {L::CLAP, "/x/Foo.lv2/brevik.so", nullptr},
  };
  for (const auto& c : cases) {
    auto r = bd::resourcesOf(c.module, c.layout);
    if (c.resources) {
      ASSERT_TRUE(r.ok()) << c.module << ": " << r.error().Message();
      EXPECT_EQ(*r, c.resources) << c.module;
    } else {
      // The streamed text is evaluated only when the check fails, which is when r holds a value,
      // so reading it here is valid.
      EXPECT_FALSE(r.ok()) << c.module << " gave " << *r;
    }
  }
}

TEST(ResourcesOf, WrongShapesSayWhichLayoutWasExpected) {
  using L = bd::Layout;
  // These messages carry no bundledata prefix; fileFor adds that, along with the name and the
  // variable.
  const struct {
    L layout;
    const char* message;
  } cases[] = {
      {L::VST3, "module /usr/lib/plain.so is not inside a .vst3 bundle"},
      {L::LV2, "module /usr/lib/plain.so is not directly inside a .lv2 bundle"},
      {L::CLAP, "module /usr/lib/plain.so is not a .clap file"},
  };
  for (const auto& c : cases) {
    auto r = bd::resourcesOf("/usr/lib/plain.so", c.layout);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Message(), c.message);
  }
}

// One module of each format, each with the same resources in its own resources folder.
class EveryLayout : public testing::Test {
 protected:
  struct format {
    bd::Layout layout;
    std::string module, resources;
    const char* below;   // where names are taken from, in the messages
    const char* holder;  // what holds the resources, in the messages
    const char* misfit;  // what a module of the wrong shape is told
  };

  void SetUp() override {
    char tmpl[] = "/tmp/bundledata-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // The table is built here and not in an initializer because its paths contain the temporary
    // root.
    formats_ = {
        {bd::Layout::VST3, root_ + "/Foo.vst3/Contents/x86_64-linux/Foo.so", root_ + "/Foo.vst3/Contents/Resources",
         "Contents/Resources", "the bundle",
         "is not inside a .vst3 bundle, which would hold it at Contents/Resources/"},
        {bd::Layout::LV2, root_ + "/Foo.lv2/foo.so", root_ + "/Foo.lv2", "the .lv2 bundle", "the bundle",
         "is not directly inside a .lv2 bundle, which would hold it beside the module as "},
        {bd::Layout::CLAP, root_ + "/clap/Foo.clap", root_ + "/clap", "the .clap file's folder",
         "the .clap file's folder", "is not a .clap file, whose folder would hold it beside the file as "},
    };
    // mkdir creates one level at a time, so each parent must come before its children in this
    // list.
    for (const char* dir : {"/Foo.vst3", "/Foo.vst3/Contents", "/Foo.vst3/Contents/x86_64-linux",
                            "/Foo.vst3/Contents/Resources", "/Foo.lv2", "/clap"}) {
      ASSERT_EQ(::mkdir((root_ + dir).c_str(), 0755), 0) << dir;
    }
    for (const format& f : formats_) {
      std::ofstream(f.module) << "module";
      // For LV2 and CLAP the resources folder is the module's own folder, so these land beside the
      // module file.
      ASSERT_EQ(::mkdir((f.resources + "/brevik").c_str(), 0755), 0);
      ASSERT_EQ(::mkdir((f.resources + "/adir").c_str(), 0755), 0);
      std::ofstream(f.resources + "/brevik/lib.so") << "x";
    }
    ::unsetenv("BREVIK_TEST_LIBRARY");
  }
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }

  // The layout is passed explicitly, so the result does not depend on the one installed for the
  // process. A non-null module replaces the format's own path.
  Result<std::string> file(const format& f, const char* name, const std::string* module = nullptr) {
    const Result<std::string> m(module ? *module : f.module);
    return bd::fileFor(
        "BREVIK_TEST_LIBRARY", name, [&]() -> const Result<std::string>& { return m; }, f.layout);
  }

  std::string root_;
  std::vector<format> formats_;
};

TEST_F(EveryLayout, FindsTheResourcesInItsOwnFolder) {
  for (const format& f : formats_) {
    EXPECT_EQ(*file(f, "brevik/lib.so"), f.resources + "/brevik/lib.so") << f.module;
    EXPECT_EQ(*file(f, "brevik/x/../lib.so"), f.resources + "/brevik/lib.so") << f.module;
  }
}

// Each expected message is put together from the holder, below and misfit texts of the format, so
// a wording change in the lookup needs the matching entry in SetUp.
TEST_F(EveryLayout, FailureMessagesNameTheLayout) {
  const std::string m = "bundledata: file \"brevik/missing.so\" not found: BREVIK_TEST_LIBRARY is not set";
  for (const format& f : formats_) {
    SCOPED_TRACE(f.module);
    auto missing = file(f, "brevik/missing.so");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().Message(),
              m + " and " + f.holder + " does not hold " + f.resources + "/brevik/missing.so: file does not exist");
    EXPECT_TRUE(missing.error().Is(bd::ErrNotExist));

    auto dir = file(f, "adir");
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error().Message(), "bundledata: file \"adir\" not found: BREVIK_TEST_LIBRARY is not set and " +
                                         f.resources + "/adir in " + f.holder + " is not a regular file");

    auto escape = file(f, "../escape.so");
    ASSERT_FALSE(escape.ok());
    EXPECT_EQ(escape.error().Message(),
              "bundledata: file \"../escape.so\" not found: BREVIK_TEST_LIBRARY is not "
              "set and the name is not a path below " +
                  std::string(f.below));

    // Each layout refuses the other layouts' modules.
    for (const format& other : formats_) {
      if (other.layout == f.layout) continue;
      // The other module exists and has brevik/lib.so among its own resources, so only the shape
      // of its path can cause the refusal.
      auto wrong = file(f, "brevik/lib.so", &other.module);
      ASSERT_FALSE(wrong.ok()) << other.module;
      EXPECT_EQ(wrong.error().Message(),
                "bundledata: file \"brevik/lib.so\" not found: BREVIK_TEST_LIBRARY is not "
                "set and the module " +
                    other.module + " " + f.misfit + "brevik/lib.so: file does not exist");
      EXPECT_TRUE(wrong.error().Is(bd::ErrNotExist));
    }
  }
}

TEST(File, FollowsTheInstalledLayout) {
  ::unsetenv("BREVIK_TEST_LIBRARY");
  // This relies on earlier tests leaving the layout at its initial value, which is why the test
  // ends by installing VST3 again.
  EXPECT_EQ(bd::GetLayout(), bd::Layout::VST3) << "until a format adapter installs another";
  const struct {
    bd::Layout layout;
    const char* misfit;
  } cases[] = {
      {bd::Layout::LV2, "is not directly inside a .lv2 bundle"},
      {bd::Layout::CLAP, "is not a .clap file"},
      {bd::Layout::VST3, "is not inside a .vst3 bundle"},
  };
  // The same name is asked for in each round. An answer kept from the previous layout would show
  // the wrong text and fail.
  for (const auto& c : cases) {
    bd::SetLayout(c.layout);
    EXPECT_EQ(bd::GetLayout(), c.layout);
    auto r = bd::File("BREVIK_TEST_LIBRARY", "brevik/libnorvel-pitch.so");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().Message().find(c.misfit), std::string::npos) << r.error().Message();
  }
  ::setenv("BREVIK_TEST_LIBRARY", "/does/not/exist.so", 1);
  bd::SetLayout(bd::Layout::CLAP);
  EXPECT_EQ(*bd::File("BREVIK_TEST_LIBRARY", "anything"), "/does/not/exist.so") << "the variable wins in every layout";
  // Without this, a later File call in the same process would still use the CLAP layout, and the
  // test that expects the .vst3 message could fail when tests are repeated or shuffled.
  bd::SetLayout(bd::Layout::VST3);
  ::unsetenv("BREVIK_TEST_LIBRARY");
}

}  // namespace
