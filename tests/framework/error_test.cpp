/*
 * Tests error values, results and the text formats built beside them. An error is matched by
 * identity and not by text: wrapping and joining keep each cause findable through Is, while
 * Message returns only the composed text. A Result holds a value or an error and is never left
 * with neither. The format tests pin the exact text of numbers and quoted strings.
 */
#include "framework/error/error.h"
#include "framework/error/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace norvel {
namespace {

// Is compares the addresses of these constants, so each must stay one object with static storage.
inline constexpr ErrorValue ErrAlpha{"alpha failed"};
inline constexpr ErrorValue ErrBeta{"beta failed"};
// Same text, different identity.
inline constexpr ErrorValue ErrAlphaTwin{"alpha failed"};

TEST(Error, NoErrorIsFalseAndEmpty) {
  Error e;
  EXPECT_FALSE(e);
  EXPECT_EQ(e.Message(), "");
  EXPECT_FALSE(e.Is(ErrAlpha));
  // Unwrapping no error gives no error again, so a chain can be walked to its end without a
  // special case.
  EXPECT_FALSE(e.Unwrap());
}

TEST(Error, FixedValueIdentityIsTheAddressNotTheText) {
  Error e = ErrAlpha;
  EXPECT_TRUE(e);
  EXPECT_EQ(e.Message(), "alpha failed");
  EXPECT_TRUE(e.Is(ErrAlpha));
  EXPECT_FALSE(e.Is(ErrAlphaTwin));
  EXPECT_FALSE(e.Is(ErrBeta));
}

TEST(Error, WrapKeepsTheCauseIdentifiableThroughSeveralLayers) {
  // Wrap takes the message as it is and adds nothing from the cause, so the caller puts the
  // cause's text in.
  Error inner = Error::Wrap(std::string(ErrAlpha.message) + ": 7", ErrAlpha);
  Error outer = Error::Wrap("load: " + inner.Message(), inner);
  EXPECT_EQ(outer.Message(), "load: alpha failed: 7");
  EXPECT_TRUE(outer.Is(ErrAlpha));
  EXPECT_FALSE(outer.Is(ErrBeta));
  EXPECT_TRUE(outer.Is(inner));
  EXPECT_EQ(outer.Unwrap().Message(), "alpha failed: 7");
  // Three layers: the outer wrap, the inner wrap, then the fixed value.
  EXPECT_EQ(outer.Unwrap().Unwrap().Message(), "alpha failed");
  // The search goes from wrapper to cause, never back up.
  EXPECT_FALSE(inner.Is(outer));
}

TEST(Error, NewErrorsHaveTheirOwnIdentity) {
  Error a = Error::New("x");
  Error b = Error::New("x");
  // A copy keeps the identity of its source, while a second New with the same text is another
  // error.
  Error copy = a;
  EXPECT_TRUE(a.Is(copy));
  EXPECT_FALSE(a.Is(b));
  EXPECT_FALSE(a.Is(ErrAlpha));
  EXPECT_FALSE(a.Unwrap());
}

TEST(Error, JoinListsMembersLineByLineAndMatchesEach) {
  Error wrapped = Error::Wrap("ctx: beta failed", ErrBeta);
  // The empty error in the middle is dropped, which leaves two members and two lines.
  Error joined = Error::Join({ErrAlpha, Error(), wrapped});
  EXPECT_EQ(joined.Message(), "alpha failed\nctx: beta failed");
  EXPECT_TRUE(joined.Is(ErrAlpha));
  EXPECT_TRUE(joined.Is(ErrBeta));
  EXPECT_TRUE(joined.Is(wrapped));
  EXPECT_EQ(joined.Members().size(), 2u);
  // A joined error has no single cause to unwrap to; its parts are reached through Members, and Is
  // searches them even beneath a further wrap.
  EXPECT_FALSE(joined.Unwrap());

  Error outer = Error::Wrap("builder errors: " + joined.Message(), joined);
  EXPECT_TRUE(outer.Is(ErrBeta));

  EXPECT_FALSE(Error::Join({}));
  EXPECT_FALSE(Error::Join({Error(), Error()}));
}

// Both returns convert to a Result: half(8) holds 4, half(3) an error that wraps ErrAlpha.
Result<int> half(int v) {
  if (v % 2 != 0) return Error::Wrap("odd " + std::to_string(v) + ": alpha failed", ErrAlpha);
  return v / 2;
}

TEST(Result, HoldsAValueOrAnError) {
  auto good = half(8);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 4);
  EXPECT_FALSE(good.error());

  auto bad = half(3);
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().Is(ErrAlpha));
  EXPECT_EQ(bad.error().Message(), "odd 3: alpha failed");
  EXPECT_THROW(bad.value(), BadResultAccess);
}

TEST(Result, MoveOnlyValuesAndConversions) {
  struct Base {
    virtual ~Base() = default;
    virtual int f() const { return 1; }
  };
  struct Derived : Base {
    int f() const override { return 2; }
  };
  Result<std::unique_ptr<Base>> r = std::make_unique<Derived>();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r)->f(), 2);
  // The pointer cannot be copied, so value() has to be called on an rvalue to move it out.
  std::unique_ptr<Base> taken = std::move(r).value();
  EXPECT_EQ(taken->f(), 2);

  Result<std::string> s = "text";
  EXPECT_EQ(s->size(), 4u);
  Result<std::string> e = ErrBeta;
  EXPECT_TRUE(e.error().Is(ErrBeta));
  EXPECT_EQ(e.value_or("fallback"), "fallback");
}

TEST(Result, NeverEmptyWhenBuiltFromNoError) {
  // An empty error gives the result neither a value nor a cause, so ErrMissingResult takes its
  // place and callers can rely on error() being set.
  Result<int> r = Error();
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.error().Is(ErrMissingResult));
}

TEST(Result, VoidIsAnError) {
  Result<void> ok;
  EXPECT_TRUE(ok.ok());
  Result<void> bad = ErrAlpha;
  EXPECT_FALSE(bad.ok());
  const Error& e = bad;
  EXPECT_TRUE(e.Is(ErrAlpha));
}

TEST(Format, FloatShortestGeneralForm) {
  struct Case {
    double v;
    const char* want;
  };
  // The fewest digits that read back as the same double. The exponent form starts at 1e6 upwards
  // and below 0.0001 downwards, with at least two exponent digits: 999999 stays plain, 1000000
  // becomes 1e+06.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {100.0, "100"},
      {123456.0, "123456"},
      {999999.0, "999999"},
      {1e6, "1e+06"},
      {1234567.0, "1.234567e+06"},
      {192000.0, "192000"},
      {48000.0, "48000"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {1e100, "1e+100"},
      {1e-300, "1e-300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {20000.0, "20000"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::nan(""), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatFloat(c.v), c.want) << c.want;
    EXPECT_EQ(FormatG(c.v), c.want) << c.want;
  }
}

TEST(Format, FloatRoundTrips) {
  const double values[] = {0.1, 2.0 / 3.0, 1e-7, 123.456e10, 6.02214076e23, 1e21, 12345.678};
  for (double v : values) EXPECT_EQ(std::stod(FormatFloat(v)), v) << FormatFloat(v);
}

TEST(Format, QuoteEscapes) {
  struct Case {
    std::string in;
    const char* want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"Mix A", R"("Mix A")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\""},
      {"\xff", R"("\xff")"},
      {"a\xc3", R"("a\xc3")"},
      {"\xc0\xaf", R"("\xc0\xaf")"},          // overlong
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // surrogate
      {"\xc2\x85", R"("\u0085")"},            // C1 control
      {"\xc2\xa0", R"("\u00a0")"},            // no-break space
      {"\xe2\x80\x8b", R"("\u200b")"},        // zero-width space
      {"\xef\xbb\xbf", R"("\ufeff")"},
      {"\xf3\xb0\x80\x80", R"("\U000f0000")"},  // private use plane
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.want;
}

}  // namespace
}  // namespace norvel

namespace {

// The display conversions are printf's in the C locale, whatever locale the host has chosen.
TEST(Format, FixedAndGeneralAreTheCLocaleConversions) {
  // 2.5 and 3.5 are exact ties: with no decimals printf rounds them to the even neighbour, 2 and
  // 4.
  const double values[] = {0, -0.0, 12.5, -12.345, 632.159, 20000, 0.00012345, 1e21, 2.5, 3.5, 1e-7};
  for (double v : values) {
    for (int decimals : {0, 2}) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
      EXPECT_EQ(norvel::FormatFixed(v, decimals), buf) << v;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    EXPECT_EQ(norvel::FormatGeneral(v, 4), buf) << v;
  }
  // With four significant digits an exponent of 4 is already too large for the plain form; 632.159
  // has exponent 2 and is only rounded.
  EXPECT_EQ(norvel::FormatGeneral(20000, 4), "2e+04");
  EXPECT_EQ(norvel::FormatGeneral(632.159, 4), "632.2");
}

}  // namespace
