#pragma once
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Release/ReleaseSteps.hpp"
#include "TWDomain/StoreSync/StoreSetupFacts.hpp"

namespace tw {

// One step of an app's release checklist as the Overview shows it: its texts and its button.
struct ReleaseStep {
  enum class ActionKind { questionnaires, manual, wireAndroidSigning, wireIosSigning, shipToIos, registerAsc, metadata,
                          revealProject };
  struct Action {
    ActionKind kind = ActionKind::metadata;
    std::optional<Platform> platform;  // questionnaires
    std::string manualStep;            // manual: the manual step's kind
    bool operator==(const Action&) const = default;
  };

  ReleaseSteps::Kind kind = ReleaseSteps::Kind::privacyPolicy;
  std::optional<Platform> store;
  std::string title;
  std::string detail;
  bool done = false;
  bool blocking = false;
  Action action;

  static std::vector<ReleaseStep> steps(const AppSummary& app, StoreTargets targets, bool ascAppKnown,
                                        const StoreSetupAccess& access);
  static std::pair<std::string, std::string> texts(ReleaseSteps::Kind kind, const AppSummary& app,
                                                   PlayAppPresence playPresence);
  static Action actionOf(ReleaseSteps::Kind kind);
  // Not done; blocking ones first, each group in its order.
  static std::vector<ReleaseStep> openSteps(const std::vector<ReleaseStep>& steps);
};

}  // namespace tw
