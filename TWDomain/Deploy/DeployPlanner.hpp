#pragma once
// Turns the facts about an app (a context) and the choices of the confirmation sheet or an agent
// (an input) into a checked deploy plan. Pure: every problem becomes a named gate.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Deploy/DeployInventory.hpp"
#include "TWDomain/Deploy/DeployLane.hpp"
#include "TWDomain/Deploy/DeployRequest.hpp"
#include "TWDomain/Deploy/IosVersionAdvice.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"

namespace tw::DeployPlanner {

struct PubspecVersion {
  std::string name;
  std::int64_t build = 0;
  static std::optional<PubspecVersion> parse(std::string_view text);
  bool operator==(const PubspecVersion&) const = default;
};

struct Context {
  std::string appId;
  std::string appName;
  std::optional<std::string> androidApplicationId;
  std::optional<std::string> iosBundleId;
  std::optional<PubspecVersion> pubspec;
  bool pubspecUnreadable = false;
  std::optional<std::int64_t> playLiveVersionCode;
  std::optional<std::int64_t> testFlightMaxBuild;
  std::optional<IosVersionAdvice::Result> iosAdvice;
  std::vector<std::string> lanes;
  std::optional<LockManager::LockInfo> lock;
  // The latest preflight's verdict: none when there is no result.
  std::optional<bool> preflightOk;
  bool preflightRunning = false;
  std::optional<DeployInventoryBuilder::DeployInventory> inventory;

  bool contractSupported() const { return inventory && inventory->contract.supported; }

  // What loading a context reads from.
  struct Sources {
    AppSummary app;
    Platform platform = Platform::android;
    DeployLane lane;
    std::optional<PlayState> playState;
    const LockManager* locks = nullptr;  // none: no lock is looked up
    std::optional<bool> preflightOk;
    bool preflightRunning = false;
    std::filesystem::path ascCacheFolder;
    MetadataStore::DefaultsProvider iosDefaults;
  };
  // Reads the project (pubspec, Fastfile lanes, the inventory when the lane can use one) and the
  // cached store states. Blocks on the disk; never fails: what cannot be read stays absent.
  static Context load(const Sources& sources);
};

struct Input {
  DeployLane lane;
  Platform platform = Platform::android;
  std::optional<bool> bump;  // none: the lane's default
  std::string versionInput;
  IosVersionChoice iosChoice = IosVersionChoice::pubspec;
  std::string iosCustom;
  double rolloutPct = 100;
  bool skipPreflight = false;
  bool uploadMetadata = true;
  bool uploadScreenshots = true;
  std::optional<UploadSelection> selection;
  std::optional<std::string> typed;

  bool bumps() const { return bump.value_or(lane.defaultBump); }
};

struct VersionPlan {
  std::string before;
  std::string after;
  std::string autoBumped;
  std::optional<std::string> floorNotice;
  bool isCustom = false;
  std::optional<std::string> error;
  std::optional<std::int64_t> minNewBuild;
  JSONValue json() const;
  bool operator==(const VersionPlan&) const = default;
};

struct Gate {
  std::string name;
  bool ok = true;
  std::optional<std::string> reason;
  JSONValue json() const;
  bool operator==(const Gate&) const = default;
};

struct Plan {
  DeployRequest request;
  VersionPlan version;
  std::optional<PubspecVersion> iosOverride;
  std::optional<std::string> iosChoiceError;
  bool nothingToUpload = false;
  bool selectionBlocks = false;
  bool preflightFailing = false;
  bool typedMatches = false;
  std::string confirmWord;
  bool wantsInventory = false;
  bool contractSupported = false;
  std::string selectionSummary;
  std::vector<std::string> wideningNotices;
  std::vector<Gate> gates;
  std::vector<Gate> preGates;

  bool gatesPass() const;
  std::vector<Gate> failingGates() const;
  JSONValue json() const;
};

VersionPlan versionPlan(const Input& input, const Context& context);
Plan plan(const Input& input, const Context& context);

}  // namespace tw::DeployPlanner
