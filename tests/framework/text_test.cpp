/*
 * Checks the text conversions with tables and single calls: UTF-8 to UTF-16 and back, the
 * decoder's length result and ASCII case folding. Valid text must survive both directions, while
 * malformed input turns into U+FFFD and is therefore checked one way only.
 */
#include "framework/text/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace norvel::text;

TEST(Text, UTF8ToUTF16AndBack) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  // A code point above U+FFFF takes two UTF-16 units: U+1F3B9 less 0x10000 is 0xF3B9, whose top
  // bits 0x3C give D83C and whose low ten bits 0x3B9 give DFB9.
  const Case cases[] = {
      {"ascii", "Mix A", u"Mix A"},
      {"two and three bytes", "h\xC3\xA9 \xE2\x82\xAC", u"h\u00E9 \u20AC"},
      {"outside the BMP is a surrogate pair", "\xF0\x9F\x8E\xB9!", u"\xD83C\xDFB9!"},
      {"highest scalar value", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
      {"empty", "", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UTF8ToUTF16(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(UTF16ToUTF8(c.utf16), c.utf8) << c.name;
  }
}

TEST(Text, MalformedInputBecomesReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  // Lone surrogates, either half, anywhere; a reversed pair is two lone halves.
  EXPECT_EQ(UTF16ToUTF8(u"a\xD800"
                        u"b"),
            "a" + r + "b");
  // The literal is split because b is a hex digit and would otherwise join the escape.
  EXPECT_EQ(UTF16ToUTF8(u"\xDE00"
                        u"b"),
            r + "b");
  EXPECT_EQ(UTF16ToUTF8(u"a\xD83D"), "a" + r);
  EXPECT_EQ(UTF16ToUTF8(u"\xDE00\xD83D"), r + r);
  // One replacement per byte that does not start a valid sequence.
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string utf16;
  };
  // Decoded naively, C0 AF would give U+002F, ED A0 80 would give U+D800 and F4 90 80 80 would
  // give U+110000.
  const Case cases[] = {
      {"stray continuation",
       "a\x80"
       "b",
       u"a\uFFFD"
       u"b"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short", "\xE2\x82", u"\uFFFD\uFFFD"},
      {"not a lead byte", "\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(UTF8ToUTF16(c.bytes), c.utf16) << c.name;
}

TEST(Text, DecodeReportsLengthOrZero) {
  char32_t cp = 0;
  EXPECT_EQ(DecodeUTF8("\xF0\x9F\x8E\xB9", 0, cp), 4u);
  EXPECT_EQ(cp, U'\U0001F3B9');
  // The second argument is a byte offset; the length counts from there, so the skipped x is not
  // included.
  EXPECT_EQ(DecodeUTF8("x\xC3\xA9", 1, cp), 2u);
  EXPECT_EQ(cp, U'\u00E9');
  EXPECT_EQ(DecodeUTF8("\xC3", 0, cp), 0u);
  EXPECT_EQ(DecodeUTF8("\xED\xBF\xBF", 0, cp), 0u);
}

TEST(Text, ASCIICaseFolding) {
  EXPECT_EQ(LowerASCII("Quellon (2009) \xC3\x89Z"), "quellon (2009) \xC3\x89z");  // É stays
  EXPECT_TRUE(EqualFoldASCII("Contents", "CONTENTS"));
  EXPECT_TRUE(EqualFoldASCII(".VST3", ".vst3"));
  EXPECT_FALSE(EqualFoldASCII("\xC3\x89", "\xC3\xA9"));  // no folding beyond ASCII
  // 0x5B and 0x7B differ only in bit 0x20, so folding by that bit alone would wrongly match them.
  EXPECT_FALSE(EqualFoldASCII("[", "{"));                // 32 apart, but not letters
  EXPECT_FALSE(EqualFoldASCII("ab", "abc"));
}

}  // namespace
