#pragma once
// Which App Store version the next iOS upload goes to, and whether the project's own version and
// build would be accepted: pure rules over the cached App Store Connect state.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"

namespace tw {

struct IosDeliverVersionPlan {
  enum class Kind { useExisting, create, blocked, unresolved };
  Kind kind = Kind::unresolved;
  std::string versionString;
  std::string state;
  bool operator==(const IosDeliverVersionPlan&) const = default;
};

namespace IosAppStoreVersionGate {
const std::set<std::string>& editableStates();
const std::set<std::string>& releasedStates();
int compareVersions(const std::string& a, const std::string& b);
std::string nextVersion(const std::optional<std::string>& pubspecVersion, const std::vector<std::string>& existing);
IosDeliverVersionPlan plan(const std::vector<AppStoreVersion>& versions, const std::optional<std::string>& pubspecVersion);
}  // namespace IosAppStoreVersionGate

namespace IosVersionAdvice {

enum class Tone { info, muted, warn };

struct Pill {
  std::string text;
  Tone tone = Tone::info;
  std::string help;
  bool operator==(const Pill&) const = default;
};

struct MatchTarget {
  std::string name;
  std::int64_t build = 0;
  bool operator==(const MatchTarget&) const = default;
};

struct Result {
  std::vector<Pill> pills;
  std::optional<std::string> ascVersion;
  std::optional<std::int64_t> maxTestFlightBuild;
  std::optional<MatchTarget> matchAsc;
  bool operator==(const Result&) const = default;
};

bool isLower(const std::string& a, const std::string& b);
Result advise(const std::string& pubspecVersion, std::int64_t pubspecBuild, const std::optional<IosStoreState>& state);
std::string versionString(const std::string& name, std::int64_t build);

}  // namespace IosVersionAdvice
}  // namespace tw
