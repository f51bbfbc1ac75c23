/*
 * Holds one audio block's working data in buffers sized at construction. Parameter changes are
 * appended to a fixed table, put into sample order by a sort, applied one at a time to the
 * registry's parameters, and discarded by a reset before the next batch. Sorting belongs after the
 * last addition, since a coalesced change takes a new offset without moving in the table.
 */
#include "framework/process/context.h"

#include <algorithm>

namespace norvel::process {

// The sort scratch takes its size from the change table, which works because the header declares
// that table first. A block size of 64 still gives 128 change slots, and a negative one gives
// empty audio buffers.
Context::Context(std::int32_t maxBlockSize, param::Registry* registry)
    : maxBlockSize_(std::max(maxBlockSize, 0)),
      registry_(registry),
      work_(static_cast<std::size_t>(std::max(maxBlockSize, 0))),
      temp_(static_cast<std::size_t>(std::max(maxBlockSize, 0))),
      changes_(static_cast<std::size_t>(std::clamp(maxBlockSize, kMinParameterChanges, kMaxParameterChanges))),
      sortScratch_(changes_.size()) {
  SampleIn.reserve(kSampleScratchCapacity);
  SampleOut.reserve(kSampleScratchCapacity);
  EventScratch.reserve(kEventScratchCapacity);
  DispatchScratch.reserve(kEventScratchCapacity);
}

void Context::AttachBuses(const bus::Configuration* config) {
  if (config == nullptr) {
    Buses.reset();
    return;
  }
  auto multi = std::make_unique<MultiBusContext>();
  multi->Ctx = this;
  // Both this pointer and each record's Info point into the caller's configuration, so it must
  // outlive the records and its bus list must not be reallocated.
  multi->BusConfig = config;
  std::size_t inChannels = 0, outChannels = 0;
  for (const auto& info : config->AudioBuses) {
    BusBuffer buffer;
    buffer.Info = &info;
    buffer.Channels.reserve(static_cast<std::size_t>(std::max(info.ChannelCount, 0)));
    if (info.Direction == bus::kInput) {
      inChannels += buffer.Channels.capacity();
      multi->InputBuses.push_back(std::move(buffer));
    } else if (info.Direction == bus::kOutput) {
      outChannels += buffer.Channels.capacity();
      multi->OutputBuses.push_back(std::move(buffer));
    }
  }
  Input.reserve(inChannels);
  Output.reserve(outChannels);
  Buses = std::move(multi);
}

std::int32_t Context::NumSamples() const {
  if (numSamplesSet_) return numSamples_;
  auto len = [](const Channel& c) { return static_cast<std::int32_t>(std::min<std::size_t>(c.size(), INT32_MAX)); };
  if (!Input.empty() && !Input.front().empty()) return len(Input.front());
  if (!Output.empty()) return len(Output.front());
  return 0;
}

void Context::SetNumSamples(std::int32_t n) {
  // Zero counts as an explicit length too: from here on the channel lengths are no longer
  // consulted.
  numSamples_ = std::max(n, 0);
  numSamplesSet_ = true;
}

void Context::AddParameterChange(std::uint32_t id, double value, std::int32_t offset) {
  if (changeCount_ < changes_.size()) {
    changes_[changeCount_++] = ParameterChange{id, value, offset};
    return;
  }
  for (std::size_t i = changeCount_; i-- > 0;) {
    if (changes_[i].ParamID == id) {
      changes_[i].Value = value;
      changes_[i].SampleOffset = offset;
      ++coalesced_;
      return;
    }
  }
  ++dropped_;
}

void Context::SortParameterChanges() {
  const std::size_t n = changeCount_;
  if (n < 2) return;
  ParameterChange* a = changes_.data();
  auto before = [](const ParameterChange& x, const ParameterChange& y) { return x.SampleOffset < y.SampleOffset; };
  if (std::is_sorted(a, a + n, before)) return;

  // Changes arrive as one sorted run per parameter queue; short tables are
  // quickest by insertion, long ones by a bottom-up merge through the
  // preallocated scratch table (std::stable_sort may allocate).
  if (n <= 32) {
    for (std::size_t i = 1; i < n; ++i) {
      ParameterChange v = a[i];
      std::size_t j = i;
      // The strict comparison stops at equal offsets, so changes at the same sample keep their
      // arrival order.
      for (; j > 0 && before(v, a[j - 1]); --j) a[j] = a[j - 1];
      a[j] = v;
    }
    return;
  }
  ParameterChange* src = a;
  ParameterChange* dst = sortScratch_.data();
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      std::size_t mid = std::min(lo + width, n);
      std::size_t hi = std::min(lo + 2 * width, n);
      // On ties the merge takes from the left run first, which keeps the sort stable. Near the end
      // the right run may be empty, and the left one is then simply copied.
      std::merge(src + lo, src + mid, src + mid, src + hi, dst + lo, before);
    }
    std::swap(src, dst);
  }
  // An odd number of passes leaves the result in the scratch table: 100 changes take seven, with
  // widths 1 to 64.
  if (src != a) std::copy(src, src + n, a);
}

void Context::ApplyParameterChange(const ParameterChange& change) const {
  if (registry_ == nullptr) return;
  // The sample offset plays no part here; the value takes effect at once, so timing is up to the
  // caller.
  if (param::Parameter* p = registry_->Get(change.ParamID)) p->ApplyChange(change.Value);
}

void Context::ResetParameterChanges() {
  changeCount_ = 0;
  coalesced_ = 0;
  dropped_ = 0;
}

}  // namespace norvel::process
