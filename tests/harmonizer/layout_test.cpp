#include "harmonizer/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "brevik_version.h"
#include "harmonizer/processor.h"
#include "harmonizer/registration.h"

namespace {

using brevik::processor;

struct RowCase {
  std::uint32_t id;
  const char* name;
  double min, max;                // the VST3 range
  double appliedMin, appliedMax;  // what the signal path applies, as LV2 and CLAP offer it
  const char* unit;
  int steps;
  const char* group;
  const char* display;          // of the fresh instance, as VST3 shows it
  const char* displayWithUnit;  // and as CLAP does
};

void expectLayout(processor& p, const std::vector<RowCase>& rows) {
  auto* reg = p.GetParameters();
  ASSERT_EQ(reg->Count(), static_cast<int>(rows.size()));
  for (int i = 0; i < reg->Count(); ++i) {
    const auto& want = rows[i];
    auto* got = reg->GetByIndex(i);
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got->ID, want.id);
    EXPECT_EQ(got->Name, want.name);
    EXPECT_EQ(got->ShortName, want.name);
    EXPECT_EQ(got->Min, want.min);
    EXPECT_EQ(got->Max, want.max);
    EXPECT_EQ(got->AppliedMin, want.appliedMin);
    EXPECT_EQ(got->AppliedMax, want.appliedMax);
    EXPECT_EQ(got->Unit, want.unit);
    EXPECT_EQ(got->StepCount, want.steps);
    EXPECT_EQ(got->Group, want.group);
    EXPECT_EQ(got->Flags, 1u);
    // Every display reads its own texts back, units and names included.
    EXPECT_TRUE(got->HasParser());
    EXPECT_EQ(got->FormatValue(got->GetNormalized()), want.display);
    EXPECT_EQ(got->FormatValue(got->GetNormalized(), norvel::param::TextStyle::WithUnit), want.displayWithUnit);
  }
}

TEST(Layout, CurrentClassParametersAndTheirFreshDisplay) {
  processor p(false);
  expectLayout(p, {
                      {0, "Encoding", 0, 1, 0, 1, "", 1, "", "L/R", "L/R"},
                      {1, "Semi Tones A", -12000, 12000, -1200, 1200, "", 0, "Voice A", "-20.00", "-20.00 cents"},
                      {2, "Delay A", 0, 200, 0, 200, "ms", 0, "Voice A", "10.00", "10.00 ms"},
                      {3, "Lowpass Filter A", 20, 20000, 20, 20000, "Hz", 0, "Voice A", "2e+04", "20.00 kHz"},
                      {4, "Mix A", -100, 100, -100, 100, "%", 0, "Voice A", "0.00", "0.00 %"},
                      {5, "Semi Tones B", -12000, 12000, -1200, 1200, "", 0, "Voice B", "20.00", "20.00 cents"},
                      {6, "Delay B", 0, 200, 0, 200, "ms", 0, "Voice B", "10.00", "10.00 ms"},
                      {7, "Lowpass Filter B", 20, 20000, 20, 20000, "Hz", 0, "Voice B", "2e+04", "20.00 kHz"},
                      {8, "Mix B", -100, 100, -100, 100, "%", 0, "Voice B", "0.00", "0.00 %"},
                      {9, "Use AntiAlias Filter", 0, 1, 0, 1, "", 1, "Engine", "1", "On"},
                      {10, "Use Quick Seek", 0, 1, 0, 1, "", 1, "Engine", "1", "On"},
                      {11, "Use Auto Settings", 0, 1, 0, 1, "", 1, "Windows", "1", "On"},
                      {12, "Sequence", 1, 100, 8, 100, "", 0, "Windows", "100.00", "100.00 ms"},
                      {13, "Seek Window", 1, 100, 1, 100, "", 0, "Windows", "22", "22.00 ms"},
                      {14, "Overlap", 1, 100, 1, 32, "", 0, "Windows", "8", "8.00 ms"},
                  });
  // The lowpass owners are logarithmic and open; no factory value lies below a minimum, so the
  // aliases stay unset.
  EXPECT_EQ(p.controls()[3]->LogarithmicFactor(), 1000);
  EXPECT_EQ(p.controls()[3]->GetPlain(), 20000);
  ASSERT_EQ(p.aliases().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.aliases()[i]->ID, static_cast<std::uint32_t>(brevik::aliasIDs[i]));
    EXPECT_EQ(p.aliases()[i]->Name, "Factory value");
    EXPECT_EQ(p.aliases()[i]->GetNormalized(), 0);
  }
  EXPECT_EQ(p.LatencyAt(44100), 5384u);
  // The voices sound on past the latency by their 10 ms delay and what the engines hold back.
  EXPECT_GT(p.GetTailSamples(), 480u);
}

TEST(Layout, EarlyClassKeepsItsNineParameters) {
  processor p(true);
  expectLayout(p, {
                      {0, "Encoding", 0, 1, 0, 1, "", 1, "", "L/R", "L/R"},
                      {1, "Semi Tones A", -12000, 12000, -1200, 1200, "", 0, "Voice A", "-20.00", "-20.00 cents"},
                      {2, "Delay A", 0, 200, 0, 200, "ms", 0, "Voice A", "10.00", "10.00 ms"},
                      {3, "Mix A", -100, 100, -100, 100, "%", 0, "Voice A", "0.00", "0.00 %"},
                      {4, "Semi Tones B", -12000, 12000, -1200, 1200, "", 0, "Voice B", "20.00", "20.00 cents"},
                      {5, "Delay B", 0, 200, 0, 200, "ms", 0, "Voice B", "10.00", "10.00 ms"},
                      {6, "Mix B", -100, 100, -100, 100, "%", 0, "Voice B", "0.00", "0.00 %"},
                      {7, "Use AntiAlias Filter", 0, 1, 0, 1, "", 1, "Engine", "1", "On"},
                      {8, "Use Quick Seek", 0, 1, 0, 1, "", 1, "Engine", "0", "Off"},
                  });
  EXPECT_TRUE(p.aliases().empty());
  EXPECT_EQ(p.LatencyAt(44100), 5248u);
}

// 44.1 kHz keeps each class's own figure (122.1 ms, 119.0 ms in 2009); every other rate gets the
// voices' delay from the engine's window arithmetic, about 118 ms, the same in both classes.
TEST(Layout, LatencyFollowsTheRate) {
  processor modern(false), early(true);
  const struct {
    double rate;
    std::uint32_t modern, early;
  } cases[] = {{8000, 975, 975},       {22050, 2626, 2626},   {44100, 5384, 5248},   {44100.4, 5384, 5248},
               {44101, 5216, 5216},    {48000, 5675, 5675},   {88200, 10397, 10397}, {96000, 11315, 11315},
               {176400, 20760, 20760}, {192000, 22595, 22595}};
  for (const auto& c : cases) {
    EXPECT_EQ(modern.LatencyAt(c.rate), c.modern) << c.rate;
    EXPECT_EQ(early.LatencyAt(c.rate), c.early) << c.rate;
  }
}

TEST(Layout, AliasDisplay) {
  EXPECT_EQ(brevik::formatAlias(20000, 20, 0.5), "2e+04");
  EXPECT_EQ(brevik::formatAlias(632.159, 20, 0.5), "632.2");
  EXPECT_EQ(brevik::formatAlias(20, 20, 0), "20");
  EXPECT_EQ(brevik::formatAlias(20, 20, 14.5 / 21), "13.5");
  EXPECT_EQ(brevik::formatAlias(1, 1, 0.5), "0");
  EXPECT_EQ(brevik::formatG4(0.00001234), "1.234e-05");
  EXPECT_EQ(brevik::encodeAlias(13.5, 20), 14.5 / 21);
  EXPECT_EQ(brevik::encodeAlias(52.5, 20), 0);
}

// What the texts show follows what the signal path applies: beyond the applied range the end in
// force and the value itself; the overlap also under half the sequence.
TEST(Layout, TextsShowWhatIsInForce) {
  processor p(false);
  using norvel::param::TextStyle;
  auto& shift = *p.controls()[brevik::kSemiTonesA];
  auto& sequence = *p.controls()[brevik::kSequence];
  auto& seek = *p.controls()[brevik::kSeekWindow];
  auto& overlap = *p.controls()[brevik::kOverlap];
  auto text = [](const norvel::param::Parameter& q, TextStyle style) {
    return q.FormatValue(q.GetNormalized(), style);
  };
  p.ControllerParameterChanged(brevik::kSemiTonesA, shift.Normalize(-5000));
  EXPECT_EQ(text(shift, TextStyle::Bare), "-1200.00 (-5000.00)");
  EXPECT_EQ(text(shift, TextStyle::WithUnit), "-1200.00 cents (-5000.00)");
  p.ControllerParameterChanged(brevik::kSequence, sequence.Normalize(20));
  p.ControllerParameterChanged(brevik::kOverlap, overlap.Normalize(20));
  EXPECT_EQ(text(overlap, TextStyle::Bare), "9 (20)");
  EXPECT_EQ(text(overlap, TextStyle::WithUnit), "9.00 ms (20)");
  p.ControllerParameterChanged(brevik::kSequence, sequence.Normalize(100));
  EXPECT_EQ(text(overlap, TextStyle::WithUnit), "20.00 ms");
  p.ControllerParameterChanged(brevik::kOverlap, overlap.Normalize(50));
  EXPECT_EQ(text(overlap, TextStyle::Bare), "32 (50)");
  // "auto" reads back while the factory value makes the minimum the engine's own seek window, as
  // banks saved before hold it.
  seek.SetNormalized(0);
  p.aliases()[2]->SetNormalized(brevik::encodeAlias(0, 1));
  EXPECT_EQ(text(seek, TextStyle::WithUnit), "auto");
  EXPECT_EQ(*seek.ParseValue(" Auto "), 0);
  p.ControllerParameterChanged(brevik::kSeekWindow, seek.Normalize(30));
  EXPECT_EQ(text(seek, TextStyle::WithUnit), "30.00 ms");
  EXPECT_FALSE(seek.ParseValue("auto").ok());
  // The texts of what a factory value below the minimum does.
  EXPECT_EQ(brevik::factoryValueText(brevik::kLowpassA, 0), "0 Hz");
  EXPECT_EQ(brevik::factoryValueText(brevik::kLowpassB, 1), "1.000 Hz");
  EXPECT_EQ(brevik::factoryValueText(brevik::kSeekWindow, 0), "auto");
  EXPECT_EQ(brevik::factoryValueText(brevik::kSeekWindow, 0.6), "1.00 ms");
  EXPECT_EQ(brevik::factoryValueText(brevik::kOverlap, 0), "1.00 ms");
  // The window rules.
  EXPECT_EQ(brevik::appliedSequence(3), 8);
  EXPECT_EQ(brevik::appliedSequence(8.5f), 8);
  EXPECT_EQ(brevik::appliedSequence(9.5f), 10);
  EXPECT_EQ(brevik::appliedSeekWindow(-0.4f), 0);
  EXPECT_EQ(brevik::appliedSeekWindow(15.5f), 16);
  EXPECT_EQ(brevik::appliedOverlap(0, 8), 1);
  EXPECT_EQ(brevik::appliedOverlap(20, 8), 3);
  EXPECT_EQ(brevik::appliedOverlap(50, 100), 32);
}

TEST(Layout, HostChangeOfAnOwnerDropsItsFactoryValue) {
  // As a bank saved before holds them: the owners at their minimum, 0 Hz and 1 Hz in the aliases.
  processor p(false);
  auto& lowA = *p.controls()[3];
  lowA.SetNormalized(0);
  p.controls()[7]->SetNormalized(0);
  p.aliases()[0]->SetNormalized(1.0 / 21);
  p.aliases()[1]->SetNormalized(2.0 / 21);
  EXPECT_EQ(lowA.FormatValue(lowA.GetNormalized()), "0");
  p.AutomationParameterChanged(3, lowA.Normalize(1000));
  EXPECT_EQ(p.aliases()[0]->GetNormalized(), 0);
  EXPECT_EQ(lowA.FormatValue(lowA.GetNormalized()), "1000");
  p.ControllerParameterChanged(3, 0);
  EXPECT_EQ(lowA.FormatValue(lowA.GetNormalized()), "20");
  // Other aliases keep theirs; the stored value is single precision.
  EXPECT_DOUBLE_EQ(p.aliases()[1]->GetNormalized(), 2.0 / 21);
  p.AutomationParameterChanged(1, 0.1);
  EXPECT_EQ(p.controls()[1]->GetNormalized(), static_cast<double>(0.1f));
  // IDs at or beyond the controls (the program parameter) are not the processor's business.
  p.AutomationParameterChanged(15, 1);
  p.AutomationParameterChanged(99, 1);
}

TEST(Layout, FactoryProgramList) {
  for (bool early : {false, true}) {
    processor p(early);
    const auto list = p.FactoryPrograms();
    EXPECT_EQ(list.ID, 0);
    EXPECT_EQ(list.Name, "Brevik");
    EXPECT_EQ(list.ParameterID, early ? 9u : 15u);
    EXPECT_EQ(list.Names, (std::vector<std::string>{"Default", "FaderWear", "Mid/Side Adventure", "Distance Doppler"}));
    EXPECT_EQ(list.DefaultIndex, 0);
  }
}

// Every program of both classes, by parameter name: the 2009 values, and in the current class
// both filters open and the engine's own windows at no shift, with its own switches.
TEST(Layout, ProgramsApplyTheirTablesByName) {
  const std::vector<std::string> names = {"Encoding",
                                          "Semi Tones A",
                                          "Delay A",
                                          "Mix A",
                                          "Semi Tones B",
                                          "Delay B",
                                          "Mix B",
                                          "Use AntiAlias Filter",
                                          "Use Quick Seek",
                                          "Lowpass Filter A",
                                          "Lowpass Filter B",
                                          "Use Auto Settings",
                                          "Sequence",
                                          "Seek Window",
                                          "Overlap"};
  // Plain values per program, in the order of `names`; the 2009 class has the first nine, with
  // its own "Use Quick Seek" of 0.
  const double programs[4][15] = {
      {0, -20, 10, 0, 20, 10, 0, 1, 1, 20000, 20000, 1, 100, 22, 8},
      {0, -9, 13.5, 52.5, 9, 14.1, 50, 1, 1, 20000, 20000, 1, 100, 22, 8},
      {1, -6, 23.1, 52.5, 6, 21.6, 50, 1, 1, 20000, 20000, 1, 100, 22, 8},
      {0, 16, 48.2, 13.5, -13, 79.1, 63.5, 1, 1, 20000, 20000, 1, 100, 22, 8},
  };
  for (bool early : {false, true}) {
    for (int program = 0; program < 4; ++program) {
      // From a fresh instance (program 0 is where it starts) and by selection from another.
      processor p(early);
      if (program != 0) p.ApplyFactoryProgram(program);
      auto* reg = p.GetParameters();
      for (std::size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE((early ? "2009 " : "current ") + std::to_string(program) + " " + names[k]);
        const norvel::param::Parameter* param = nullptr;
        for (int i = 0; i < reg->Count(); ++i) {
          if (reg->GetByIndex(i)->Name == names[k]) param = reg->GetByIndex(i);
        }
        if (early && k >= 9) {
          EXPECT_EQ(param, nullptr);
          continue;
        }
        ASSERT_NE(param, nullptr);
        const double want = early && names[k] == "Use Quick Seek" ? 0 : programs[program][k];
        EXPECT_NEAR(param->GetPlain(), want, 1e-9 * std::max(1.0, std::abs(want)));
      }
      for (const auto& alias : p.aliases()) EXPECT_EQ(alias->GetNormalized(), 0);
    }
  }
}

// Banks saved before hold factory values below a minimum in their alias slots; they act as the
// values themselves, and the 2009 class reads none.
TEST(Layout, OldBanksFactoryValuesStillAct) {
  processor modern(false), early(true);
  modern.controls()[3]->SetNormalized(0);
  modern.aliases()[0]->SetNormalized(brevik::encodeAlias(13.5, 20));
  EXPECT_EQ(modern.controls()[3]->FormatValue(modern.controls()[3]->GetNormalized()), "13.5");
  EXPECT_NEAR(modern.values()[brevik::kLowpassA], 13.5f, 1e-5);
  const auto v = early.values();
  EXPECT_EQ(v[brevik::kLowpassA], 0);
  EXPECT_EQ(v[brevik::kSequence], 0);
}

using Kind = norvel::param::UnitKind;

struct SymbolCase {
  const char* symbol;
  Kind kind;
};

// The registered parameters in ID order, then the bypass, which the core registers last.
void expectSymbols(processor& p, const std::vector<SymbolCase>& rows) {
  auto* reg = p.GetParameters();
  std::vector<const norvel::param::Parameter*> params;
  for (int i = 0; i < reg->Count(); ++i) params.push_back(reg->GetByIndex(i));
  params.push_back(p.BypassParameter().get());
  ASSERT_EQ(params.size(), rows.size());
  // The program parameter the core registers is to be "program"; no symbol of ours may take it.
  std::set<std::string> seen = {"program"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& got = *params[i];
    SCOPED_TRACE(got.Name);
    EXPECT_EQ(got.Symbol, rows[i].symbol);
    EXPECT_EQ(got.Kind, rows[i].kind);
    EXPECT_TRUE(norvel::param::IsValidSymbol(got.Symbol));
    EXPECT_TRUE(seen.insert(got.Symbol).second) << "symbol used twice: " << got.Symbol;
    // Where the VST3 unit text says anything, the unit kind says the same.
    if (!got.Unit.empty()) {
      EXPECT_EQ(norvel::param::UnitLabel(got.Kind), got.Unit);
    }
  }
  // The hidden factory-value parameters are no host's business.
  for (const auto& alias : p.aliases()) EXPECT_EQ(alias->Symbol, "");
}

// Hosts save values under these names: they never change once released.
TEST(Layout, SymbolsAndUnitKindsOfTheCurrentClass) {
  processor p(false);
  expectSymbols(p, {
                       {"encoding", Kind::None},
                       {"semitones_a", Kind::Cents},
                       {"delay_a", Kind::Milliseconds},
                       {"lowpass_a", Kind::Hertz},
                       {"mix_a", Kind::Percent},
                       {"semitones_b", Kind::Cents},
                       {"delay_b", Kind::Milliseconds},
                       {"lowpass_b", Kind::Hertz},
                       {"mix_b", Kind::Percent},
                       {"use_antialias", Kind::None},
                       {"use_quick_seek", Kind::None},
                       {"use_auto_settings", Kind::None},
                       {"sequence", Kind::Milliseconds},
                       {"seek_window", Kind::Milliseconds},
                       {"overlap", Kind::Milliseconds},
                       {"bypass", Kind::None},
                   });
}

TEST(Layout, SymbolsAndUnitKindsOfTheEarlyClass) {
  processor p(true);
  expectSymbols(p, {
                       {"encoding", Kind::None},
                       {"semitones_a", Kind::Cents},
                       {"delay_a", Kind::Milliseconds},
                       {"mix_a", Kind::Percent},
                       {"semitones_b", Kind::Cents},
                       {"delay_b", Kind::Milliseconds},
                       {"mix_b", Kind::Percent},
                       {"use_antialias", Kind::None},
                       {"use_quick_seek", Kind::None},
                       {"bypass", Kind::None},
                   });
}

TEST(ClassInfo, TheNamesOfEveryFormatAndTheVST3Category) {
  using norvel::plugin::Feature;
  const struct {
    bool early;
    const char* id;
    const char* name;
    const char* uri;
  } cases[] = {
      {false, "org.kovproject.brevik", "Quellon", "https://kovproject.org/brevik"},
      {true, "org.kovproject.brevik-2009", "Quellon (2009)", "https://kovproject.org/brevik-2009"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const norvel::plugin::Info info = brevik::brevik(c.early).GetInfo();
    EXPECT_EQ(info.ID, c.id);
    EXPECT_EQ(info.Name, c.name);
    EXPECT_EQ(info.Version, BREVIK_VERSION);
    EXPECT_EQ(info.Vendor, "KOV Project");
    EXPECT_EQ(info.Category, "Fx|Pitch Shift");
    EXPECT_EQ(info.Features, (std::vector<Feature>{Feature::AudioEffect, Feature::PitchShifter, Feature::Stereo}));
    EXPECT_EQ(info.URI(), c.uri);
    // One sentence, for a browser's line.
    ASSERT_FALSE(info.Description.empty());
    EXPECT_EQ(info.Description.find('\n'), std::string::npos);
    EXPECT_EQ(info.Description.back(), '.');
  }
  const norvel::Product product = brevik::Product();
  EXPECT_EQ(product.Factory.Vendor, "KOV Project");
}

TEST(ClassInfo, VST3SubCategoriesOfFeatures) {
  using norvel::plugin::Feature;
  const struct {
    std::vector<Feature> features;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{Feature::Stereo}, ""},
      {{Feature::AudioEffect}, "Fx"},
      {{Feature::AudioEffect, Feature::Stereo, Feature::PitchShifter}, "Fx|Pitch Shift"},
      {{Feature::PitchShifter, Feature::AudioEffect}, "Pitch Shift|Fx"},
  };
  for (const auto& c : cases) EXPECT_EQ(norvel::plugin::VST3SubCategories(c.features), c.text) << c.text;
}

TEST(ClassInfo, URIFromTheID) {
  const struct {
    const char* id;
    const char* uri;  // "": the ID has no domain and name to make one from
  } cases[] = {
      {"org.kovproject.brevik", "https://kovproject.org/brevik"},
      {"org.kovproject.brevik.extra", "https://kovproject.org/brevik.extra"},
      {"org.kovproject", ""},
      {"org.kovproject.", ""},
      {".kovproject.brevik", ""},
      {"org..brevik", ""},
      {"brevik", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    norvel::plugin::Info info{.ID = c.id, .Name = "", .Version = "", .Vendor = "", .Category = ""};
    EXPECT_EQ(info.URI(), c.uri) << c.id;
  }
}

}  // namespace
