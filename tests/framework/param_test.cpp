/*
 * Tests parameters from the builder to the registry. The builder collects the errors of its
 * setters and then validates; the finished parameter holds one normalized value in 0..1 and maps
 * it to plain units linearly, along a logarithmic curve or in steps. Text uses the same mapping:
 * formatting takes a normalized value and parsing returns one. Choices, switches, units and
 * applied ranges build on that. The registry finds parameters by ID or position, and their values
 * may be read while another thread writes them.
 */
#include "framework/param/param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace norvel::param {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// For builders that are expected to be valid. A failure is recorded without stopping the test, as
// TryBuild returns a parameter along with its errors.
std::shared_ptr<Parameter> mustBuild(Builder b) {
  auto [p, err] = b.TryBuild();
  EXPECT_FALSE(err) << err.Message();
  return p;
}

// What a bare New gives: the short name repeats the name, the range is 0..1, and a step count of 0
// means continuous.
TEST(Parameter, BuilderDefaults) {
  auto p = mustBuild(New(7, "Gain"));
  EXPECT_EQ(p->ID, 7u);
  EXPECT_EQ(p->Name, "Gain");
  EXPECT_EQ(p->ShortName, "Gain");
  EXPECT_EQ(p->Min, 0);
  EXPECT_EQ(p->Max, 1);
  EXPECT_EQ(p->Flags, kCanAutomate);
  EXPECT_EQ(p->StepCount, 0);
  EXPECT_EQ(p->UnitID, 0);
  EXPECT_EQ(p->DefaultValue, 0);
  EXPECT_EQ(p->GetNormalized(), 0);
}

TEST(Parameter, DefaultIsNormalizedAndBecomesTheValue) {
  // The default is given in plain units and stored normalized: 50 in 0..200 is 0.25. AddFlags adds
  // to the flags already there and does not replace them.
  auto p = mustBuild(New(1, "Delay").Range(0, 200).Default(50).Unit("ms").AddFlags(kIsList));
  EXPECT_DOUBLE_EQ(p->DefaultValue, 0.25);
  EXPECT_DOUBLE_EQ(p->GetNormalized(), 0.25);
  EXPECT_DOUBLE_EQ(p->GetPlain(), 50);
  EXPECT_EQ(p->Unit, "ms");
  EXPECT_EQ(p->Flags, kCanAutomate | kIsList);
}

TEST(Parameter, LogarithmicMapping) {
  auto p = mustBuild(New(2, "Cutoff").Range(20, 20000).Logarithmic(1000).Default(1000));
  EXPECT_EQ(p->Normalize(20), 0);
  EXPECT_EQ(p->Normalize(20000), 1);
  // The figures fit ln(1 + k * t) / ln(1 + k) with k = 1000 and t the linear position: for 1000, t
  // = 980 / 19980 = 0.04905, which gives 0.566383. Going back from 0.5 gives 632.159.
  EXPECT_NEAR(p->Normalize(1000), 0.566383, 1e-6);
  EXPECT_NEAR(p->Denormalize(0.5), 632.159, 1e-3);
  EXPECT_DOUBLE_EQ(p->Denormalize(p->Normalize(1000)), 1000);
  EXPECT_EQ(p->Denormalize(0), 20);
  EXPECT_EQ(p->Denormalize(1), 20000);
  // Finite input outside the range lands on the nearer end, and NaN on the minimum, in both
  // directions.
  EXPECT_EQ(p->Denormalize(-3), 20);
  EXPECT_EQ(p->Denormalize(kNaN), 20);
  EXPECT_EQ(p->Normalize(5), 0);
  EXPECT_EQ(p->Normalize(1e9), 1);
  EXPECT_EQ(p->Normalize(kNaN), 0);
  EXPECT_NEAR(p->DefaultValue, 0.566383, 1e-6);
  // Round trip over the whole curve, never above Max.
  for (int i = 0; i <= 1000; ++i) {
    double n = i / 1000.0;
    double plain = p->Denormalize(n);
    EXPECT_LE(plain, 20000);
    EXPECT_GE(plain, 20);
    EXPECT_NEAR(p->Normalize(plain), n, 1e-12);
  }
}

TEST(Parameter, TinyCurveFactorIsLinear) {
  // 1 + 2^-60 rounds to 1 in double precision, so a plain logarithm would divide zero by zero. So
  // small a factor must come out as a straight line.
  auto p = mustBuild(New(2, "X").Range(0, 10).Logarithmic(0x1p-60));
  EXPECT_DOUBLE_EQ(p->Normalize(2.5), 0.25);
  EXPECT_DOUBLE_EQ(p->Denormalize(0.25), 2.5);
}

TEST(Parameter, SteppedMapping) {
  auto p = mustBuild(New(3, "Switch").Steps(1));
  // The position is multiplied by the step count and rounded: 0.49 gives step 0, 0.5 gives step 1.
  EXPECT_EQ(p->Denormalize(0.49), 0);
  EXPECT_EQ(p->Denormalize(0.5), 1);
  EXPECT_DOUBLE_EQ(p->Normalize(0.3), 0.3);  // no snapping on the way in

  // Four steps over 2..6 are one unit each: 0.125 * 4 = 0.5 rounds to step 1, plain 3, while 0.1 *
  // 4 = 0.4 stays at 2.
  auto q = mustBuild(New(4, "Mode").Range(2, 6).Steps(4));
  EXPECT_EQ(q->Denormalize(0.125), 3);  // 0.5 steps rounds away from zero
  EXPECT_EQ(q->Denormalize(0.1), 2);
  EXPECT_DOUBLE_EQ(q->Normalize(5), 0.75);
  EXPECT_EQ(q->Normalize(-10), 0);
  EXPECT_EQ(q->Normalize(99), 1);
}

TEST(Parameter, ContinuousLinearAndEmptyRange) {
  // The span is 4, so plain 0 lies a quarter of the way up and 0.75 is -1 + 3 = 2.
  auto p = mustBuild(New(5, "Mix").Range(-1, 3));
  EXPECT_DOUBLE_EQ(p->Normalize(0), 0.25);
  EXPECT_DOUBLE_EQ(p->Denormalize(0.75), 2);
  // A parameter that failed validation still answers without NaN.
  auto [bad, err] = New(6, "Bad").Range(1, 1).TryBuild();
  EXPECT_TRUE(err);
  // The span is zero here, and dividing by it has to be avoided: both inputs give 0.
  EXPECT_EQ(bad->Normalize(1), 0);
  EXPECT_EQ(bad->Normalize(5), 0);
}

// Two rules side by side: a finite value outside the range is clamped, while NaN and the
// infinities leave the stored value as it was. Plain 500 therefore sets the maximum, but plain
// infinity does nothing.
TEST(Parameter, SettersClampAndIgnoreNonFinite) {
  auto p = mustBuild(New(1, "Level").Range(0, 100));
  p->SetNormalized(1.7);
  EXPECT_EQ(p->GetNormalized(), 1);
  p->SetNormalized(0.4);
  p->SetNormalized(kNaN);
  EXPECT_EQ(p->GetNormalized(), 0.4);
  p->SetNormalized(kInf);
  p->SetNormalized(-kInf);
  EXPECT_EQ(p->GetNormalized(), 0.4);
  p->SetNormalized(-0.5);
  EXPECT_EQ(p->GetNormalized(), 0);
  p->SetPlain(25);
  EXPECT_DOUBLE_EQ(p->GetNormalized(), 0.25);
  p->SetPlain(kNaN);
  p->SetPlain(kInf);
  EXPECT_DOUBLE_EQ(p->GetNormalized(), 0.25);
  p->SetPlain(500);
  EXPECT_EQ(p->GetNormalized(), 1);
}

TEST(Parameter, ApplyChangeKeepsAValueSentAgain) {
  auto p = mustBuild(New(1, "Level").Range(0, 100));
  p->SetNormalized(0.1);  // not a single-precision value
  // The next single-precision number above 0.1, the smallest step a float can make, must still
  // count as a change.
  const double up = std::nextafter(static_cast<float>(0.1), 1.0f);
  // The rows run in order on one parameter, so each starts from the value the row before left. 0.1
  // sent as a float equals the stored value at that precision: nothing changes, and the finer
  // double is kept. 7 clamps to 1, which is already stored, so it is no change either.
  const struct {
    double sent;
    bool changes;
    double after;
  } steps[] = {
      {0.1, false, 0.1},  {static_cast<float>(0.1), false, 0.1},
      {kNaN, false, 0.1}, {kInf, false, 0.1},
      {up, true, up},     {1.5, true, 1},
      {7, false, 1},      {-1, true, 0},
      {-0.0, false, 0},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(p->ApplyChange(s.sent), s.changes) << s.sent;
    EXPECT_EQ(p->GetNormalized(), s.after) << s.sent;
  }
}

TEST(Parameter, SmootherReceivesPlainTargets) {
  auto p = mustBuild(New(1, "Level").Range(0, 100));
  Smoother s;
  p->SetSmoother(&s);
  // The smoother works in plain units: 0.5 of 0..100 reaches it as 50.
  p->SetNormalized(0.5);
  EXPECT_TRUE(s.IsSmoothing());
  EXPECT_DOUBLE_EQ(s.Target(), 50);

  // Smoothing is switched off by hand to see which change starts it again: 50.5 is only 0.5 away
  // from the target and is dropped, 52 is 2 away and becomes the new target.
  s.SetSmoothing(false);
  s.SetThreshold(1);
  p->SetPlain(50.5);  // below the threshold
  EXPECT_FALSE(s.IsSmoothing());
  EXPECT_DOUBLE_EQ(s.Target(), 50);
  p->SetPlain(52);
  EXPECT_TRUE(s.IsSmoothing());
  EXPECT_DOUBLE_EQ(s.Target(), 52);
  s.SetTarget(kNaN);
  EXPECT_DOUBLE_EQ(s.Target(), 52);
  // s is destroyed before p, so it is detached first; otherwise p would be left holding a pointer
  // to it.
  p->SetSmoother(nullptr);
}

TEST(Parameter, FormatAndParseDefaults) {
  auto cont = mustBuild(New(1, "Delay").Range(0, 100));
  // FormatValue takes a normalized value, hence the Normalize call. Continuous parameters show two
  // decimals, stepped ones none.
  EXPECT_EQ(cont->FormatValue(cont->Normalize(12.5)), "12.50");
  EXPECT_EQ(cont->FormatValue(1.0 / 3.0), "33.33");
  auto stepped = mustBuild(New(2, "Voices").Range(0, 8).Steps(8));
  EXPECT_EQ(stepped->FormatValue(stepped->Normalize(3)), "3");

  // Parsing returns the normalized value: 25 of 0..100 is 0.25. Text that reads as infinity clamps
  // to the end, whereas the setters ignore an infinite number.
  auto v = cont->ParseValue("25");
  ASSERT_TRUE(v.ok());
  EXPECT_DOUBLE_EQ(*v, 0.25);
  EXPECT_EQ(*cont->ParseValue("1e3"), 1);  // out of range clamps
  EXPECT_EQ(*cont->ParseValue("-7.5"), 0);
  EXPECT_EQ(*cont->ParseValue("+Inf"), 1);
  auto bad = cont->ParseValue("12 ms");
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().Is(ErrInvalidNumber));
  EXPECT_EQ(bad.error().Message(), "\"12 ms\": invalid number");
}

TEST(Parameter, CustomFormatterAndParser) {
  auto p = mustBuild(New(1, "Detune")
                         .Range(-20, 20)
                         .Formatter([](double plain) { return std::to_string(static_cast<int>(plain)) + " ct"; },
                                    [](std::string_view text) -> Result<double> {
                                      if (text == "centre") return 0.0;
                                      return Error::New("no");
                                    }));
  // The callbacks deal in plain values and the parameter converts around them: normalized 1 is
  // formatted as 20, and a parsed 0 becomes 0.5 in -20..20.
  EXPECT_EQ(p->FormatValue(1), "20 ct");
  EXPECT_DOUBLE_EQ(*p->ParseValue("centre"), 0.5);
  // An error from a custom parser comes through unchanged.
  EXPECT_EQ(p->ParseValue("x").error().Message(), "no");
}

TEST(ParseFloat, AcceptsDecimalFormsOnly) {
  struct Case {
    const char* in;
    bool ok;
    double want;
  };
  // A number too small for a double reads as 0, but one too large is refused, although infinity
  // may be spelled out. Blanks, hexadecimal and a decimal comma are refused as well.
  const Case cases[] = {
      {"0", true, 0},       {"-2.5", true, -2.5}, {"+3", true, 3},     {".5", true, 0.5},   {"5.", true, 5},
      {"1e-3", true, 1e-3}, {"1E+2", true, 100},  {"1e-400", true, 0}, {"INF", true, kInf}, {"-infinity", true, -kInf},
      {"", false, 0},       {" 1", false, 0},     {"1 ", false, 0},    {"0x10", false, 0},  {"1e400", false, 0},
      {"-1e400", false, 0}, {"abc", false, 0},    {"--1", false, 0},   {"1,5", false, 0},   {"e5", false, 0},
  };
  for (const auto& c : cases) {
    auto r = ParseFloat(c.in);
    EXPECT_EQ(r.ok(), c.ok) << c.in;
    if (c.ok && r.ok()) {
      EXPECT_EQ(*r, c.want) << c.in;
    }
    if (!c.ok && !r.ok()) {
      EXPECT_TRUE(r.error().Is(ErrInvalidNumber));
    }
  }
  // NaN is unequal to itself, so it cannot be a row of the table.
  EXPECT_TRUE(std::isnan(*ParseFloat("NaN")));
}

TEST(Builder, SetterErrorsAreRecordedAndKeepPreviousValues) {
  // A refused setter leaves the earlier value in place and the chain goes on, so the last
  // Default(0.5) still takes effect. The recorded errors stay, in call order.
  auto [p, err] = New(1, "X").Default(kNaN).Steps(-2).Logarithmic(0).Logarithmic(kInf).Default(0.5).TryBuild();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(),
            "default value NaN: invalid number\n"
            "step count -2: invalid step count\n"
            "factor 0: invalid logarithmic curve factor\n"
            "factor +Inf: invalid logarithmic curve factor");
  EXPECT_TRUE(err.Is(ErrInvalidNumber));
  EXPECT_TRUE(err.Is(ErrInvalidStepCount));
  EXPECT_TRUE(err.Is(ErrInvalidCurveFactor));
  EXPECT_EQ(p->StepCount, 0);
  EXPECT_EQ(p->LogarithmicFactor(), 0);
  EXPECT_DOUBLE_EQ(p->DefaultValue, 0.5);
}

TEST(Builder, ValidationCollectsEveryFailureAfterSetterErrors) {
  // The infinite default is recorded by its setter and so comes before the name and range
  // failures, which are found only when building.
  auto [p, err] = New(1, "").Range(2, 2).Default(kInf).TryBuild();
  ASSERT_TRUE(p);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(),
            "default value +Inf: invalid number\n"
            "parameter name must not be empty\n"
            "\"\": min 2, max 2: parameter max must be greater than min");
  EXPECT_TRUE(err.Is(ErrMissingName));
  EXPECT_TRUE(err.Is(ErrInvalidRange));
  // Build gives no parameter on failure, where TryBuild returns both.
  EXPECT_FALSE(New(1, "").Range(2, 2).Build().ok());
}

TEST(Builder, ValidationRules) {
  struct Case {
    Builder b;
    const char* want;
    const ErrorValue* cause;
  };
  // Steps must be one unit wide: 0..3 spans 3 and not 4. In the last row both ends are finite, but
  // their difference, 3.4e308, overflows a double.
  Case cases[] = {
      {New(1, "Mode").Range(0, 3).Steps(4), "\"Mode\": range 0..3 does not span 4 steps: invalid step count",
       &ErrInvalidStepCount},
      {New(1, "Freq").Range(20, 0.5), "\"Freq\": min 20, max 0.5: parameter max must be greater than min",
       &ErrInvalidRange},
      {New(1, "Log").Range(0, 4).Steps(4).Logarithmic(10),
       "\"Log\": logarithmic normalization requires a continuous parameter: invalid step count", &ErrInvalidStepCount},
      {New(1, "Wide").Range(-1.7e308, 1.7e308).Logarithmic(10),
       "\"Wide\": logarithmic normalization requires a finite range span: parameter max must be greater than "
       "min",
       &ErrInvalidRange},
  };
  for (auto& c : cases) {
    auto [p, err] = c.b.TryBuild();
    EXPECT_EQ(err.Message(), c.want);
    EXPECT_TRUE(err.Is(*c.cause)) << c.want;
  }
}

TEST(Builder, SymbolAndUnitKind) {
  auto plain = mustBuild(New(1, "Gain"));
  EXPECT_EQ(plain->Symbol, "");
  EXPECT_EQ(plain->Kind, UnitKind::None);
  auto p = mustBuild(New(2, "Seek Window").Range(1, 100).Symbol("seek_window").Kind(UnitKind::Milliseconds));
  EXPECT_EQ(p->Symbol, "seek_window");
  EXPECT_EQ(p->Kind, UnitKind::Milliseconds);
  EXPECT_EQ(p->Unit, "") << "the unit kind leaves the VST3 unit text alone";

  for (const char* bad : {"Seek Window", "seek-window", "_seek", "9seek", "Seek"}) {
    auto [q, err] = New(3, "Seek").Symbol(bad).TryBuild();
    EXPECT_EQ(err.Message(), "\"Seek\": symbol \"" + std::string(bad) + "\": invalid parameter symbol");
    EXPECT_TRUE(err.Is(ErrInvalidSymbol)) << bad;
    // The refused symbol stays in the parameter; only the error shows that it is invalid.
    EXPECT_EQ(q->Symbol, bad);
  }
}

TEST(Symbol, LowerSnakeCaseASCIIStartingWithALetter) {
  for (const char* good : {"a", "delay_a", "use_quick_seek", "x9", "a_", "z0_9"}) {
    EXPECT_TRUE(IsValidSymbol(good)) << good;
  }
  for (const char* bad : {"", "_a", "9a", "Delay", "delayA", "delay a", "delay-a", "a.b", "a\n", "caf\xc3\xa9"}) {
    EXPECT_FALSE(IsValidSymbol(bad)) << bad;
  }
  // The length is given so that the zero byte is part of the view; without it the text would end
  // after "a", which is valid.
  EXPECT_FALSE(IsValidSymbol(std::string_view("a\0b", 3)));
}

TEST(UnitKind, Labels) {
  const struct {
    UnitKind kind;
    const char* label;
  } cases[] = {{UnitKind::None, ""},
               {UnitKind::Cents, "cents"},
               {UnitKind::Milliseconds, "ms"},
               {UnitKind::Hertz, "Hz"},
               {UnitKind::Percent, "%"}};
  for (const auto& c : cases) EXPECT_EQ(UnitLabel(c.kind), c.label) << c.label;
}

TEST(Choice, FormatsAndParsesOptions) {
  // Range, step count and list flag follow from the options: two options make one step over 0..1.
  auto p = mustBuild(Choice(9, "Power", {{0, "Off", {}}, {1, "On", {}}}));
  EXPECT_EQ(p->Flags, kCanAutomate | kIsList);
  EXPECT_EQ(p->StepCount, 1);
  EXPECT_EQ(p->Min, 0);
  EXPECT_EQ(p->Max, 1);
  EXPECT_EQ(p->DefaultValue, 0);

  EXPECT_EQ(*p->ParseValue("on"), 1);
  EXPECT_EQ(*p->ParseValue("OFF"), 0);
  // Names are compared as the aliases are, blanks around ignored.
  EXPECT_EQ(*p->ParseValue(" on "), 1);
  // Blanks are ignored for the comparison only: the message repeats the text as typed, hence its
  // two spaces after the colon.
  auto unknown = p->ParseValue(" of ");
  ASSERT_FALSE(unknown.ok());
  EXPECT_TRUE(unknown.error().Is(ErrUnknownOption));
  EXPECT_EQ(unknown.error().Message(), "unknown option:  of ");

  EXPECT_EQ(p->FormatValue(1), "On");
  EXPECT_EQ(p->FormatValue(0), "Off");
}

TEST(Choice, FormatFallsBackToIndexThenUnknown) {
  // FormatPlain takes the plain value. When no option has that value it is truncated and used as
  // an index, and outside the list the text is "Unknown".
  auto p = mustBuild(Choice(9, "Power", {{0, "Off", {}}, {1, "On", {}}}));
  EXPECT_EQ(p->FormatPlain(1), "On");
  EXPECT_EQ(p->FormatPlain(1.5), "On");    // index trunc(1.5)
  EXPECT_EQ(p->FormatPlain(-0.5), "Off");  // trunc towards zero
  EXPECT_EQ(p->FormatPlain(7), "Unknown");
  EXPECT_EQ(p->FormatPlain(-1), "Unknown");
  EXPECT_EQ(p->FormatPlain(kNaN), "Unknown");
}

TEST(Choice, AliasesAreMatchedTrimmedAndLowerCased) {
  auto p = mustBuild(
      Choice(3, "Encoding", {{0, "Stereo", {"lr", "left/right"}}, {1, "Mid/Side", {"ms", "m/s"}}, {2, "Wide", {}}}));
  // Three options make two steps, so Mid/Side is at 0.5 and Wide at 1.
  EXPECT_EQ(p->StepCount, 2);
  EXPECT_DOUBLE_EQ(*p->ParseValue("  MS\t"), 0.5);
  EXPECT_DOUBLE_EQ(*p->ParseValue("mid/side"), 0.5);
  EXPECT_DOUBLE_EQ(*p->ParseValue("\xc2\xa0LR"), 0.0);  // no-break space trims too
  EXPECT_DOUBLE_EQ(*p->ParseValue("wide"), 1.0);
  EXPECT_DOUBLE_EQ(*p->ParseValue(" wide"), 1.0);
  // A name has to match in full; a beginning is not enough.
  EXPECT_FALSE(p->ParseValue("wid").ok());
}

TEST(Display, NumbersWithAndWithoutTheirUnit) {
  struct Case {
    double plain;
    int decimals;
    UnitKind kind;
    const char* bare;
    const char* withUnit;
  };
  // Bare text keeps the fixed decimals in the base unit. With its unit, a frequency gets four
  // significant digits and moves to kHz from 1000 on, judged after rounding: 999.96 would round to
  // 1000, so it shows as 1.000 kHz.
  const Case cases[] = {
      {-20, 2, UnitKind::Cents, "-20.00", "-20.00 cents"},  {10, 2, UnitKind::Milliseconds, "10.00", "10.00 ms"},
      {20, 2, UnitKind::Percent, "20.00", "20.00 %"},       {0.5, 2, UnitKind::None, "0.50", "0.50"},
      {20000, 2, UnitKind::Hertz, "20000.00", "20.00 kHz"}, {10010, 2, UnitKind::Hertz, "10010.00", "10.01 kHz"},
      {999.96, 2, UnitKind::Hertz, "999.96", "1.000 kHz"},  {632.159, 2, UnitKind::Hertz, "632.16", "632.2 Hz"},
      {20, 2, UnitKind::Hertz, "20.00", "20.00 Hz"},        {0, 2, UnitKind::Hertz, "0.00", "0 Hz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNumber(c.plain, c.decimals, c.kind, TextStyle::Bare), c.bare);
    EXPECT_EQ(FormatNumber(c.plain, c.decimals, c.kind, TextStyle::WithUnit), c.withUnit);
    // Each reads back as the number it shows.
    for (const char* text : {c.bare, c.withUnit}) {
      auto v = ParseNumber(text, c.kind);
      ASSERT_TRUE(v.ok()) << text;
      // The texts are compared and not the numbers, because a rounded text reads back as what it
      // shows: "1.000 kHz" gives 1000 and not 999.96.
      EXPECT_EQ(FormatNumber(*v, c.decimals, c.kind, TextStyle::WithUnit), c.withUnit) << text;
    }
  }
  struct Typed {
    const char* text;
    UnitKind kind;
    bool ok;
    double want;
  };
  // Case, blanks around and short unit forms are accepted, kHz multiplies by 1000, and the Unicode
  // minus sign counts as a minus. A unit of another kind, or a unit without a number, is refused.
  // The literal with that minus is split because the digits after it would otherwise continue the
  // hex escape.
  for (const Typed& t : {Typed{"  -20 Cents ", UnitKind::Cents, true, -20}, Typed{"5ct", UnitKind::Cents, true, 5},
                         Typed{"1 cent", UnitKind::Cents, true, 1},
                         Typed{"\xe2\x88\x92"
                               "20.5",
                               UnitKind::Cents, true, -20.5},
                         Typed{"2.5 KHZ", UnitKind::Hertz, true, 2500}, Typed{"440hz", UnitKind::Hertz, true, 440},
                         Typed{"12 MS", UnitKind::Milliseconds, true, 12}, Typed{"-40%", UnitKind::Percent, true, -40},
                         Typed{"12 ms", UnitKind::Hertz, false, 0}, Typed{"12 ms", UnitKind::None, false, 0},
                         Typed{"ms", UnitKind::Milliseconds, false, 0}, Typed{"1 2", UnitKind::None, false, 0}}) {
    auto v = ParseNumber(t.text, t.kind);
    EXPECT_EQ(v.ok(), t.ok) << t.text;
    if (v.ok()) {
      EXPECT_DOUBLE_EQ(*v, t.want) << t.text;
    } else {
      EXPECT_TRUE(v.error().Is(ErrInvalidNumber)) << t.text;
    }
  }
}

TEST(Display, SwitchReadsAsItsNumberOrOnOff) {
  auto p = mustBuild(New(1, "Use It").Range(0, 1).Steps(1).Switch());
  // The bare style shows the number and the unit style the words; parsing takes either, whichever
  // style produced the text.
  EXPECT_EQ(p->FormatValue(1), "1");
  EXPECT_EQ(p->FormatValue(0), "0");
  EXPECT_EQ(p->FormatValue(1, TextStyle::WithUnit), "On");
  EXPECT_EQ(p->FormatValue(0, TextStyle::WithUnit), "Off");
  for (const char* on : {"1", "on", " ON ", "On"}) EXPECT_EQ(*p->ParseValue(on), 1) << on;
  for (const char* off : {"0", "off", "\tOff"}) EXPECT_EQ(*p->ParseValue(off), 0) << off;
  EXPECT_FALSE(p->ParseValue("onn").ok());
}

// A parameter whose plain range is wider than what is applied: the formats of plain values see
// the applied one; a value beyond it shows what is in force and itself, reads back as itself,
// and stays itself when a host writes back the end it reads as.
TEST(Display, AValueBeyondWhatIsAppliedShowsBoth) {
  auto p = mustBuild(New(1, "Shift").Range(-12000, 12000).Applies(-1200, 1200).Default(10).Kind(UnitKind::Cents));
  EXPECT_EQ(p->DefaultPlain, 10);  // exactly, where the normalized default reads back in other digits
  EXPECT_EQ(p->AppliedDefault(), 10);
  p->SetPlain(5000);
  // 5000 lies at 17000 / 24000 = 0.7083. The exact double is kept, because the texts below must
  // return this very value.
  const double stored = p->GetNormalized();
  EXPECT_EQ(p->FormatValue(stored), "1200.00 (5000.00)");
  EXPECT_EQ(p->FormatValue(stored, TextStyle::WithUnit), "1200.00 cents (5000.00)");
  EXPECT_EQ(p->FormatPlain(-1200, TextStyle::WithUnit), "-1200.00 cents");
  EXPECT_EQ(p->AppliedPlain(stored), 1200);
  for (const char* text : {"1200.00 (5000.00)", "1200.00 cents (5000.00)", " 1200 ( 5000 cents ) "}) {
    EXPECT_EQ(*p->ParseValue(text), stored) << text;
  }
  // The shown part edited: the person meant it.
  EXPECT_EQ(*p->ParseValue("1000.00 (5000.00)"), p->Normalize(1000));
  EXPECT_FALSE(p->ParseValue("x (5000)").ok());
  EXPECT_FALSE(p->ParseValue("1200 (x)").ok());
  // Written back as read: still 5000; another value replaces it.
  EXPECT_EQ(p->NormalizeApplied(1200), stored);
  EXPECT_EQ(p->NormalizeApplied(1100), p->Normalize(1100));
  // 7000 is also beyond the applied range, but it is not the 1200 that the stored value reads as,
  // so it counts as new.
  EXPECT_EQ(p->NormalizeApplied(7000), p->Normalize(7000));
  p->SetPlain(-300);
  EXPECT_EQ(p->FormatValue(p->GetNormalized()), "-300.00");
  // With -300 stored, which is applied as it is, 1200 is no echo and is taken as a real value.
  EXPECT_EQ(p->NormalizeApplied(1200), p->Normalize(1200));

  // What is in force may follow more than the range.
  double limit = 50;
  auto q = mustBuild(
      New(2, "Overlap").Range(1, 100).Applies(1, 32).InForce([&limit](double v) { return std::min(v, limit); }));
  q->SetPlain(40);
  EXPECT_EQ(q->FormatValue(q->GetNormalized()), "40.00");
  // The callback holds limit by reference, so the text follows the change without the parameter
  // being set again. It must not outlive the variable.
  limit = 9;
  EXPECT_EQ(q->FormatValue(q->GetNormalized()), "9.00 (40.00)");
  // InForce affects the text only; AppliedPlain still clamps to the range given to Applies.
  EXPECT_EQ(q->AppliedPlain(q->GetNormalized()), 32);

  auto [bad, err] = New(3, "Bad").Range(0, 10).Applies(-1, 5).TryBuild();
  EXPECT_TRUE(err.Is(ErrInvalidRange));
  EXPECT_EQ(err.Message(), "\"Bad\": applied range -1..5 outside 0..10: parameter max must be greater than min");
}

TEST(Choice, WithoutOptions) {
  auto [p, err] = Choice(4, "Empty", {}).TryBuild();
  ASSERT_TRUE(p);
  EXPECT_TRUE(err.Is(ErrNoOptions));
  EXPECT_EQ(err.Message(), "\"Empty\": choice parameter requires at least one option");
  EXPECT_EQ(p->Min, 0);
  EXPECT_EQ(p->Max, 1);
  EXPECT_EQ(p->Flags, kCanAutomate);
  // With no options there is no text to show and no parser; the range and flags stay at the
  // builder's defaults.
  EXPECT_EQ(p->FormatValue(0.3), "");
  EXPECT_FALSE(p->HasParser());
}

TEST(Choice, RejectsNonConsecutiveValues) {
  // Two options make one step, but the values 0 and 5 span five units.
  auto [p, err] = Choice(4, "Gap", {{0, "A", {}}, {5, "B", {}}}).TryBuild();
  EXPECT_TRUE(err.Is(ErrInvalidStepCount));
}

TEST(Registry, RegistrationOrderAndLookups) {
  Registry r;
  auto a = mustBuild(New(10, "A"));
  auto b = mustBuild(New(2, "B").Default(0.5));
  // Positions follow the order of adding and not the IDs: ID 10 comes first. Looking up 2 by index
  // and by ID therefore gives different answers.
  ASSERT_FALSE(r.Add({a, b}));
  EXPECT_EQ(r.Count(), 2);
  EXPECT_EQ(r.GetByIndex(0), a.get());
  EXPECT_EQ(r.GetByIndex(1), b.get());
  EXPECT_EQ(r.GetByIndex(2), nullptr);
  EXPECT_EQ(r.GetByIndex(-1), nullptr);
  EXPECT_EQ(r.Get(2), b.get());
  EXPECT_EQ(r.Get(3), nullptr);
  EXPECT_EQ(r.GetOK(10), std::make_pair(a.get(), true));
  EXPECT_FALSE(r.GetOK(11).second);
  EXPECT_EQ(r.GetNormalized(2), std::make_pair(0.5, true));
  EXPECT_FALSE(r.GetNormalized(3).second);
  auto all = r.All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], a);
  EXPECT_EQ(all[1], b);
}

TEST(Registry, DuplicateStopsTheCallAndKeepsEarlierOnes) {
  Registry r;
  auto p1 = mustBuild(New(1, "One"));
  auto p2 = mustBuild(New(2, "Two"));
  auto p1b = mustBuild(New(1, "One again"));
  auto p3 = mustBuild(New(3, "Three"));
  // Add works through the list in order and stops at the first ID already taken: the first two
  // stay registered, and p3 is never reached.
  Error err = r.Add({p1, p2, p1b, p3});
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Is(ErrDuplicateID));
  EXPECT_EQ(err.Message(), "parameter ID already registered: 1");
  EXPECT_EQ(r.Count(), 2);
  EXPECT_EQ(r.Get(1), p1.get());
  EXPECT_EQ(r.Get(3), nullptr);
}

TEST(Registry, ConcurrentValueAccessIsWholeWords) {
  Registry r;
  auto p = mustBuild(New(1, "X"));
  ASSERT_FALSE(r.Add(p));
  // The writer alternates between two values while this thread reads the same parameter through
  // the registry.
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) r.Get(1)->SetNormalized((i % 2) ? 0.25 : 0.75);
  });
  for (int i = 0; i < 20000; ++i) {
    double v = r.GetNormalized(1).first;
    // 0 is the starting value, seen until the first write lands. Any fourth value would be a mix
    // of two writes.
    ASSERT_TRUE(v == 0 || v == 0.25 || v == 0.75) << v;
  }
  writer.join();
}

}  // namespace
}  // namespace norvel::param
