/*
 * Applies factory programs and settles selections that come from the controller against those the
 * host automates. newFactoryPrograms checks the provider's list and registers a choice parameter
 * whose plain value is the program index. A controller selection is applied on the spot while
 * processing is off; while it is on, it waits in selection_ until applyPending takes it at the
 * start of a block. Both paths end in applyIndex.
 */
#include "instance/programs.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/hostio/error_codes.h"

namespace norvel {

factoryPrograms::factoryPrograms(FactoryProgramList list, std::shared_ptr<param::Parameter> parameter,
                                 FactoryProgramProvider* provider)
    : list_(std::move(list)), parameter_(std::move(parameter)), provider_(provider) {}

std::optional<std::int32_t> factoryPrograms::index(double normalized) const {
  if (!std::isfinite(normalized)) return std::nullopt;
  // Denormalize clamps into the parameter's range, so the truncation always fits.
  return static_cast<std::int32_t>(std::trunc(parameter_->Denormalize(normalized)));
}

void factoryPrograms::applyIndex(std::int32_t i) {
  // The parameter is the record of the current program, set once the provider has run, so a
  // repeated selection neither calls the provider nor counts in applied_.
  if (index(parameter_->GetNormalized()) == i) return;
  provider_->ApplyFactoryProgram(i);
  parameter_->SetPlain(static_cast<double>(i));
  applied_.fetch_add(1, std::memory_order_acq_rel);
}

Error factoryPrograms::selectFromController(double normalized) {
  const std::optional<std::int32_t> i = index(normalized);
  if (!i) return hostio::ErrInvalidArgument;
  std::uint32_t s = selection_.load(std::memory_order_acquire);
  // A failed exchange reloads s, so the branch is chosen afresh if processing started or stopped
  // meanwhile.
  for (;;) {
    if (s & programsRunning) {
      // Stored plus one because zero means nothing pending: program 4 becomes 0x80000005. A newer
      // selection overwrites one still waiting.
      const std::uint32_t pending = programsRunning | static_cast<std::uint32_t>(*i + 1);
      if (selection_.compare_exchange_weak(s, pending, std::memory_order_acq_rel)) return {};
    } else if (selection_.compare_exchange_weak(s, 0, std::memory_order_acq_rel)) {
      // The exchange has also dropped any selection left waiting, so it cannot be applied later
      // over this one.
      applyIndex(*i);
      return {};
    }
  }
}

void factoryPrograms::applyPending(std::span<const process::ParameterChange> changes) {
  std::uint32_t s = selection_.load(std::memory_order_acquire);
  const std::uint32_t pending = s & pendingMask;
  if (pending == 0) return;
  bool hostSelectsAnother = false;
  for (const process::ParameterChange& change : changes) {
    if (change.ParamID != list_.ParameterID) continue;
    const std::optional<std::int32_t> i = index(change.Value);
    if (!i) continue;
    if (static_cast<std::uint32_t>(*i + 1) == pending) {
      // The host's own change applies this program at its offset.
      selection_.compare_exchange_strong(s, s & programsRunning, std::memory_order_acq_rel);
      return;
    }
    // The scan goes on, since a later change may still name the pending program.
    hostSelectsAnother = true;
  }
  if (hostSelectsAnother) return;  // keep the selection for a later block
  // Fails if a newer selection was stored since the load; that one waits for a later block.
  if (selection_.compare_exchange_strong(s, s & programsRunning, std::memory_order_acq_rel)) {
    applyIndex(static_cast<std::int32_t>(pending - 1));
  }
}

Result<std::unique_ptr<factoryPrograms>> newFactoryPrograms(FactoryProgramProvider* provider,
                                                            param::Registry* registry) {
  FactoryProgramList list = provider->FactoryPrograms();
  // An empty list fails too, as no default index is below a size of 0. The size limit keeps index
  // + 1 within the 31 bits of pendingMask.
  const bool valid = registry != nullptr && list.ID >= 0 && !list.Name.empty() &&
                     list.Names.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) &&
                     list.DefaultIndex >= 0 && static_cast<std::size_t>(list.DefaultIndex) < list.Names.size();
  if (!valid) {
    return Error::Wrap(std::string("invalid factory program list: ") + hostio::ErrInvalidArgument.message,
                       hostio::ErrInvalidArgument);
  }
  std::vector<param::ChoiceOption> options;
  options.reserve(list.Names.size());
  for (std::size_t i = 0; i < list.Names.size(); ++i) {
    if (list.Names[i].empty()) {
      return Error::Wrap(
          "empty name for factory program " + std::to_string(i) + ": " + hostio::ErrInvalidArgument.message,
          hostio::ErrInvalidArgument);
    }
    options.push_back(param::ChoiceOption{static_cast<double>(i), list.Names[i], {}});
  }
  param::BuildResult built = param::Choice(list.ParameterID, "Program", std::move(options))
                                 .Symbol("program")
                                 .Default(static_cast<double>(list.DefaultIndex))
                                 .AddFlags(param::kIsProgramChange)
                                 .TryBuild();
  Error err = built.err;
  if (!err) err = registry->Add(built.param);
  if (err) return Error::Wrap("register factory program parameter: " + err.Message(), err);
  return std::make_unique<factoryPrograms>(std::move(list), std::move(built.param), provider);
}

}  // namespace norvel
