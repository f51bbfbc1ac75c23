// Factory programs: the processor's named program list, the program-change parameter the instance
// registers for it, and the one atomic word through which the controller thread hands a
// selection to the audio thread while processing runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "framework/error/error.h"
#include "framework/param/param.h"
#include "instance/plugin.h"
#include "framework/process/context.h"

namespace norvel {

class factoryPrograms {
 public:
  // Set while processing is on.
  static constexpr std::uint32_t programsRunning = 0x80000000u;
  static constexpr std::uint32_t pendingMask = 0x7FFFFFFFu;

  factoryPrograms(FactoryProgramList list, std::shared_ptr<param::Parameter> parameter,
                  FactoryProgramProvider* provider);

  const FactoryProgramList& List() const { return list_; }
  std::uint32_t ParameterID() const { return list_.ParameterID; }
  param::Parameter& Parameter() const { return *parameter_; }

  // The program index a normalised value selects; none for a value that is not finite.
  std::optional<std::int32_t> index(double normalized) const;
  // Applies program i unless it is already the current one.
  void applyIndex(std::int32_t i);
  // A selection from the controller face: applied at once while processing is off, left
  // pending for the audio thread while it is on.
  Error selectFromController(double normalized);
  // Audio thread, at the start of a block, with the block's collected changes.
  void applyPending(std::span<const process::ParameterChange> changes);

  void setRunning() { selection_.fetch_or(programsRunning, std::memory_order_acq_rel); }
  void clearRunning() { selection_.fetch_and(pendingMask, std::memory_order_acq_rel); }
  // A state load supersedes any selection not yet applied.
  void clearPending() { selection_.fetch_and(programsRunning, std::memory_order_acq_rel); }
  std::uint32_t selection() const { return selection_.load(std::memory_order_acquire); }
  // Programs applied so far, on either thread: each one changed parameter values behind the
  // host's back.
  std::uint64_t applied() const { return applied_.load(std::memory_order_acquire); }

 private:
  FactoryProgramList list_;
  std::shared_ptr<param::Parameter> parameter_;
  FactoryProgramProvider* provider_;
  std::atomic<std::uint32_t> selection_{0};
  std::atomic<std::uint64_t> applied_{0};
};

// Builds the state from the provider's list and registers the program parameter.
Result<std::unique_ptr<factoryPrograms>> newFactoryPrograms(FactoryProgramProvider* provider,
                                                            param::Registry* registry);

}  // namespace norvel
