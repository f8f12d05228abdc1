#pragma once
// The fixed catalogue of lanes Tidewell offers: four for Google Play, four for the App Store.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWDomain/AppSummary.hpp"

namespace tw {

struct DeployLane {
  enum class Severity { info, warn, err };

  std::string id;
  std::string label;
  std::string blurb;
  Severity severity = Severity::info;
  bool destructive = false;
  bool defaultBump = false;
  bool aabAvailable = false;

  // Every Android lane, and the two iOS lanes that upload listing content.
  bool takesSelection() const;

  static const std::map<std::string, DeployLane>& byId();
  static std::optional<DeployLane> lane(std::string_view id);
  static const std::vector<std::string>& lanes(Platform platform);
  bool operator==(const DeployLane&) const = default;
};

std::string toString(DeployLane::Severity severity);
std::optional<DeployLane::Severity> laneSeverityFromString(std::string_view text);

enum class IosVersionChoice { pubspec, matchAsc, custom };
std::string toString(IosVersionChoice choice);
std::optional<IosVersionChoice> iosVersionChoiceFromString(std::string_view text);
// The agent argument also accepts "match_asc".
std::optional<IosVersionChoice> iosVersionChoiceFromArgument(std::string_view text);

}  // namespace tw
