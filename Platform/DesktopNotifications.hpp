#pragma once
// User notifications through the freedesktop notification service on the session bus. Without a
// session bus or a notification daemon the notification is only logged.
#include <map>
#include <string>

namespace tw::DesktopNotifications {

// true when the notification service took it. Never throws.
bool post(const std::string& title, const std::string& body, const std::map<std::string, std::string>& userInfo);

}  // namespace tw::DesktopNotifications
