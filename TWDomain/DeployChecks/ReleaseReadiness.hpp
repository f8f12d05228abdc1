#pragma once
// Where one release of one app stands on its store, derived purely from the cached store state.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWIntegrations/AppStoreConnect/ASCBuildUpload.hpp"

namespace tw {

struct IosStoreState;
struct PlayState;

struct ReleaseReadiness {
  struct BrowserStep {
    std::string id, url, action, verify, reason;
    bool operator==(const BrowserStep&) const = default;
  };

  std::string phase = "unknown";
  std::string platform;
  std::string version;
  std::string buildNumber;
  std::optional<Instant> fetchedAt;
  std::vector<std::string> blockers;
  std::vector<std::string> nextActions;
  std::string publicAvailability = "unknown";
  std::string reviewStatus = "unknown";
  std::string reviewStatusScope = "marketing_version";
  std::optional<std::string> buildID;
  std::optional<std::string> track;
  std::vector<ASCBuildUpload::Issue> processingErrors;
  std::vector<ASCBuildUpload::Issue> processingWarnings;
  std::vector<BrowserStep> browserHandoff;

  bool operator==(const ReleaseReadiness&) const = default;
  // The keyed form; fetchedAt, buildID and track left out when absent.
  JSONValue toJSON() const;

  static const std::vector<BrowserStep>& playConsoleSteps();
  static const std::set<std::string>& submittedPhases();

  static ReleaseReadiness forIos(const std::optional<IosStoreState>& state, const std::string& version,
                                 const std::string& buildNumber);
  static ReleaseReadiness forAndroid(const std::optional<PlayState>& state, const std::string& version,
                                     const std::string& buildNumber, const std::string& track);
};

}  // namespace tw
