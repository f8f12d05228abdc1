#pragma once
// The per-app release checklist: what still stands between an app and a release on each store it
// targets, and for each kind of step the concrete next action an agent can follow. Pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreSync/StoreSetupFacts.hpp"
#include "TWDomain/StoreTargets.hpp"

namespace tw::ReleaseSteps {

enum class Kind {
  androidPackage,
  playAccess,
  androidSigning,
  playAppRecord,
  androidForms,
  playRelease,
  iosProject,
  iosBundle,
  ascAccess,
  iosSigning,
  iosStoreRecord,
  iosForms,
  privacyPolicy,
};

const std::vector<Kind>& allKinds();
std::string_view toString(Kind kind);
// Exact case names only.
std::optional<Kind> kindFromString(std::string_view raw);
// The one-sentence explanation shown with the step.
std::string guidance(Kind kind);

struct Step {
  Kind kind = Kind::privacyPolicy;
  std::optional<Platform> store;  // none: both stores
  bool done = false;
  bool blocking = false;
  bool operator==(const Step&) const = default;
};

std::vector<Step> steps(const AppSummary& app, StoreTargets targets, bool ascAppKnown, const StoreSetupAccess& access);
// The steps not done, blocking ones first, each group in its given order.
std::vector<Step> openSteps(const std::vector<Step>& steps);
// The next action for an agent: tool calls, browser skill, what only the person can do.
JSONValue how(const std::string& appId, bool githubPagesReady, Kind kind);

}  // namespace tw::ReleaseSteps
