// The harmonizer's processor: one instance of "Quellon" or "Quellon (2009)". Two voices, each a
// mono pitch-engine stream with its own delay line, low-pass (current class) and mix; the dry
// input runs through a second pair of delay lines that match the reported latency.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "instance/editor.h"
#include "harmonizer/engine/engine.h"
#include "harmonizer/layout.h"
#include "instance/plugin.h"
#include "harmonizer/programbank/bank.h"
#include "harmonizer/signal/elastic.h"
#include "harmonizer/signal/signal.h"

namespace brevik {

inline constexpr norvel::ErrorValue ErrInvalidFactoryValues{"invalid Brevik factory values"};
inline constexpr norvel::ErrorValue ErrNoRealtimeSettings{
    "Brevik requires a pitch engine library with realtime settings support"};

// Every parameter as the signal path uses it, indexed like the current layout.
using Values = std::array<float, kModernControls>;

class processor final : public norvel::BaseProcessor,
                        public norvel::TerminatingProcessor,
                        public norvel::ProcessingStateProcessor,
                        public norvel::BypassProvider,
                        public norvel::TrailingParameterProvider,
                        public norvel::StatefulProcessor,
                        public norvel::AutomationParameterProcessor,
                        public norvel::ControllerParameterProcessor,
                        public norvel::FactoryProgramProvider,
                        public norvel::EditorProvider {
 public:
  explicit processor(bool early);
  ~processor() override;

  // Setup thread: loads the engine library and sizes every buffer.
  norvel::Error Initialize(double rate, std::int32_t maxBlock) override;
  norvel::Error Terminate() override;
  // The latency with the present parameters at the rate of the last successful Initialize
  // (48000 Hz before any): what the dry path waits, and the host compensates. 0 with "Zero
  // Latency" on.
  std::uint32_t GetLatencySamples() override;
  // The class's latency at `rate` with the engine's own windows: its own figure at 44100 Hz,
  // elsewhere the voices' delay at no shift as the engine's windows give it.
  std::uint32_t LatencyAt(double rate) const;
  // The latency for the values `v` at the present rate: with manual windows (current class), the
  // voices' delay at no shift with those windows, at every rate; else LatencyAt. This is where the
  // voices come out in either mode.
  std::uint32_t LatencyFor(const Values& v) const;
  // How long the output goes on sounding, above -80 dB FS, after the input stops and the latency
  // has passed: each voice's delay line, engine and output, and the decay of its low-pass, with
  // the present settings (any thread).
  std::uint32_t GetTailSamples() override;
  // Activation starts the signal over, exactly like a new instance.
  norvel::Error SetActive(bool active) override;
  // May come on the audio thread: the next block starts the signal over, without allocating.
  norvel::Error SetProcessing(bool processing) override;
  // Audio thread.
  void ProcessAudio(norvel::process::Context& ctx) override;

  void AutomationParameterChanged(std::uint32_t id, double normalized) override;
  void ControllerParameterChanged(std::uint32_t id, double normalized) override;

  // "Bypass": the output becomes the input delayed by the latency, through a short crossfade,
  // while the voices keep running. Not a control: no program holds it and the editor shows none.
  std::shared_ptr<norvel::param::Parameter> BypassParameter() override { return bypass_; }
  // "Zero Latency", after the bypass: the dry path is the input itself, with no delay, and the
  // reported latency 0; the voices stay where they are, behind it. For playing through the
  // plug-in live. Not automatable (it moves the latency), saved with the state, in no program.
  std::vector<std::shared_ptr<norvel::param::Parameter>> TrailingParameters() override { return {zeroLatency_}; }
  bool zeroLatency() const { return zeroLatency_->GetNormalized() > 0.5; }

  norvel::FactoryProgramList FactoryPrograms() override;
  void ApplyFactoryProgram(std::int32_t index) override;

  std::unique_ptr<norvel::EditorView> CreateEditor(norvel::EditorContext context) override;

  norvel::Error SaveCustomState(norvel::io::Writer& writer) override;
  norvel::Result<norvel::state::CommitFunc> LoadCustomState(norvel::io::Reader& reader) override;

  bool early() const { return traits_.early; }
  const classTraits& traits() const { return traits_; }
  const std::vector<std::shared_ptr<norvel::param::Parameter>>& controls() const { return layout_.controls; }
  const std::vector<std::shared_ptr<norvel::param::Parameter>>& aliases() const { return layout_.aliases; }
  programbank::Bank& bank() { return *bank_; }

  // The signal path's per-block steps, exposed for tests.
  Values values() const;
  bool configure(const Values& v);
  static bool setWindows(engine::Stream& e, int sequence, int seek, int overlap);
  const signal::ring& dryLine(int c) const { return dry_[c]; }
  const signal::ring& wetLine(int c) const { return wet_[c]; }
  const signal::lowpass& filter(int c) const { return filter_[c]; }
  const signal::elastic& voiceOutput(int i) const { return output_[i]; }
  engine::Stream& engine(int i) { return engine_[i]; }
  std::int32_t blockLength() const { return blockLength_; }

 private:
  // Every control's normalized value, then every alias's, each read once.
  using Normalized = std::array<double, kModernControls + kAliasCount>;
  Normalized normalized() const;
  // The parameter behind each slot of Normalized (none where the class has none).
  std::array<const norvel::param::Parameter*, kModernControls + kAliasCount> read_{};
  Values valuesOf(const Normalized& n) const;
  // values() for ProcessAudio, computed only when a normalized value changed.
  const Values& blockValues();

  void parameterChanged(std::uint32_t id, double normalized);
  void silence(norvel::process::Context& ctx);
  // Every delay line, filter, voice output and engine back to how Initialize left them, the dry
  // path at `latency`. `mayAllocate` lets an engine without its own reset be opened anew.
  void restart(bool mayAllocate, std::uint32_t latency);
  // The signal path over one stretch of a block (at most blockLength_ frames); false when an
  // engine failed.
  bool render(const Values& v, const float* in0, const float* in1, float* out0, float* out1, std::size_t count);
  // The silent input frames after which the instance starts over and rests: a stop rather than
  // a pause between notes (1.25 s), and at least until nothing of the input before the silence
  // can still come out (the dry path, each voice's delay, engine and output, and a margin for
  // the low-pass tails). Well inside the 2 s Ardour pre-rolls.
  std::size_t restFrames() const;
  // Where in [at, end) the input will have been silent for `rest` frames in a row, counting the
  // quiet before `at`: one past that frame, or `end`.
  std::size_t restPoint(const float* in0, const float* in1, std::size_t at, std::size_t end, std::size_t rest) const;
  // Starts over with the values `v` and the dry path at `latency`, runs silence through at once
  // until both voices would play straight on, and rests (audio thread). False when an engine
  // failed: the instance then runs on.
  bool settle(const Values& v, std::uint32_t latency);
  // The bypass crossfade over the block's mixed output, towards the delayed input in dryBlock_.
  void applyBypass(float* out0, float* out1, std::size_t n);
  // Voice i's engine input: `n` frames from `x` (overwritten), in the engine's calls of fixed
  // length, the remainder kept for the next block; what each call returns goes to the voice's
  // output. False when the engine failed.
  bool feedEngine(int i, float* x, std::size_t n);
  // The frames kept back, fed as a call of their own: before the engine's settings change.
  bool feedStaged(int i);
  bool callEngine(int i, float* frames, std::size_t n);
  // What voice i's engine may hold back with its present settings.
  void requireHold(int i);

  const classTraits& traits_;
  Layout layout_;
  std::unique_ptr<programbank::Bank> bank_;

  std::array<signal::ring, 2> dry_;
  std::array<signal::ring, 2> wet_;
  std::array<signal::lowpass, 2> filter_;
  std::array<std::vector<float>, 2> dryBlock_;
  std::array<std::vector<float>, 2> wetBlock_;
  std::array<engine::Stream, 2> engine_;
  std::array<signal::elastic, 2> output_;
  // Each voice's input since its engine's last call, up to a call's length.
  std::array<std::vector<float>, 2> staged_;
  std::array<std::size_t, 2> stagedCount_{};
  // Engine frames still to be discarded after a restart without the engine's own reset: what it
  // held from before.
  std::array<std::size_t, 2> discard_{};
  // Each voice's eventual delay from its engine's input to its wet output, as the audio thread
  // last saw it (0 after a restart): it only grows until the next one.
  std::array<std::atomic<std::uint32_t>, 2> outputDelay_{};
  std::atomic<bool> restartPending_{false};
  // Digital silence. Once the input has been silent for restFrames(), the instance settles: it
  // starts over and, within that block, runs silence of its own through until both voice outputs
  // play straight on again; then it rests, running nothing, until the first frame of sound. A
  // change of values or a restart while it rests settles again, at once too. So what follows a
  // long enough silence starts from the same state however long the silence was, whatever came
  // before it and whenever in it a value changed, as a render after a host's pre-roll must, to
  // the bit (audio thread only).
  enum class activity { running, resting };
  activity activity_ = activity::running;
  std::size_t quiet_ = 0;  // silent input frames in a row, while running
  Values restValues_{};    // the values the rest was settled with: other values settle again
  // The settling's silence in, and where its output goes unheard: a block each.
  std::vector<float> settleIn_;
  std::array<std::vector<float>, 2> settleOut_;

  // What the dry path waits with the latency `latency` of the values in force: that, or nothing
  // with "Zero Latency".
  std::uint32_t dryDelay(std::uint32_t latency) const { return zeroLatency() ? 0 : latency; }

  // The latency the dry path waits now (audio thread, and the set-up calls).
  std::uint32_t latency_ = 0;
  std::shared_ptr<norvel::param::Parameter> bypass_;
  std::shared_ptr<norvel::param::Parameter> zeroLatency_;
  // Crossfade position: 0 plays the voices' mix, bypassFadeLength_ the delayed input; unknown
  // after a restart, when it starts where the parameter stands.
  std::size_t bypassAt_ = 0;
  std::size_t bypassFadeLength_ = 1;
  bool bypassKnown_ = false;
  Values last_{};
  // What blockValues() last read and made of it (audio thread only).
  Normalized seenNormalized_{};
  Values seenValues_{};
  std::uint32_t seenLatency_ = 0;  // LatencyFor(seenValues_)
  bool seenValid_ = false;
  std::int32_t blockLength_ = 0;
  int engineBlock_ = 0;  // the longest call the engines take: a block, or an engine call if longer
};

}  // namespace brevik
