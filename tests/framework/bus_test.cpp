/*
 * Checks bus configurations: the ready-made stereo layouts, the builder, validation and
 * activation. A bus is addressed by media type, direction and an index that counts only among the
 * buses sharing both. Activation works through a live flag that copies of a configuration share; a
 * bus without one falls back on its own field. The builder gathers the errors of its setters, and
 * validation reports those before it applies its own rules.
 */
#include "framework/bus/bus.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace norvel::bus {
namespace {

TEST(Bus, StereoEffectLayout) {
  for (const Configuration& c : {NewEffectStereo(), Stereo()}) {
    ASSERT_EQ(c.AudioBuses.size(), 2u);
    EXPECT_TRUE(c.EventBuses.empty());
    EXPECT_EQ(c.GetBusCount(kAudio, kInput), 1);
    EXPECT_EQ(c.GetBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(c.GetBusCount(kEvent, kInput), 0);
    // A media type that does not exist has zero buses; it is not an error.
    EXPECT_EQ(c.GetBusCount(7, kOutput), 0);

    auto in = c.GetBusInfo(kAudio, kInput, 0);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->Name, "Stereo In");
    EXPECT_EQ(in->ChannelCount, 2);
    EXPECT_EQ(in->BusType, kMain);
    EXPECT_TRUE(in->IsActive);
    EXPECT_TRUE(in->DefaultActive);
    ASSERT_TRUE(in->Active);

    // The plain numbers are the ones the constants stand for: media type 0 is audio, direction 1
    // is output.
    auto out = c.GetBusInfo(0, 1, 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Name, "Stereo Out");
    EXPECT_EQ(out->Direction, kOutput);
    // One past the end, a negative index and a media type without buses all give an empty result.
    EXPECT_FALSE(c.GetBusInfo(0, 1, 1));
    EXPECT_FALSE(c.GetBusInfo(0, 1, -1));
    EXPECT_FALSE(c.GetBusInfo(1, 0, 0));
  }
}

TEST(Bus, ActivationGoesThroughTheSharedFlag) {
  Configuration c = NewEffectStereo();
  Configuration copy = c;
  // SetBusActive returns an Error, so false means that it succeeded.
  ASSERT_FALSE(c.SetBusActive(0, 0, 0, false));
  EXPECT_FALSE(c.GetBusInfo(0, 0, 0)->IsActive);
  EXPECT_FALSE(copy.GetBusInfo(0, 0, 0)->IsActive);  // copies share the live flag
  // Only the live state changes: the default stays, and the output bus has a flag of its own.
  EXPECT_TRUE(c.GetBusInfo(0, 0, 0)->DefaultActive);
  EXPECT_TRUE(c.GetBusInfo(0, 1, 0)->IsActive);
  ASSERT_FALSE(copy.SetBusActive(0, 0, 0, true));
  EXPECT_TRUE(c.GetBusInfo(0, 0, 0)->IsActive);

  Error err = c.SetBusActive(1, 0, 0, true);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Is(ErrBusNotFound));
  EXPECT_EQ(err.Message(), "bus not found: mediaType=1, direction=0, index=0");
  EXPECT_EQ(c.SetBusActive(0, 1, 3, true).Message(), "bus not found: mediaType=0, direction=1, index=3");
}

TEST(Bus, BusWithoutLiveFlagUsesItsOwnState) {
  Configuration c;
  Info b;
  b.MediaType = kAudio;
  b.Direction = kOutput;
  b.ChannelCount = 1;
  b.Name = "Mono";
  b.IsActive = true;
  c.AudioBuses.push_back(b);
  // With no flag to write to, the change must land in the configuration's own entry, where
  // GetBusInfo then finds it.
  ASSERT_FALSE(c.SetBusActive(0, 1, 0, false));
  EXPECT_FALSE(c.GetBusInfo(0, 1, 0)->IsActive);
}

TEST(Bus, IndicesCountPerDirectionInListOrder) {
  auto c = NewBuilder()
               .WithAudioOutput("Main Out", 2)
               .WithAudioInput("Main In", 2)
               .WithAudioInput("Side", 1, kAux, false)
               .WithAudioOutput("Aux Out", 4, kAux)
               .Build();
  ASSERT_TRUE(c.ok()) << c.error().Message();
  // The list holds Main Out, Main In, Side, Aux Out. Input 1 is therefore Side, at list position
  // 2, and output 1 is Aux Out, at position 3.
  EXPECT_EQ(c->GetBusCount(0, 0), 2);
  EXPECT_EQ(c->GetBusInfo(0, 0, 1)->Name, "Side");
  EXPECT_FALSE(c->GetBusInfo(0, 0, 1)->IsActive);
  EXPECT_EQ(c->GetBusInfo(0, 1, 1)->Name, "Aux Out");
  // FindBus points into the list itself and does not return a copy, so the pointer lasts only as
  // long as the vector keeps its storage.
  EXPECT_EQ(c->FindBus(0, 1, 0), &c->AudioBuses[0]);
}

// An auxiliary output does not satisfy the main-output rule, but an event output alone does. 32
// channels pass and 33 fail. Rows with a cause and no message check the cause only.
TEST(Bus, Validation) {
  struct Case {
    Builder b;
    const ErrorValue* cause;  // null: valid
    const char* message;
  };
  Case cases[] = {
      {NewBuilder().WithStereoInput("In"), &ErrNoMainOutputBus,
       "configuration must have at least one main output bus (audio or event)"},
      {NewBuilder().WithStereoInput("In").WithAudioOutput("Aux", 2, kAux), &ErrNoMainOutputBus, nullptr},
      {NewBuilder().WithEventOutput("Notes"), nullptr, nullptr},
      {NewBuilder().WithAudioOutput("Big", 33), &ErrChannelCountTooHigh,
       "channel count exceeds maximum: 33 exceeds 32 for bus \"Big\""},
      {NewBuilder().WithAudioOutput("Max", 32), nullptr, nullptr},
      {NewBuilder().WithStereoOutput("Out").WithAudioInput("None", 0), &ErrInvalidChannelCount,
       "invalid channel count 0 for bus \"None\""},
      {NewBuilder().WithStereoOutput("Out").WithAudioInput("Neg", -1), &ErrInvalidChannelCount,
       "invalid channel count -1 for bus \"Neg\""},
      // Event buses are not checked for channel counts.
      {NewBuilder().WithStereoOutput("Out").WithEventInput("Notes", 0), nullptr, nullptr},
      // The main-output rule comes before the channel counts.
      {NewBuilder().WithAudioInput("Bad", 0), &ErrNoMainOutputBus, nullptr},
  };
  for (auto& c : cases) {
    Error err = c.b.Validate();
    if (c.cause == nullptr) {
      EXPECT_FALSE(err) << err.Message();
      continue;
    }
    EXPECT_TRUE(err.Is(*c.cause)) << err.Message();
    if (c.message != nullptr) {
      EXPECT_EQ(err.Message(), c.message);
    }
  }
}

TEST(Bus, BuilderErrorsAreJoinedFirst) {
  auto b = NewBuilder().WithAudioOutput("", 2).WithAudioInput("X", 2, 5).WithAudioOutput("Big", 40);
  Error err = b.Validate();
  // The setter errors appear in call order, one per line. The 40 channels of "Big" go unreported,
  // because validation ends at the builder errors.
  EXPECT_EQ(err.Message(),
            "builder errors: bus name must not be empty (audio output)\n"
            "invalid bus type 5 for bus \"X\"");
  EXPECT_TRUE(err.Is(ErrMissingBusName));
  EXPECT_TRUE(err.Is(ErrInvalidBusType));
  EXPECT_FALSE(err.Is(ErrChannelCountTooHigh));
  EXPECT_FALSE(b.Build().ok());
}

TEST(Bus, MustBuildFailsLoudly) {
  // A configuration that cannot be built throws here, where Build would return the error for the
  // caller to handle.
  EXPECT_THROW(NewBuilder().WithStereoInput("In").MustBuild(), std::logic_error);
  EXPECT_NO_THROW(NewBuilder().WithStereoOutput("Out").MustBuild());
}

}  // namespace
}  // namespace norvel::bus
