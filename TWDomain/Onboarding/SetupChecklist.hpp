#pragma once
// What still stands between the person and their apps on both stores, as items an agent can act
// on, and the setup_status payload built from them. Pure: the caller gathers every fact.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Onboarding/DeveloperToolFacts.hpp"
#include "TWDomain/PlayKeyInbox.hpp"
#include "TWDomain/StoreTargets.hpp"

namespace tw::SetupChecklist {

#ifdef __APPLE__
inline constexpr bool onMac = true;
#else
inline constexpr bool onMac = false;
#endif

// What an item that only a Mac can do requires on another computer: it is listed, but set-up
// completes without it.
inline constexpr const char* needsMacBuildHost = "needs a Mac build host";

struct Facts {
  // Whether this computer is a Mac (builds iOS apps, installs tools with Homebrew).
  bool macHost = onMac;
  ToolFacts tools;
  std::vector<std::string> portfolioRoots;
  std::optional<std::string> appIdPrefix;
  std::optional<std::string> developerName;
  bool playKeyConfigured = false;
  std::optional<PlayKeyInbox::Waiting> playKeyWaiting;
  bool ascKeyConfigured = false;
  std::optional<std::string> appleTeamId;
  std::optional<std::string> appleId;
  bool sharedUploadKey = false;
  std::optional<std::string> githubPagesRepo;
  std::optional<std::string> githubPagesBaseURL;
  bool operator==(const Facts&) const = default;
};

// One step of an app's release checklist, as that checklist decided it.
struct ReleaseStep {
  std::string kind;              // the step kind's name: "androidPackage", "playAccess", ...
  std::optional<Platform> store;  // none: both stores
  bool done = false;
  bool blocking = false;
  bool operator==(const ReleaseStep&) const = default;
};

// The how object of a release step: (app id, GitHub Pages configured, kind).
using ReleaseHow = std::function<JSONValue(const std::string& appId, bool githubPagesReady, const std::string& kind)>;

struct AppInput {
  std::string appId;
  std::string name;
  StoreTargets storeTargets = StoreTargets::both;
  std::vector<ReleaseStep> steps;
  bool iosSubmitted = false;
  bool starterTemplate = false;
  bool operator==(const AppInput&) const = default;
};

struct Item {
  std::string id;
  bool done = false;
  std::string required;  // "yes", "for Android", "for iOS", or `needsMacBuildHost`
  std::string summary;
  std::optional<JSONValue> detail;
  JSONValue how;
  bool operator==(const Item&) const = default;

  // "detail" only when present, "how" only while not done.
  JSONValue json() const;
};

// Missing or empty after trimming spaces and tabs.
bool isBlank(const std::optional<std::string>& text);

// The twelve account items, always in their fixed order (eleven off a Mac: no Homebrew).
std::vector<Item> accountItems(const Facts& facts);
// "buildApp" first for a starter app, one item per release step, "iosRelease" last for iOS.
std::vector<Item> appSteps(const AppInput& app, bool githubPagesReady, const ReleaseHow& how = {});

// Whether an app's open items need the account item.
bool isNeeded(const std::vector<Item>& appItems, const std::string& accountItemId);
JSONValue nextObject(const Item& item, const std::string& scope, const std::optional<std::string>& appId = std::nullopt);
JSONValue appJSON(const AppInput& app, const std::vector<Item>& items);
const JSONValue& monitorNext();
const JSONValue& firstAppNext();

// The setup_status payload: every item, the one next step and the fixed hints.
JSONValue statusJSON(const Facts& facts, const std::vector<AppInput>& apps, const std::optional<std::string>& appFilter,
                     const std::string& languageCode, const ReleaseHow& how = {});

}  // namespace tw::SetupChecklist
