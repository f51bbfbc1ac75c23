// A whole instance driven from fuzz bytes, as a host would drive it: set-up with any rate and
// block size, activation and processing switched in any order, blocks of any length with
// parameter points at any offset and value, NaN and infinite samples, missing or odd buses,
// state loads and program changes in between. The host relies on: every answer is kResultOk or
// kResultFalse, the output is finite, nothing is written past the block or into the input, a
// stopped processor leaves the output as it was, and a refused state changes nothing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "fuzz/check.h"
#include "fuzz/fuzz_host.h"
#include "fuzz/process_script.h"

using namespace vst3;
namespace s = fuzz::script;

namespace {

// The samples one input may process, so every input runs in well under a second.
constexpr std::int64_t kSampleBudget = 1 << 16;
// The sample budget only limits blocks, so this caps the operations that spend no samples, such as
// set-ups and state loads.
constexpr int kMaxOps = 256;
// Exactly representable in binary and finite, so a sample nobody wrote compares equal with == and
// also passes the finite check.
constexpr float kUntouched = 0.125f;

// The table has 12 entries: selector 0 gives 48000, selector 10 NaN, and 12 or more reads eight
// further bytes as the rate.
double rateOperand(fuzz::Reader& in) {
  const std::uint8_t sel = in.u8();
  return sel < std::size(s::kRates) ? s::kRates[sel] : in.f64();
}

std::int32_t blockOperand(fuzz::Reader& in) {
  const std::uint8_t sel = in.u8();
  return sel < std::size(s::kBlocks) ? s::kBlocks[sel] : in.i32();
}

std::int32_t lengthOperand(fuzz::Reader& in) {
  const std::uint8_t sel = in.u8();
  if (sel < std::size(s::kLengths)) return s::kLengths[sel];
  // Negative lengths only need to be negative; kept small, offsets around them cannot overflow.
  const std::int32_t n = in.i32();
  // The remainder keeps a raw length within 0..16400, so 20000 becomes 3599; anything below -16400
  // is raised to -16400. The sample buffers and the n - 1 and n + 1 of offsetOperand rely on these
  // bounds.
  return n > s::kMaxBlock ? n % (s::kMaxBlock + 1) : std::max(n, -s::kMaxBlock);
}

ParamID idOperand(fuzz::Reader& in) {
  const std::uint8_t sel = in.u8();
  return sel < s::kDirectIDs ? sel : in.u32();
}

double valueOperand(fuzz::Reader& in) {
  const std::uint8_t sel = in.u8();
  constexpr std::size_t n = std::size(s::kValues);
  if (sel < n) return s::kValues[sel];
  if (sel == s::kRawValue) return in.f64();
  // With 12 table entries, selectors 12 to 254 step evenly through 0..1: 12 gives 0/242, 133 gives
  // 121/242 = 0.5 and 254 gives exactly 1.
  return static_cast<double>(sel - n) / static_cast<double>(s::kRawValue - 1 - n);
}

std::int32_t offsetOperand(fuzz::Reader& in, std::int32_t n) {
  const std::uint8_t sel = in.u8();
  // For a block of 512 the entries are 0, 256, 511, 512, 513, -1 and the two extremes. All are
  // computed on each call, whichever is picked, so n must stay clear of the int32 limits.
  const std::int32_t special[s::kSpecialOffsets] = {0,
                                                    n / 2,
                                                    n - 1,
                                                    n,
                                                    n + 1,
                                                    -1,
                                                    std::numeric_limits<std::int32_t>::max(),
                                                    std::numeric_limits<std::int32_t>::min()};
  return sel < s::kSpecialOffsets ? special[sel] : in.i32();
}

// One instance and the host's side of it: the buffers, the processing state last accepted and the
// samples still allowed. run() decodes the operations, and block() judges each process call
// against that record.
class session {
 public:
  explicit session(bool early) : early_(early), inst_(fuzz::NewInstance(early)) {
    for (int c = 0; c < 2; ++c) {
      // The buffers have the largest size from the start, whatever set-up announces, so a block
      // longer than the announced maximum still lies inside them.
      in_[c].assign(s::kMaxBlock, 0.0f);
      out_[c].assign(s::kMaxBlock, kUntouched);
    }
  }

  void run(fuzz::Reader& in) {
    for (int ops = 0; ops < kMaxOps && !in.empty(); ++ops) {
      // The remainder turns any byte into an operation: with ten of them, 15 means kBlock just as
      // 5 does.
      switch (in.u8() % s::kOpCount) {
        case s::kInitialize:
          answer(inst_->component->lpVtbl->initialize(inst_->component, nullptr));
          break;
        case s::kTerminate:
          answer(inst_->component->lpVtbl->terminate(inst_->component));
          break;
        case s::kSetup:
          setup(in);
          break;
        case s::kActive:
          answer(inst_->component->lpVtbl->setActive(inst_->component, in.u8() & 1));
          break;
        case s::kProcessing: {
          const bool on = in.u8() & 1;
          // The flag follows only an accepted switch, because block() uses it to decide whether
          // the output must stay untouched.
          if (answer(inst_->processor->lpVtbl->setProcessing(inst_->processor, on)) == kResultOk) processing_ = on;
          break;
        }
        case s::kBlock:
          block(in);
          break;
        case s::kSetParam: {
          // Read in its own statement: C++ leaves the evaluation order of call arguments open, and
          // the ID comes before the value in the input.
          const ParamID id = idOperand(in);
          answer(inst_->controller->lpVtbl->setParamNormalized(inst_->controller, id, valueOperand(in)));
          break;
        }
        case s::kLoadState: {
          const auto face = static_cast<fuzz::StateFace>(in.u8() % 3);
          fuzz::CheckStateLoad(*inst_, early_, face, in.bytes(in.u16()));
          break;
        }
        case s::kRoundTrip: {
          const std::vector<std::uint8_t> saved = fuzz::SavedState(*inst_);
          FUZZ_CHECK_MSG(inst_->setComponentState(saved) == kResultOk, "the instance refuses its own state");
          FUZZ_CHECK_MSG(fuzz::SavedState(*inst_) == saved, "loading its own state changed the instance");
          break;
        }
        case s::kProgram: {
          // The program parameter's ID differs between the classes: 9 in the early one, 15 in the
          // current one.
          const ParamID program = early_ ? 9 : 15;
          // A double, so that index / 3 below gives 0, 1/3, 2/3 or 1 rather than an integer
          // quotient; byte 5 selects 1/3.
          const double index = in.u8() % 4;
          answer(inst_->controller->lpVtbl->setParamNormalized(inst_->controller, program, index / 3));
          break;
        }
      }
    }
    // Whatever happened, the state it ends in is one a host can save and restore.
    const std::vector<std::uint8_t> saved = fuzz::SavedState(*inst_);
    auto fresh = fuzz::NewInstance(early_);
    FUZZ_CHECK_MSG(fresh->setComponentState(saved) == kResultOk, "a saved state does not load");
    FUZZ_CHECK_MSG(fuzz::SavedState(*fresh) == saved, "a saved state does not load back unchanged");
  }

 private:
  // Hands the result back, so a caller can check the answer and act on it in one expression.
  static tresult answer(tresult r) {
    FUZZ_CHECK_MSG(r == kResultOk || r == kResultFalse, "an answer other than kResultOk or kResultFalse");
    return r;
  }

  void setup(fuzz::Reader& in) {
    ProcessSetup setup{};
    setup.sampleRate = rateOperand(in);
    setup.maxSamplesPerBlock = blockOperand(in);
    const std::uint8_t flags = in.u8();
    setup.processMode = (flags & 1) ? kOffline : kRealtime;
    setup.symbolicSampleSize = (flags & 2) ? kSample64 : kSample32;
    answer(inst_->processor->lpVtbl->setupProcessing(inst_->processor, &setup));
  }

  // Fills the input for a block of n samples. Both channels are cleared in full first, so nothing
  // of an earlier block's signal remains; a negative n counts as length 0.
  void fillSignal(fuzz::Reader& in, std::int32_t n) {
    for (auto& c : in_) std::fill(c.begin(), c.end(), 0.0f);
    const std::size_t len = static_cast<std::size_t>(std::max(n, 0));
    switch (in.u8() % 5) {
      case 0:
        break;
      case 1: {
        // Byte 21 gives 440 Hz; the range is 20 to 5120 Hz. The sine is computed for 48000 samples
        // a second, whatever rate was set up.
        const double f = 20.0 * (1 + in.u8());
        for (std::size_t j = 0; j < len; ++j) {
          in_[0][j] = static_cast<float>(0.5 * std::sin(2 * M_PI * f * static_cast<double>(phase_ + j) / 48000));
          in_[1][j] = static_cast<float>(0.5 * std::cos(2 * M_PI * f * static_cast<double>(phase_ + j) / 48000));
        }
        // Carried from block to block, so successive sine blocks of one frequency join without a
        // jump.
        phase_ += len;
        break;
      }
      case 2: {
        // The seed is part of the input, so replaying the input brings the same noise back.
        std::minstd_rand gen(in.u32());
        std::uniform_real_distribution<float> d(-1, 1);
        for (auto& c : in_)
          std::generate(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(len), [&] { return d(gen); });
        break;
      }
      case 3:
        for (int k = in.u8(); k > 0; --k) {
          // Taken modulo the buffer size, not the block length, so a special sample may also land
          // behind the block, where processing should not read it.
          const std::size_t at = in.u16() % s::kMaxBlock;
          const float v = s::kSpecials[in.u8() % std::size(s::kSpecials)];
          in_[in.u8() & 1][at] = v;
        }
        break;
      case 4: {
        // At least one sample, since the loop below takes remainders by the count; a count of 512
        // wraps to 0 and becomes 1.
        std::vector<float> raw(std::max<std::size_t>(1, in.u16() % 512));
        for (float& v : raw) v = in.f32();
        for (std::size_t j = 0; j < len; ++j) {
          in_[0][j] = raw[j % raw.size()];
          // Shifted by one sample, so the channels differ unless the raw samples repeat.
          in_[1][j] = raw[(j + 1) % raw.size()];
        }
        break;
      }
    }
  }

  // Reads all the operands of a process call, makes the call if the budget allows, then compares
  // the buffers with what they held before it.
  void block(fuzz::Reader& in) {
    const std::int32_t n = lengthOperand(in);
    const std::uint8_t bus = in.u8();
    fillSignal(in, n);

    testhost::ParameterChanges changes;
    for (int q = in.u8() % 9; q > 0; --q) {
      testhost::ParamValueQueue& queue = changes.queue(idOperand(in));
      for (int p = in.u8() % 9; p > 0; --p) {
        // The offset is read before the value, in a statement of its own, to keep the input's
        // order.
        const std::int32_t offset = offsetOperand(in, n);
        queue.point(offset, valueOperand(in));
      }
    }
    testhost::EventList events;
    for (int e = in.u8() % 5; e > 0; --e) {
      const std::int32_t offset = offsetOperand(in, n);
      events.noteOn(offset, 0, static_cast<std::int16_t>(in.u8()), 0.8f);
    }
    ProcessContext context{};
    const std::uint8_t contextSel = in.u8();
    if (contextSel == 1) {
      context.state = kPlaying | kTempoValid | kProjectTimeMusicValid;
      context.tempo = 120;
      context.sampleRate = 48000;
    } else if (contextSel > 1) {
      context.state = in.u32();
      context.tempo = in.f64();
      context.projectTimeMusic = in.f64();
      context.projectTimeSamples = static_cast<std::int64_t>(in.u64());
    }
    const bool wide = in.u8() & 1;

    if (budget_ <= 0) return;  // the operands are read all the same, so what follows stays in step
    // The budget is tested before it is charged, so the last block may overrun it: with one sample
    // left, a block of 16400 still runs. Negative lengths cost nothing.
    budget_ -= std::max(n, 0);

    // Filled anew for each block; samples left from the previous one would look like writes
    // outside this block.
    for (auto& c : out_) std::fill(c.begin(), c.end(), kUntouched);
    const std::array<std::vector<float>, 2> inputBefore = in_;
    float* inPtrs[2] = {in_[0].data(), in_[1].data()};
    float* outPtrs[2] = {out_[0].data(), out_[1].data()};
    if (bus & s::kMissingInputChannel) inPtrs[1] = nullptr;
    // The first output channel goes missing but the second input channel, so with a mono output
    // bus the only channel is null.
    if (bus & s::kMissingOutputChannel) outPtrs[0] = nullptr;
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = (bus & s::kMonoInput) ? 1 : 2;
    inBus.channelBuffers32 = inPtrs;
    outBus.numChannels = (bus & s::kMonoOutput) ? 1 : 2;
    outBus.channelBuffers32 = outPtrs;

    ProcessData data{};
    data.processMode = kRealtime;
    // Chosen per block, independently of the size given in set-up; the buffers behind the bus hold
    // floats either way.
    data.symbolicSampleSize = wide ? kSample64 : kSample32;
    data.numSamples = n;
    data.numInputs = (bus & s::kNoInputBus) ? 0 : 1;
    data.numOutputs = (bus & s::kNoOutputBus) ? 0 : 1;
    // Independent of the bus count above, so a count of 1 can come with a null array, and a count
    // of 0 with a valid one.
    data.inputs = (bus & s::kNullInputs) ? nullptr : &inBus;
    data.outputs = (bus & s::kNullOutputs) ? nullptr : &outBus;
    data.inputParameterChanges = changes.get();
    data.inputEvents = events.get();
    data.processContext = contextSel ? &context : nullptr;

    const tresult r = answer(inst_->processor->lpVtbl->process(inst_->processor, &data));

    // For a zero or negative length this is 0, and every output sample must then be untouched.
    const std::size_t len = static_cast<std::size_t>(std::max(n, 0));
    for (const auto& c : out_) {
      for (std::size_t j = 0; j < c.size(); ++j) {
        FUZZ_CHECK_MSG(std::isfinite(c[j]), "a sample of the output is not finite");
        if (j >= len || !processing_) FUZZ_CHECK_MSG(c[j] == kUntouched, "an output sample outside the block changed");
      }
    }
    // Stopped, the processor must accept even blocks with odd buses or lengths; running, it may
    // also answer kResultFalse.
    if (!processing_) FUZZ_CHECK_MSG(r == kResultOk, "a stopped processor refused a block");
    for (int c = 0; c < 2; ++c) {  // bit for bit: NaN samples never compare equal
      // Compares the whole buffers, so a write behind the block shows as well.
      FUZZ_CHECK_MSG(std::memcmp(in_[c].data(), inputBefore[c].data(), in_[c].size() * sizeof(float)) == 0,
                     "processing wrote into the input");
    }
  }

  bool early_;
  std::unique_ptr<testhost::Instance> inst_;
  std::array<std::vector<float>, 2> in_, out_;
  // What the host last switched successfully; setActive and terminate leave it as it is.
  bool processing_ = false;
  std::int64_t budget_ = kSampleBudget;
  std::size_t phase_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader in(data, size);
  // Bit 0 of the first byte picks the class; the instance lives only for this input.
  session(in.u8() & 1).run(in);
  return 0;
}
