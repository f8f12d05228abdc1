#pragma once
// Turns an iOS ship readiness into decisions: per stage whether a run skips it, executes it, or
// stops; after a stage ran, whether the run pauses; and whether it cannot run at all. Pure.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWDomain/Release/IosShipAudit.hpp"

namespace tw::IosShipPlanner {

struct Step {
  enum class Kind { blocked, needsUser, execute, skip, awaitDeployArm };
  Kind kind = Kind::skip;
  std::string detail;  // blocked, needsUser and execute only
  bool operator==(const Step&) const = default;
  // The case name, and for the three with a detail: `name(detail: "<text>")`.
  std::string description() const;
};

struct Continuation {
  bool pause = false;
  IosShipAudit::Status status = IosShipAudit::Status::done;  // pause only
  std::string detail;                                        // pause only
  bool operator==(const Continuation&) const = default;
};

std::optional<Step> step(IosShipAudit::Stage stage, const IosShipAudit::Readiness& readiness, bool deployArmed);
// The stages a run would go through, up to and including the first step that stops it.
std::vector<std::pair<IosShipAudit::Stage, Step>> next(const IosShipAudit::Readiness& readiness, bool deployArmed);
Continuation continuation(IosShipAudit::Stage stage, const IosShipAudit::Readiness& after);
// Why the pipeline cannot start; none when it can.
std::optional<std::string> bail(const IosShipAudit::Readiness& readiness);

}  // namespace tw::IosShipPlanner
