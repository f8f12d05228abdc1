#include "TWDomain/Deploy/Notifier.hpp"

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"

namespace tw {

const std::map<std::string, std::string>& Notifier::laneDisplayNames() {
  static const std::map<std::string, std::string> names{
      {"internal", TW_L("internal", "Play track")},
      {"beta", TW_L("beta", "Play track")},
      {"production", TW_L("production", "Play track")},
      {"promote_to_production", TW_L("promote → production", "Deploy lane in a notification")},
      {"first_release", TW_L("first release", "Deploy lane in a notification")},
      {"ios_testflight", "TestFlight"},
      {"ios_app_store", "App Store"},
      {"ios_promote_to_production", TW_L("promote → production", "Deploy lane in a notification")},
      {"ios_first_release", TW_L("first release", "Deploy lane in a notification")},
  };
  return names;
}

void Notifier::notifyDeploy(const std::string& appId, const std::string& lane, const std::string& platform,
                            const std::string& status) const {
  if (status != "succeeded" && status != "failed") return;
  const auto [enabled, deploy] = gates ? gates() : std::pair<bool, bool>{true, true};
  if (!enabled || !deploy || !deliver) return;
  const auto shown = laneDisplayNames().find(lane);
  const std::string laneName = shown == laneDisplayNames().end() ? lane : shown->second;
  const std::string title = std::string(Brand::displayName) +
                            (status == "succeeded" ? TW_L(" — deploy succeeded", "Deploy notification title")
                                                   : TW_L(" — deploy failed", "Deploy notification title"));
  const std::string body = appId + " → " + laneName + " (" + platform + ")";
  deliver(title, body,
          {{UserInfoKey::kind, NotificationKind::deploy},
           {UserInfoKey::appId, appId},
           {UserInfoKey::lane, lane},
           {UserInfoKey::platform, platform},
           {UserInfoKey::status, status}});
}

}  // namespace tw
