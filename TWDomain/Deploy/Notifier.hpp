#pragma once
// The notification at the end of a deploy lane. The container hands in whether notifications are
// wanted and how one is delivered, so the rules here do not depend on the desktop.
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace tw {

struct Notifier {
  struct UserInfoKey {
    static constexpr const char* kind = "kind";
    static constexpr const char* appId = "appId";
    static constexpr const char* lane = "lane";
    static constexpr const char* platform = "platform";
    static constexpr const char* status = "status";
  };
  struct NotificationKind {
    static constexpr const char* deploy = "deploy";
    static constexpr const char* sweepCrashes = "sweep-crashes";
    static constexpr const char* sweepReviews = "sweep-reviews";
    static constexpr const char* appUpdate = "app-update";
  };

  // (notifications enabled, deploy notifications enabled)
  std::function<std::pair<bool, bool>()> gates;
  // Never fails.
  std::function<void(const std::string& title, const std::string& body, const std::map<std::string, std::string>& userInfo)>
      deliver;

  static const std::map<std::string, std::string>& laneDisplayNames();

  // Only "succeeded" and "failed" are announced.
  void notifyDeploy(const std::string& appId, const std::string& lane, const std::string& platform,
                    const std::string& status) const;
};

}  // namespace tw
