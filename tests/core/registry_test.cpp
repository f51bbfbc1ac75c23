/*
 * Checks how plugin classes get their identifiers and how they are listed for the host. A class
 * identifier is the MD5 of the plugin's ID text with a few bits fixed. RegisterClasses takes the
 * whole list of plugins or refuses it, and the Core functions then answer by index from that list,
 * copying texts into fixed-size fields. The class list and the factory information belong to the
 * process and carry over between tests, so each test sets what it reads.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "formats/vst3/entry.h"
#include "instance/md5.h"
#include "instance/registry.h"

namespace {

using norvel::Error;
using norvel::plugin::Info;

std::string hex(const std::array<std::uint8_t, 16>& d) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : d) {
    // High four bits first, so 0xb6 becomes "b6", the usual way to write a digest.
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(MD5, ReferenceVectors) {
  const struct {
    std::string in;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {[] {
         // Eight times ten digits make 80 bytes, more than one 64-byte block of MD5.
         std::string s;
         for (int i = 0; i < 8; ++i) s += "1234567890";
         return s;
       }(),
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(norvel::MD5(c.in)), c.digest) << c.in;
  }
}

TEST(MD5, PaddingBoundaries) {
  // 55 bytes still fit one block with the padding; from 56 on it spills into a second one.
  EXPECT_EQ(hex(norvel::MD5(std::string(55, 'a'))), "ef1772b6dff9a122358552954ad0df65");
  // Padding needs one marker byte and eight length bytes: 55 + 9 is exactly 64, while 56 + 9 is
  // 65.
  EXPECT_EQ(hex(norvel::MD5(std::string(56, 'a'))), "3b0c8ac703f828b04c6c197006d17218");
  EXPECT_EQ(hex(norvel::MD5(std::string(63, 'a'))), "b06521f39153d618550606be297466d5");
  // The text fills its block completely, so the second block holds nothing but padding.
  EXPECT_EQ(hex(norvel::MD5(std::string(64, 'a'))), "014842d480b571495a4a0363793f7367");
}

// Byte 6 keeps its low four bits and gets 4 above them. Byte 8 keeps its low six bits and gets
// binary 10 above them. That is the layout of a version 4 UUID.
TEST(ClassID, MD5WithVersionAndVariantBits) {
  // MD5("a") = 0cc175b9c0f1b6a831c399e269772661; byte 6 0xb6 -> 0x46, byte 8 0x31 -> 0xb1.
  EXPECT_EQ(hex(Info{"a", "", "", "", ""}.UID()), "0cc175b9c0f146a8b1c399e269772661");
  for (const char* id : {"a", "org.kovproject.brevik", "x.y.z", "\xc3\xa9"}) {
    const auto uid = Info{id, "", "", "", ""}.UID();
    EXPECT_EQ(uid[6] >> 4, 4) << id;
    // The top two bits are binary 10, which is 2.
    EXPECT_EQ(uid[8] >> 6, 2) << id;
  }
}

TEST(CopyStringToTChar, CutsOnCharacterBoundariesAndZeroFills) {
  char field[64];
  // The nonzero fill shows which bytes the copy has really written.
  std::memset(field, 'Z', sizeof field);
  norvel::copyStringToTChar(field, sizeof field, std::string(70, 'v'));
  EXPECT_EQ(std::string(field), std::string(63, 'v'));
  EXPECT_EQ(field[63], 0);

  // The 64th byte is the second byte of "é": the whole character goes.
  const std::string split = std::string(62, 'v') + "\xc3\xa9" + "tail";
  std::memset(field, 'Z', sizeof field);
  norvel::copyStringToTChar(field, sizeof field, split);
  EXPECT_EQ(std::string(field), std::string(62, 'v'));
  EXPECT_EQ(field[62], 0);
  EXPECT_EQ(field[63], 0);

  // A three-byte character straddling the cut, and text that fits, zero-filled behind it.
  std::memset(field, 'Z', sizeof field);
  // A field of 8 leaves 7 bytes for text. "abcde" takes 5 and the euro sign 3, together 8, so the
  // sign is dropped whole.
  norvel::copyStringToTChar(field, 8, "abcde\xe2\x82\xac!");
  EXPECT_EQ(std::string(field), "abcde");
  EXPECT_EQ(field[7], 0);
  EXPECT_EQ(field[8], 'Z');  // nothing written past the field
  std::memset(field, 'Z', sizeof field);
  norvel::copyStringToTChar(field, 32, "Audio Module Class");
  EXPECT_EQ(std::string(field), "Audio Module Class");
  // The text is 18 bytes long, so everything from 18 to the end of the 32-byte field has to be
  // zero, not just the terminator.
  for (int i = 18; i < 32; ++i) EXPECT_EQ(field[i], 0) << i;
}

// ID and name are chosen by the test; version "1", vendor "v" and category "Fx" are fixed and turn
// up again in the class records.
class TestPlugin : public norvel::plugin::Plugin {
 public:
  TestPlugin(std::string id, std::string name) : id_(std::move(id)), name_(std::move(name)) {}
  Info GetInfo() const override { return Info{id_, name_, "1", "v", "Fx"}; }
  // Classes register successfully with this, so registration does not depend on a processor being
  // made.
  std::unique_ptr<norvel::Processor> CreateProcessor() const override { return nullptr; }

 private:
  std::string id_, name_;
};

std::shared_ptr<const norvel::plugin::Plugin> make(const char* id, const char* name) {
  return std::make_shared<TestPlugin>(id, name);
}

TEST(RegisterClasses, ErrorsLeaveTheEarlierListInForce) {
  ASSERT_FALSE(norvel::RegisterClasses({make("t.one", "One"), make("t.two", "Two")}));
  // The address is kept, so the comparison after each failure proves that the list object itself
  // was not replaced.
  const auto* before = norvel::RegisteredClasses();
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(before->size(), 2u);

  const struct {
    std::vector<std::shared_ptr<const norvel::plugin::Plugin>> plugins;
    const char* message;
  } cases[] = {
      {{}, "register classes: at least one plugin is required"},
      {{make("t.a", "A"), nullptr}, "register class 1: plugin is nil"},
      {{make("", "A")}, "register class 0: plugin ID cannot be empty"},
      {{make("t.a", "A"), make("t.a", "B")}, "register class 1: duplicate class ID for \"t.a\""},
      {{make("t.a", "A"), make("t.b", "B"), make("t.\"a", "C"), make("t.\"a", "D")},
       "register class 3: duplicate class ID for \"t.\\\"a\""},
  };
  // One bad entry refuses the whole batch, and the message gives its position counted from 0.
  // Quotes inside an ID are escaped in the text.
  for (const auto& c : cases) {
    const Error err = norvel::RegisterClasses(c.plugins);
    ASSERT_TRUE(err) << c.message;
    EXPECT_EQ(err.Message(), c.message);
    EXPECT_EQ(norvel::RegisteredClasses(), before);
  }
  // The position put in front of the message does not hide the cause: Is still finds ErrEmptyID.
  EXPECT_TRUE(norvel::RegisterClasses({make("", "A")}).Is(norvel::plugin::ErrEmptyID));
}

TEST(RegisterClasses, ClassQueriesThroughTheEntryPoints) {
  ASSERT_FALSE(norvel::RegisterClasses({make("a", "First"), make("t.second", "Second")}));
  EXPECT_EQ(CoreCountClasses(), 2);

  std::int8_t cid[16];
  std::int32_t cardinality = 0;
  char category[32], name[64];
  std::memset(name, 'Z', sizeof name);
  ASSERT_EQ(CoreGetClassInfo(0, cid, &cardinality, category, name), vst3::kResultOk);
  // The identifier is handed out as the 16 raw bytes of UID, in the same order.
  EXPECT_EQ(hex(Info{"a", "", "", "", ""}.UID()), hex(*reinterpret_cast<const std::array<std::uint8_t, 16>*>(cid)));
  // The VST 3 value for a class that may be created any number of times.
  EXPECT_EQ(cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(category, "Audio Module Class");
  EXPECT_STREQ(name, "First");
  EXPECT_EQ(name[63], 0);

  // Null buffers are skipped; bad indices write nothing.
  EXPECT_EQ(CoreGetClassInfo(1, cid, nullptr, nullptr, nullptr), vst3::kResultOk);
  // With two classes 0 and 1 are valid, so -1 and 2 are the nearest misses on either side.
  for (int index : {-1, 2, 1000}) {
    std::memset(name, 'Z', sizeof name);
    cardinality = 5;
    EXPECT_EQ(CoreGetClassInfo(index, cid, &cardinality, category, name), vst3::kResultFalse) << index;
    EXPECT_EQ(cardinality, 5);
    EXPECT_EQ(name[0], 'Z');
  }
  // The later records: the class's own vendor and version, its category as the sub-categories,
  // texts cut to their fields, in UTF-8 and in UTF-16 (one unit for "é", where UTF-8 takes two).
  const std::string longName = "\xC3\xA9" + std::string(70, 'n');
  ASSERT_FALSE(norvel::RegisterClasses({make("t.wide", longName.c_str())}));
  vst3::PClassInfo2 narrow{};
  ASSERT_EQ(CoreGetClassInfo2(0, &narrow), vst3::kResultOk);
  // 63 bytes of text: two for the first character and 61 letters.
  EXPECT_EQ(std::string(narrow.name), longName.substr(0, 63));
  EXPECT_STREQ(narrow.vendor, "v");
  EXPECT_STREQ(narrow.version, "1");
  EXPECT_STREQ(narrow.subCategories, "Fx");
  EXPECT_STREQ(narrow.sdkVersion, "VST 3.7.14");
  EXPECT_EQ(narrow.classFlags, 0u);
  vst3::PClassInfoW wide{};
  ASSERT_EQ(CoreGetClassInfoUnicode(0, &wide), vst3::kResultOk);
  // 63 units of text: one for the first character and 62 letters, one letter more than in UTF-8.
  EXPECT_EQ(std::u16string(wide.name), u"\u00E9" + std::u16string(62, u'n'));
  EXPECT_EQ(std::u16string(wide.vendor), u"v");
  EXPECT_EQ(std::u16string(wide.sdkVersion), u"VST 3.7.14");
  EXPECT_STREQ(wide.subCategories, "Fx");
  EXPECT_EQ(CoreGetClassInfo2(1, &narrow), vst3::kResultFalse);
  EXPECT_EQ(CoreGetClassInfoUnicode(-1, &wide), vst3::kResultFalse);
  EXPECT_EQ(CoreGetClassInfo2(0, nullptr), vst3::kResultFalse);

  // No class creates a processor here, and an unknown identifier finds nothing.
  std::int8_t unknown[16] = {1, 2, 3};
  EXPECT_EQ(CoreCreateInstance(unknown), nullptr);
  EXPECT_EQ(CoreCreateInstance(nullptr), nullptr);
}

TEST(FactoryInfo, AllEmptyKeepsTheCurrentOne) {
  norvel::SetFactoryInfo({"Vendor A", "https://a.invalid/", "a@a.invalid"});
  norvel::SetFactoryInfo({"", "", ""});
  EXPECT_EQ(norvel::GetFactoryInfo().Vendor, "Vendor A");
  norvel::SetFactoryInfo({"Vendor B", "", ""});
  // One filled field is enough to replace the whole record. The earlier URL is gone, not merged
  // in.
  const auto info = norvel::GetFactoryInfo();
  EXPECT_EQ(info.Vendor, "Vendor B");
  EXPECT_EQ(info.URL, "");

  char vendor[64], url[256], email[128];
  std::int32_t flags = 0;
  std::memset(url, 'Z', sizeof url);
  CoreGetFactoryInfo(vendor, url, email, &flags);
  EXPECT_STREQ(vendor, "Vendor B");
  EXPECT_EQ(url[0], 0);
  // The last byte of the field was 'Z' before, so the copy clears the field to its end even for an
  // empty text.
  EXPECT_EQ(url[255], 0);
  EXPECT_EQ(flags, 16);
  CoreGetFactoryInfo(nullptr, nullptr, nullptr, nullptr);  // nothing to write, no crash
}

TEST(Product, RegistrationErrorsNameTheProduct) {
  norvel::Product product{"Gadget", {"", "", ""}, {make("g.x", "X"), make("g.x", "Y")}};
  // The product's name goes in front of the message that RegisterClasses would give.
  const Error err = norvel::Register(product);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "Gadget: register class 1: duplicate class ID for \"g.x\"");

  // An empty class list does nothing at all, not even the factory information.
  norvel::SetFactoryInfo({"Keep", "", ""});
  // The empty product counts as success, and its vendor "Other" is ignored.
  EXPECT_FALSE(norvel::Register(norvel::Product{"Empty", {"Other", "", ""}, {}}));
  EXPECT_EQ(norvel::GetFactoryInfo().Vendor, "Keep");
}

}  // namespace
