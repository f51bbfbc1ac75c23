// Parameters: one automatable value each, with a plain range for people and
// a normalized 0..1 value for the host. The normalized value is the only
// state and lives in one atomic word, so the audio thread, the controller
// and the editor read and write it without locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/error/error.h"

namespace norvel::param {

inline constexpr ErrorValue ErrInvalidNumber{"invalid number"};
inline constexpr ErrorValue ErrUnknownOption{"unknown option"};
inline constexpr ErrorValue ErrNoOptions{"choice parameter requires at least one option"};
inline constexpr ErrorValue ErrDuplicateID{"parameter ID already registered"};
inline constexpr ErrorValue ErrMissingName{"parameter name must not be empty"};
inline constexpr ErrorValue ErrInvalidRange{"parameter max must be greater than min"};
inline constexpr ErrorValue ErrInvalidCurveFactor{"invalid logarithmic curve factor"};
inline constexpr ErrorValue ErrInvalidStepCount{"invalid step count"};
inline constexpr ErrorValue ErrInvalidSymbol{"invalid parameter symbol"};

// Parameter flags: a host may automate it, it is a list of named values, it selects a program, it
// bypasses the plug-in. Numbered as VST3 numbers them, so that its adapter hands them on as they
// are (it checks that they agree); other formats map them.
inline constexpr std::uint32_t kCanAutomate = 1;
inline constexpr std::uint32_t kIsList = 8;
inline constexpr std::uint32_t kIsProgramChange = 0x8000;
inline constexpr std::uint32_t kIsBypass = 0x10000;

// What a parameter's plain value measures, for the formats that state a value's unit separately
// from its text (an LV2 port's unit, the suffix a CLAP value's text carries). It sits beside
// Parameter::Unit, the text a VST3 host shows next to the value, which stays as hosts and saved
// projects have always seen it, even where it says less (see the harmonizer's layout).
enum class UnitKind : std::uint8_t { None, Cents, Milliseconds, Hertz, Percent };

// The text a display puts after a value of the unit: "cents", "ms", "Hz", "%"; "" for None.
std::string_view UnitLabel(UnitKind kind) noexcept;

// Who reads a value's text. VST3 hosts show a parameter's Unit field beside it, so its texts are
// the bare numbers they have always been; a host without a unit field (CLAP) shows the text alone,
// so there it carries its unit. Every text of either style parses back through the same parser.
enum class TextStyle : std::uint8_t { Bare, WithUnit };

// Whether `symbol` can name a parameter for machines: lower-case ASCII letters, digits and
// underscores, starting with a letter, so that it is a valid LV2 port symbol and C identifier.
bool IsValidSymbol(std::string_view symbol) noexcept;

using FormatFunc = std::function<std::string(double plain, TextStyle style)>;
using ParseFunc = std::function<Result<double>(std::string_view text)>;

// A decimal number in the whole of `text` (no surrounding blanks), with an
// optional sign, "inf", "infinity" or "nan" in any case. Values too large for
// a double are an error; values too small read as (signed) zero.
Result<double> ParseFloat(std::string_view text);

// `text` without the white space around it (ASCII and the Unicode spaces).
std::string_view TrimSpace(std::string_view text);

// A number of `kind` as a person reads it: `decimals` fixed decimals, and in the WithUnit style
// its unit after a space ("-20.00 cents", "10.00 ms", "20.00 %"); frequencies WithUnit as
// FormatFrequency writes them.
std::string FormatNumber(double plain, int decimals, UnitKind kind, TextStyle style);
// A frequency in Hz for a person, with four significant digits (as many as the bare "%.4g" of a
// VST3 display has, so that either reads back as the other shows it): in Hz below 1 kHz ("20.00
// Hz", "632.2 Hz"), in kHz from there ("1.000 kHz", "20.00 kHz"); never an exponent.
std::string FormatFrequency(double hz);
// A number as either style writes it: blanks around it ignored, a minus sign as "-" or U+2212,
// and after it, optionally and in any case, the unit of `kind` ("cents", "cent" or "ct"; "ms";
// "Hz" or "kHz", which counts thousands; "%").
Result<double> ParseNumber(std::string_view text, UnitKind kind);

// Moves a value towards its target over time. Only the target side is used
// by the framework: setting a parameter hands its plain value to SetTarget.
class Smoother {
 public:
  enum class Type : std::uint8_t { None, Linear, Exponential, Logarithmic };

  // Ignores non-finite targets and changes smaller than the threshold.
  void SetTarget(double target);

  double Target() const { return target_.load(std::memory_order_relaxed); }
  double Current() const { return current_.load(std::memory_order_relaxed); }
  double Rate() const { return rate_.load(std::memory_order_relaxed); }
  double Threshold() const { return threshold_.load(std::memory_order_relaxed); }
  Type SmoothingType() const { return type_.load(std::memory_order_relaxed); }
  bool IsSmoothing() const { return smoothing_.load(std::memory_order_acquire); }

  void SetCurrent(double v) { current_.store(v, std::memory_order_relaxed); }
  void SetRate(double v) { rate_.store(v, std::memory_order_relaxed); }
  void SetThreshold(double v) { threshold_.store(v, std::memory_order_relaxed); }
  void SetType(Type t) { type_.store(t, std::memory_order_relaxed); }
  void SetSmoothing(bool on) { smoothing_.store(on, std::memory_order_release); }

  // Working state of the audio thread's stepping; not shared.
  double acknowledgedTarget = 0;
  Type activeMode = Type::None;
  double step = 0;
  double logCurrent = 0;
  double logTarget = 0;
  double logStep = 0;

 private:
  std::atomic<Type> type_{Type::None};
  std::atomic<double> target_{0};
  std::atomic<double> current_{0};
  std::atomic<double> rate_{0};
  std::atomic<double> threshold_{0};
  std::atomic<bool> smoothing_{false};
};

class Builder;
struct ChoiceOption;

class Parameter {
 public:
  Parameter(std::uint32_t id, std::string name);
  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  std::uint32_t ID;
  std::string Name;
  std::string ShortName;
  std::string Unit;  // shown by VST3 hosts beside the value
  // The name formats address the parameter by (an LV2 port symbol), e.g. "delay_a": valid by
  // IsValidSymbol, unique within the instance, and never changed once released, since hosts save
  // values under it. Empty: the parameter has none.
  std::string Symbol;
  UnitKind Kind = UnitKind::None;
  // The group a host may file the parameter under (a CLAP module), e.g. "Voice A"; empty: none.
  std::string Group;
  double Min = 0;
  double Max = 1;
  double DefaultValue = 0;  // normalized
  // The default as the plain value it was given (held to the range), exactly: the normalized
  // default read back as a plain value may differ in its last digits.
  double DefaultPlain = 0;
  // The plain values the product applies, within Min..Max: a value beyond acts as the nearest of
  // them. The formats that speak plain values (LV2, CLAP) offer this range; VST3 keeps Min..Max,
  // on which its normalized values, and so its projects and automation, depend.
  double AppliedMin = 0;
  double AppliedMax = 1;
  std::int32_t StepCount = 0;
  std::uint32_t Flags = kCanAutomate;
  std::int32_t UnitID = 0;

  double GetNormalized() const noexcept;
  // Ignores a non-finite value; clamps into 0..1.
  void SetNormalized(double v) noexcept;
  // A change from the host or the controller: like SetNormalized, but a value that equals the
  // current one at single precision (both clamped) leaves the stored double exactly as it is.
  // Hosts keep values at single precision and, after restoring a project, send every saved
  // value again; neither is an edit. Returns whether the value changed.
  bool ApplyChange(double v) noexcept;
  double GetPlain() const noexcept { return Denormalize(GetNormalized()); }
  // Ignores a non-finite value.
  void SetPlain(double p) noexcept;

  double Normalize(double plain) const noexcept;
  double Denormalize(double normalized) const noexcept;

  // The plain value in force for `plain`: held to the applied range, or what the parameter's own
  // rule makes of it (InForce of the builder).
  double InForce(double plain) const;
  // A plain value of the applied range for a normalized value (the default exactly as given),
  // and the default there.
  double AppliedPlain(double normalized) const noexcept;
  double AppliedDefault() const noexcept;
  // The normalized value for a plain value of the applied range, as a host of it writes one: the
  // stored value itself when `plain` is what it already reads as (at single precision), so that a
  // value beyond the range, which reads as the range's end, stays as it is when the host writes
  // back what it read; else Normalize(plain). Lock-free: the audio thread may call it.
  double NormalizeApplied(double plain) const noexcept;

  // The display text of a normalized value. A value beyond what is in force shows what is in
  // force, then itself in parentheses: "1200.00 (5000.00)".
  std::string FormatValue(double normalized, TextStyle style = TextStyle::Bare) const;
  // The display text of a plain value, without mapping it first.
  std::string FormatPlain(double plain, TextStyle style = TextStyle::Bare) const;
  // A text of either style, as a normalized value. "X (Y)" reads as Y, the value that showed as
  // X, unless X was edited to show another value in force: then X.
  Result<double> ParseValue(std::string_view text) const;
  Result<double> ParsePlain(std::string_view text) const;

  // The smoother stays owned by the caller and must outlive the parameter
  // or be removed (nullptr) first.
  void SetSmoother(Smoother* smoother) noexcept { smoother_.store(smoother, std::memory_order_release); }
  Smoother* GetSmoother() const noexcept { return smoother_.load(std::memory_order_acquire); }

  double LogarithmicFactor() const noexcept { return logFactor_; }
  bool HasFormatter() const noexcept { return static_cast<bool>(format_); }
  bool HasParser() const noexcept { return static_cast<bool>(parse_); }

 private:
  friend class Builder;

  std::atomic<std::uint64_t> value_{0};
  std::atomic<Smoother*> smoother_{nullptr};
  double logFactor_ = 0;
  double logScale_ = 0;
  bool applied_ = false;  // AppliedMin/AppliedMax set by the builder
  FormatFunc format_;
  ParseFunc parse_;
  std::function<double(double)> inForce_;

  std::string formatOne(double plain, TextStyle style) const;
};

struct BuildResult {
  std::shared_ptr<Parameter> param;
  Error err;
};

// Configures a parameter fluently and reports every misuse at once, at
// build time.
class Builder {
 public:
  Builder(std::uint32_t id, std::string name);

  Builder& Range(double min, double max);
  Builder& Default(double plain);
  Builder& Unit(std::string unit);
  Builder& Symbol(std::string symbol);
  Builder& Kind(UnitKind kind);
  Builder& Steps(std::int32_t n);
  Builder& Logarithmic(double k);
  Builder& Group(std::string group);
  // The plain range the product applies (see Parameter::AppliedMin); the whole range without it.
  Builder& Applies(double min, double max);
  // What is in force for a plain value when that depends on more than the applied range (another
  // parameter's value); it must stay within the applied range.
  Builder& InForce(std::function<double(double plain)> inForce);
  Builder& Formatter(FormatFunc format, ParseFunc parse);
  // The same text in both styles.
  Builder& Formatter(std::function<std::string(double plain)> format, ParseFunc parse);
  // The displays shared by every format, each with its parser:
  // a number with fixed decimals, its unit in the WithUnit style (FormatNumber, ParseNumber);
  Builder& Number(int decimals);
  // a switch: "0" and "1" bare, "Off" and "On" with unit; either parses, in any case;
  Builder& Switch();
  // named values: each option's name, parsed by it or an alias, in any case, blanks around ignored.
  Builder& Names(std::vector<ChoiceOption> options);
  Builder& AddFlags(std::uint32_t flags);
  Builder& RemoveFlags(std::uint32_t flags);

  // Sets the default, validates, and returns the parameter even when the
  // error is set.
  BuildResult TryBuild();
  // The parameter only when it is valid.
  Result<std::shared_ptr<Parameter>> Build();

  // The parameter under construction.
  Parameter& Param() { return *param_; }

 private:
  friend Builder Choice(std::uint32_t, std::string, std::vector<ChoiceOption>);

  std::shared_ptr<Parameter> param_;
  double rawDefault_ = 0;
  std::vector<Error> errors_;
};

inline Builder New(std::uint32_t id, std::string name) { return Builder(id, std::move(name)); }

struct ChoiceOption {
  double Value = 0;
  std::string Name;
  std::vector<std::string> Aliases;
};

// A list parameter whose plain values are the options' values 0, 1, 2, ..., shown by Names.
Builder Choice(std::uint32_t id, std::string name, std::vector<ChoiceOption> options);

// One plug-in instance's parameters by ID, in registration order.
class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Registers in turn; stops at the first ID already present, keeping the
  // ones registered before it. Null entries are skipped.
  Error Add(std::initializer_list<std::shared_ptr<Parameter>> params);
  Error Add(const std::vector<std::shared_ptr<Parameter>>& params);
  Error Add(std::shared_ptr<Parameter> param);

  Parameter* Get(std::uint32_t id) const;
  std::pair<Parameter*, bool> GetOK(std::uint32_t id) const;
  std::pair<double, bool> GetNormalized(std::uint32_t id) const;
  Parameter* GetByIndex(std::int32_t index) const;
  std::int32_t Count() const;
  std::vector<std::shared_ptr<Parameter>> All() const;

 private:
  template <class It>
  Error addRange(It first, It last);

  mutable std::shared_mutex mu_;
  std::unordered_map<std::uint32_t, std::shared_ptr<Parameter>> byID_;
  std::vector<std::shared_ptr<Parameter>> order_;
};

inline std::unique_ptr<Registry> NewRegistry() { return std::make_unique<Registry>(); }

}  // namespace norvel::param
