/*
 * Converts parameter values between a normalized 0..1 form, plain values and text, and builds and
 * registers the parameters. The normalized value lives in an atomic as the bit pattern of a
 * double; setting it also hands the plain value to the smoother, if there is one. Display runs
 * from Denormalize through InForce to formatOne, and typed text returns through ParsePlain and
 * Normalize. Builder setters collect errors instead of failing, and TryBuild adds its own checks
 * and joins them all. Registry guards its id map and its ordered list with one reader-writer lock.
 */
#include "framework/param/param.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <mutex>

#include "framework/error/format.h"
#include "framework/text/text.h"

namespace norvel::param {

namespace {

// Below this the curve is indistinguishable from a straight line and the
// logarithmic formulas lose all precision.
constexpr double kMinCurveFactor = 0x1p-52;

// NaN goes to the low end so that a broken input never yields a NaN
// normalized value.
double clamp01(double v) {
  if (!(v > 0)) return 0;
  if (v > 1) return 1;
  return v;
}

// Length of the white space (ASCII and the Unicode space characters) that
// starts at s[i], or 0.
std::size_t spaceAt(std::string_view s, std::size_t i) {
  // Bytes past the end read as 0, so a sequence cut short at the end matches none of the patterns.
  auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  unsigned c = b(0);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;                                               // U+2000..200A, 2028, 2029, 202F
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// The trailing white space ending at s[end-1]: its length, or 0.
std::size_t spaceBefore(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    // The match must end exactly at `end`. For U+3000 the lengths 1 and 2 start inside the
    // character and fail, and length 3 matches.
    if (spaceAt(s, end - len) == len) return len;
  }
  return 0;
}

// Quotes the text as the caller got it, and stays recognisable as ErrInvalidNumber.
Error invalidNumber(std::string_view text) {
  return Error::Wrap(Quote(text) + ": " + ErrInvalidNumber.message, ErrInvalidNumber);
}

// Whether `s` ends with `suffix`, in any case; `s` then loses it.
bool cutSuffix(std::string_view& s, std::string_view suffix) {
  // A mismatch leaves `s` untouched, so several suffixes can be tried one after another.
  if (s.size() < suffix.size() || !text::EqualFoldASCII(s.substr(s.size() - suffix.size()), suffix)) return false;
  s.remove_suffix(suffix.size());
  return true;
}

// `v` rounded to `digits` significant digits.
double roundedTo(double v, int digits) {
  // Rounds by printing and reading back, so the result agrees with what the formatter shows. If
  // the text cannot be read, r keeps the value v.
  const std::string text = FormatGeneral(v, digits);
  double r = v;
  std::from_chars(text.data(), text.data() + text.size(), r);
  return r;
}

// `v` with `digits` significant digits, printed with them all ("1.00").
std::string significant(double v, int digits) {
  // Zero and non-finite values have no usable decimal exponent, and converting an infinite
  // logarithm to int would be undefined.
  if (v == 0 || !std::isfinite(v)) return FormatFixed(v, v == 0 ? 0 : 2);
  // The exponent of the value as rounded, so that 9.996 counts as the 10.0 it prints as.
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(roundedTo(v, digits)))));
  // With 4 digits, 123.456 has exponent 2 and gets one decimal, "123.5". For 12345 the count would
  // be -1, so it is held at 0 and all integer digits print.
  return FormatFixed(v, std::max(0, digits - 1 - exponent));
}

bool switchOn(double plain) { return plain > 0.5; }

}  // namespace

// The result is a view into `s` and lives no longer than its bytes. Text made up of white space
// alone gives an empty view.
std::string_view TrimSpace(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t n = spaceAt(s, start);
    if (n == 0) break;
    start += n;
  }
  std::size_t end = s.size();
  while (end > start) {
    std::size_t n = spaceBefore(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(start, end - start);
}

// 999.96 rounds to 1000 and prints as "1.000 kHz", while 999.94 prints as "999.9 Hz".
std::string FormatFrequency(double hz) {
  // Rounded first: what prints as 1000 Hz reads in kHz.
  if (std::fabs(roundedTo(hz, 4)) >= 1000) return significant(hz / 1000, 4) + " kHz";
  return significant(hz, 4) + " Hz";
}

std::string FormatNumber(double plain, int decimals, UnitKind kind, TextStyle style) {
  if (style == TextStyle::Bare || kind == UnitKind::None) return FormatFixed(plain, decimals);
  // Frequencies pick their own precision, so `decimals` has no effect on them here.
  if (kind == UnitKind::Hertz) return FormatFrequency(plain);
  return FormatFixed(plain, decimals) + " " + std::string(UnitLabel(kind));
}

Result<double> ParseNumber(std::string_view text, UnitKind kind) {
  std::string_view s = TrimSpace(text);
  double scale = 1;
  switch (kind) {
    case UnitKind::None:
      break;
    // The chain stops at the first suffix that matches, so at most one is cut.
    case UnitKind::Cents:
      (void)(cutSuffix(s, "cents") || cutSuffix(s, "cent") || cutSuffix(s, "ct"));
      break;
    case UnitKind::Milliseconds:
      cutSuffix(s, "ms");
      break;
    case UnitKind::Hertz:
      // "khz" has to be tried first, because "2.5 kHz" also ends in "hz" and would leave "2.5 k",
      // which is no number. Here it becomes 2.5 with scale 1000, so 2500.
      if (cutSuffix(s, "khz")) {
        scale = 1000;
      } else {
        cutSuffix(s, "hz");
      }
      break;
    case UnitKind::Percent:
      cutSuffix(s, "%");
      break;
  }
  // Drops the space that stood between number and unit.
  s = TrimSpace(s);
  // The typographic minus, as some hosts and people write it.
  constexpr std::string_view kMinus = "\xe2\x88\x92";
  // Declared outside the branch because `s` may point into it until ParseFloat is done.
  std::string number;
  if (s.substr(0, kMinus.size()) == kMinus) {
    number = "-" + std::string(s.substr(kMinus.size()));
    s = number;
  }
  Result<double> v = ParseFloat(s);
  if (!v.ok()) return invalidNumber(text);
  return *v * scale;
}

Result<double> ParseFloat(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Only the decimal digit forms and the named values; from_chars would also
  // accept "nan(...)" payloads, which no one types.
  if (text::EqualFoldASCII(s, "inf") || text::EqualFoldASCII(s, "infinity")) {
    // Infinity and NaN are successful results, so a caller that needs a finite number has to check
    // for it.
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  if (text::EqualFoldASCII(s, "nan")) return std::nan("");
  // The sign is already gone, so this refuses a second one as in "+-5", which from_chars would
  // otherwise read as -5.
  if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.')) return invalidNumber(text);

  double v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The whole text must be used up: "12abc" is refused. This holds for out-of-range numbers too,
  // as from_chars still reports where they end.
  if (res.ptr != s.data() + s.size()) return invalidNumber(text);
  if (res.ec == std::errc::result_out_of_range) {
    // Tell overflow from underflow by the decimal exponent of the first
    // significant digit.
    long exp10 = 0;
    std::size_t i = 0;
    bool seenPoint = false, seenDigit = false;
    // Power of ten of the first significant digit, before the written exponent is added: 2 for
    // "123.4" and -3 for "0.004".
    long lead = 0;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
      if (s[i] == '.') {
        seenPoint = true;
        continue;
      }
      if (!seenDigit && s[i] == '0') {
        if (seenPoint) --lead;
        continue;
      }
      if (!seenDigit) {
        seenDigit = true;
        if (seenPoint) --lead;
      } else if (!seenPoint) {
        ++lead;
      }
    }
    if (i < s.size()) {
      long e = 0;
      const char* p = s.data() + i + 1;
      // As with the mantissa, from_chars would stop at a plus sign.
      if (*p == '+') ++p;
      auto er = std::from_chars(p, s.data() + s.size(), e);
      // An exponent too large even for a long is replaced by one of the same sign far outside the
      // range of a double.
      if (er.ec == std::errc::result_out_of_range) e = (*p == '-') ? -100000 : 100000;
      exp10 = e;
    }
    // "1e400" sums to 400 and is refused as an overflow; "1e-400" sums to -400 and is read as
    // zero.
    if (lead + exp10 > 0) return invalidNumber(text);
    v = 0;
  } else if (res.ec != std::errc()) {
    return invalidNumber(text);
  }
  return negative ? -v : v;
}

std::string_view UnitLabel(UnitKind kind) noexcept {
  switch (kind) {
    case UnitKind::None:
      break;
    case UnitKind::Cents:
      return "cents";
    case UnitKind::Milliseconds:
      return "ms";
    case UnitKind::Hertz:
      return "Hz";
    case UnitKind::Percent:
      return "%";
  }
  return "";
}

bool IsValidSymbol(std::string_view symbol) noexcept {
  // A symbol starts with a lower-case letter, and digits and underscores may follow: "osc_2"
  // passes, "2osc" and "Osc" do not.
  if (symbol.empty() || symbol[0] < 'a' || symbol[0] > 'z') return false;
  for (char c : symbol) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

void Smoother::SetTarget(double target) {
  if (!std::isfinite(target)) return;
  // Changes smaller than the threshold are ignored, and the earlier target stays.
  if (Threshold() > std::fabs(target - Target())) return;
  target_.store(target, std::memory_order_relaxed);
  // Stored after the target and with release order, so a thread that reads true with acquire order
  // also sees the new target.
  smoothing_.store(true, std::memory_order_release);
}

// Members initialise in the order of their declaration, so Name must be declared before ShortName:
// the copy has to come before the move.
Parameter::Parameter(std::uint32_t id, std::string name) : ID(id), Name(name), ShortName(std::move(name)) {}

double Parameter::GetNormalized() const noexcept {
  return std::bit_cast<double>(value_.load(std::memory_order_acquire));
}

void Parameter::SetNormalized(double v) noexcept {
  // std::clamp would let NaN through, so non-finite input is dropped and the old value stays.
  if (!std::isfinite(v)) return;
  v = std::clamp(v, 0.0, 1.0);
  value_.store(std::bit_cast<std::uint64_t>(v), std::memory_order_release);
  // The smoother works in plain units, hence the conversion.
  if (Smoother* s = GetSmoother()) s->SetTarget(Denormalize(v));
}

bool Parameter::ApplyChange(double v) noexcept {
  if (!std::isfinite(v)) return false;
  v = std::clamp(v, 0.0, 1.0);
  // Compared as floats, so a value that comes back after a trip through float is no change and the
  // more precise stored double is kept.
  if (static_cast<float>(v) == static_cast<float>(GetNormalized())) return false;
  SetNormalized(v);
  return true;
}

void Parameter::SetPlain(double p) noexcept {
  // Normalize would turn NaN into 0 and infinity into an end of the range; here both are ignored
  // instead.
  if (!std::isfinite(p)) return;
  SetNormalized(Normalize(p));
}

double Parameter::Normalize(double p) const noexcept {
  if (std::isnan(p)) return 0;
  if (StepCount <= 0) {
    // An empty or reversed range has no position to compute, and equal bounds would divide by
    // zero.
    if (Max <= Min) return 0;
    double u = clamp01((p - Min) / (Max - Min));
    // Logarithmic curve, undone by expm1 in Denormalize. With factor 99 and range 0..11, plain 1
    // gives u = 1/11 and ln(10) / ln(100) = 0.5. The ends skip the formula and stay exactly 0 and
    // 1.
    if (logFactor_ > kMinCurveFactor && u > 0 && u < 1) return std::log1p(u * logFactor_) / logScale_;
    return u;
  }
  return clamp01((p - Min) / static_cast<double>(StepCount));
}

double Parameter::Denormalize(double n) const noexcept {
  n = clamp01(n);
  // Snaps to a whole step: with 4 steps from Min 1, 0.6 gives round(2.4) + 1 = 3.
  if (StepCount > 0) return std::round(static_cast<double>(StepCount) * n) + Min;
  if (logFactor_ <= 0) return n * (Max - Min) + Min;
  // The ends return the bounds themselves, free of rounding in the curve formula.
  if (n == 0) return Min;
  if (n == 1) return Max;
  if (logFactor_ > kMinCurveFactor) n = clamp01(std::expm1(n * logScale_) / logFactor_);
  // Rounding could carry a value near the top slightly past Max.
  return std::min(n * (Max - Min) + Min, Max);
}

double Parameter::InForce(double plain) const {
  // A custom function replaces the clamp completely; its result is not limited to the applied
  // range here.
  if (inForce_) return inForce_(plain);
  return std::clamp(plain, AppliedMin, AppliedMax);
}

double Parameter::AppliedPlain(double normalized) const noexcept {
  // The default reads back as the plain value it was given.
  if (normalized == DefaultValue) return AppliedDefault();
  return std::clamp(Denormalize(normalized), AppliedMin, AppliedMax);
}

// Clamped as well, since a default may lie within Min..Max and still outside the applied range.
double Parameter::AppliedDefault() const noexcept { return std::clamp(DefaultPlain, AppliedMin, AppliedMax); }

double Parameter::NormalizeApplied(double plain) const noexcept {
  const double stored = GetNormalized();
  const double n = Normalize(plain);
  // If `plain` is what the stored value already yields, the stored value is kept. With range
  // 0..100 applied to 0..50 and 0.8 stored, the applied value is 50, so passing 50 returns 0.8 and
  // not 0.5.
  if (static_cast<float>(n) == static_cast<float>(Normalize(AppliedPlain(stored)))) return stored;
  return n;
}

std::string Parameter::formatOne(double plain, TextStyle style) const {
  if (format_) return format_(plain, style);
  // Without a custom formatter, continuous values get two decimals and stepped ones none.
  return FormatNumber(plain, StepCount <= 0 ? 2 : 0, Kind, style);
}

std::string Parameter::FormatValue(double normalized, TextStyle style) const {
  return FormatPlain(Denormalize(normalized), style);
}

std::string Parameter::FormatPlain(double plain, TextStyle style) const {
  // Only values of the range have a value in force; others are shown as they are.
  if (!(plain >= Min && plain <= Max)) return formatOne(plain, style);
  const double shown = InForce(plain);
  std::string text = formatOne(shown, style);
  // A percentage of 80 that applies only up to 50 shows as "50.00 % (80.00)". ParsePlain relies on
  // this layout to get the 80 back.
  if (shown != plain) text += " (" + formatOne(plain, TextStyle::Bare) + ")";
  return text;
}

Result<double> Parameter::ParsePlain(std::string_view text) const {
  // A custom parser takes the place of ParseNumber completely, units included.
  auto one = [this](std::string_view t) { return parse_ ? parse_(t) : ParseNumber(t, Kind); };
  const std::string_view s = TrimSpace(text);
  const std::size_t open = s.rfind('(');
  // Emptiness is tested first because back() on an empty view is undefined.
  if (s.empty() || s.back() != ')' || open == std::string_view::npos) return one(text);
  // "X (Y)": the value Y, shown as X while it is beyond what is in force.
  const Result<double> stored = one(s.substr(open + 1, s.size() - open - 2));
  const Result<double> shown = one(s.substr(0, open));
  if (!stored.ok() || !shown.ok()) return invalidNumber(text);
  // X edited to show another value in force: the person meant X.
  if (formatOne(InForce(*stored), TextStyle::Bare) != formatOne(*shown, TextStyle::Bare)) return *shown;
  return *stored;
}

Result<double> Parameter::ParseValue(std::string_view text) const {
  Result<double> plain = ParsePlain(text);
  if (!plain.ok()) return plain.error();
  return Normalize(*plain);
}

// This object itself is what TryBuild hands out, not a copy, so setters called later still change
// it.
Builder::Builder(std::uint32_t id, std::string name) : param_(std::make_shared<Parameter>(id, std::move(name))) {}

Builder& Builder::Range(double min, double max) {
  param_->Min = min;
  param_->Max = max;
  return *this;
}

Builder& Builder::Default(double plain) {
  if (!std::isfinite(plain)) {
    errors_.push_back(
        Error::Wrap("default value " + FormatFloat(plain) + ": " + ErrInvalidNumber.message, ErrInvalidNumber));
    return *this;
  }
  // Kept in plain units until TryBuild, because the range, steps and curve may be set after the
  // default.
  rawDefault_ = plain;
  return *this;
}

Builder& Builder::Unit(std::string unit) {
  param_->Unit = std::move(unit);
  return *this;
}

Builder& Builder::Symbol(std::string symbol) {
  param_->Symbol = std::move(symbol);
  return *this;
}

Builder& Builder::Kind(UnitKind kind) {
  param_->Kind = kind;
  return *this;
}

Builder& Builder::Steps(std::int32_t n) {
  // A refused count leaves the previous one in place, and the recorded error makes the build fail.
  if (n < 0) {
    errors_.push_back(
        Error::Wrap("step count " + std::to_string(n) + ": " + ErrInvalidStepCount.message, ErrInvalidStepCount));
    return *this;
  }
  param_->StepCount = n;
  return *this;
}

Builder& Builder::Logarithmic(double k) {
  if (!std::isfinite(k) || k <= 0) {
    errors_.push_back(
        Error::Wrap("factor " + FormatFloat(k) + ": " + ErrInvalidCurveFactor.message, ErrInvalidCurveFactor));
    return *this;
  }
  param_->logFactor_ = k;
  // Normalize and Denormalize both use this cached value, so it has to change together with
  // logFactor_.
  param_->logScale_ = std::log1p(k);
  return *this;
}

Builder& Builder::Group(std::string group) {
  param_->Group = std::move(group);
  return *this;
}

Builder& Builder::Applies(double min, double max) {
  param_->AppliedMin = min;
  param_->AppliedMax = max;
  // Tells TryBuild not to replace these bounds with the full range.
  param_->applied_ = true;
  return *this;
}

Builder& Builder::InForce(std::function<double(double)> inForce) {
  param_->inForce_ = std::move(inForce);
  return *this;
}

Builder& Builder::Formatter(FormatFunc format, ParseFunc parse) {
  param_->format_ = std::move(format);
  param_->parse_ = std::move(parse);
  return *this;
}

Builder& Builder::Formatter(std::function<std::string(double)> format, ParseFunc parse) {
  FormatFunc both;
  // An empty function stays empty, so formatOne falls back to the default text. Wrapped in the
  // lambda it would look set and throw when called.
  if (format) both = [format = std::move(format)](double plain, TextStyle) { return format(plain); };
  return Formatter(std::move(both), std::move(parse));
}

Builder& Builder::Number(int decimals) {
  // The unit is captured at this point, so Kind has to be called before Number to have an effect
  // on the text.
  const UnitKind kind = param_->Kind;
  return Formatter(
      [decimals, kind](double plain, TextStyle style) { return FormatNumber(plain, decimals, kind, style); },
      [kind](std::string_view text) { return ParseNumber(text, kind); });
}

Builder& Builder::Switch() {
  return Formatter(
      [](double plain, TextStyle style) -> std::string {
        // The bare form is a number, and the parser below accepts numbers besides "on" and "off",
        // so it can be read back.
        if (style == TextStyle::Bare) return FormatFixed(plain, 0);
        return switchOn(plain) ? "On" : "Off";
      },
      [](std::string_view text) -> Result<double> {
        const std::string_view s = TrimSpace(text);
        if (text::EqualFoldASCII(s, "on")) return 1.0;
        if (text::EqualFoldASCII(s, "off")) return 0.0;
        return ParseNumber(s, UnitKind::None);
      });
}

Builder& Builder::Names(std::vector<ChoiceOption> options) {
  // Both functions share one immutable list, so copying them does not copy the options.
  auto opts = std::make_shared<const std::vector<ChoiceOption>>(std::move(options));
  return Formatter(
      [opts](double plain) -> std::string {
        for (const auto& o : *opts) {
          if (o.Value == plain) return o.Name;
        }
        if (std::isfinite(plain)) {
          // Without an exact match the whole part serves as a position in the list: for options
          // valued 0, 1 and 2, 1.7 shows the name of the second.
          double index = std::trunc(plain);
          if (index >= 0 && index < static_cast<double>(opts->size())) {
            return (*opts)[static_cast<std::size_t>(index)].Name;
          }
        }
        return "Unknown";
      },
      [opts](std::string_view text) -> Result<double> {
        const std::string_view s = TrimSpace(text);
        for (const auto& o : *opts) {
          if (text::EqualFoldASCII(s, o.Name)) return o.Value;
          for (const auto& alias : o.Aliases) {
            if (text::EqualFoldASCII(s, alias)) return o.Value;
          }
        }
        return Error::Wrap(std::string(ErrUnknownOption.message) + ": " + std::string(text), ErrUnknownOption);
      });
}

Builder& Builder::AddFlags(std::uint32_t flags) {
  param_->Flags |= flags;
  return *this;
}

Builder& Builder::RemoveFlags(std::uint32_t flags) {
  param_->Flags &= ~flags;
  return *this;
}

BuildResult Builder::TryBuild() {
  Parameter& p = *param_;
  // Range, steps and curve must be final by now, as Normalize uses them all.
  p.DefaultValue = p.Normalize(rawDefault_);
  p.SetNormalized(p.DefaultValue);
  // A continuous default inside the range keeps its exact plain value. Others take the value they
  // land on: with range 0..4 in 4 steps, 2.6 becomes 3.
  const bool exact = p.StepCount <= 0 && rawDefault_ >= p.Min && rawDefault_ <= p.Max;
  p.DefaultPlain = exact ? rawDefault_ : p.Denormalize(p.DefaultValue);
  if (!p.applied_) {
    p.AppliedMin = p.Min;
    p.AppliedMax = p.Max;
  }

  // Works on a copy, so calling TryBuild again does not pile up the errors found below.
  std::vector<Error> errs = errors_;
  auto wrap = [&](std::string text, const ErrorValue& cause) {
    errs.push_back(Error::Wrap(std::move(text) + ": " + cause.message, cause));
  };
  const std::string name = Quote(p.Name);
  if (p.Name.empty()) errs.emplace_back(ErrMissingName);
  if (p.Max <= p.Min) wrap(name + ": min " + FormatFloat(p.Min) + ", max " + FormatFloat(p.Max), ErrInvalidRange);
  // Denormalize moves one plain unit per step, so the span must equal the count: 1..5 takes 4
  // steps.
  if (p.StepCount > 0 && static_cast<double>(p.StepCount) != p.Max - p.Min) {
    wrap(name + ": range " + FormatFloat(p.Min) + ".." + FormatFloat(p.Max) + " does not span " +
             std::to_string(p.StepCount) + " steps",
         ErrInvalidStepCount);
  }
  if (p.logFactor_ > 0 && p.StepCount > 0) {
    wrap(name + ": logarithmic normalization requires a continuous parameter", ErrInvalidStepCount);
  }
  // The difference of two finite bounds can still overflow to infinity, as for -1e308..1e308.
  if (p.logFactor_ > 0 && !std::isfinite(p.Max - p.Min)) {
    wrap(name + ": logarithmic normalization requires a finite range span", ErrInvalidRange);
  }
  if (!p.Symbol.empty() && !IsValidSymbol(p.Symbol)) wrap(name + ": symbol " + Quote(p.Symbol), ErrInvalidSymbol);
  // Written as a negation so that a NaN bound, which fails each comparison, is refused too.
  if (p.applied_ && !(p.AppliedMin >= p.Min && p.AppliedMax <= p.Max && p.AppliedMin < p.AppliedMax)) {
    wrap(name + ": applied range " + FormatFloat(p.AppliedMin) + ".." + FormatFloat(p.AppliedMax) + " outside " +
             FormatFloat(p.Min) + ".." + FormatFloat(p.Max),
         ErrInvalidRange);
  }
  // The parameter is returned even when there are errors, so callers have to look at the error
  // first.
  return {param_, Error::Join(std::move(errs))};
}

Result<std::shared_ptr<Parameter>> Builder::Build() {
  auto [param, err] = TryBuild();
  // Wrapping the joined error keeps each single problem recognisable through Is.
  if (err) return Error::Wrap("build parameter " + std::to_string(param->ID) + ": " + err.Message(), err);
  return param;
}

Builder Choice(std::uint32_t id, std::string name, std::vector<ChoiceOption> options) {
  Builder b(id, name);
  if (options.empty()) {
    // Without options there is no name to show, so the text is empty and the error recorded next
    // makes the build fail.
    b.Formatter(std::function<std::string(double)>([](double) { return std::string(); }), nullptr);
    b.errors_.push_back(Error::Wrap(Quote(name) + ": " + ErrNoOptions.message, ErrNoOptions));
    return b;
  }
  // Capped so that the conversion to a signed 32-bit count cannot overflow.
  const auto count = static_cast<std::int32_t>(std::min<std::size_t>(options.size(), INT32_MAX));
  // Names comes last because it moves the options away that the earlier calls read. TryBuild then
  // requires values one apart on average: 0, 1, 2 span 2 steps, while 0, 5, 10 span 10 and are
  // refused.
  b.Range(options.front().Value, options.back().Value)
      .Steps(count - 1)
      .Default(options.front().Value)
      .AddFlags(kIsList)
      .Names(std::move(options));
  return b;
}

// Holds the exclusive lock for the whole batch and skips null entries. At a duplicate id it stops:
// the entries before it stay registered and the rest are not added.
template <class It>
Error Registry::addRange(It first, It last) {
  std::unique_lock lock(mu_);
  for (; first != last; ++first) {
    const std::shared_ptr<Parameter>& p = *first;
    if (!p) continue;
    if (byID_.count(p->ID) != 0) {
      return Error::Wrap(std::string(ErrDuplicateID.message) + ": " + std::to_string(p->ID), ErrDuplicateID);
    }
    byID_.emplace(p->ID, p);
    order_.push_back(p);
  }
  return Error();
}

Error Registry::Add(std::initializer_list<std::shared_ptr<Parameter>> params) {
  return addRange(params.begin(), params.end());
}

Error Registry::Add(const std::vector<std::shared_ptr<Parameter>>& params) {
  return addRange(params.begin(), params.end());
}

Error Registry::Add(std::shared_ptr<Parameter> param) { return Add({std::move(param)}); }

// The pointer is borrowed; ownership stays with the registry's shared pointers.
Parameter* Registry::Get(std::uint32_t id) const {
  std::shared_lock lock(mu_);
  auto it = byID_.find(id);
  return it == byID_.end() ? nullptr : it->second.get();
}

std::pair<Parameter*, bool> Registry::GetOK(std::uint32_t id) const {
  Parameter* p = Get(id);
  return {p, p != nullptr};
}

std::pair<double, bool> Registry::GetNormalized(std::uint32_t id) const {
  // Get has released the lock when the value is read, which works because the value itself is
  // atomic.
  Parameter* p = Get(id);
  if (p == nullptr) return {0.0, false};
  return {p->GetNormalized(), true};
}

Parameter* Registry::GetByIndex(std::int32_t index) const {
  std::shared_lock lock(mu_);
  if (index < 0 || static_cast<std::size_t>(index) >= order_.size()) return nullptr;
  return order_[static_cast<std::size_t>(index)].get();
}

std::int32_t Registry::Count() const {
  std::shared_lock lock(mu_);
  // Capped to fit the signed 32-bit index that GetByIndex takes.
  return static_cast<std::int32_t>(std::min<std::size_t>(order_.size(), INT32_MAX));
}

std::vector<std::shared_ptr<Parameter>> Registry::All() const {
  std::shared_lock lock(mu_);
  // Returns a copy made under the lock, so callers can iterate without holding it and their
  // pointers keep the parameters alive.
  return order_;
}

}  // namespace norvel::param
