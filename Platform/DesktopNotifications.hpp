#pragma once
// User notifications through the freedesktop notification service on the session bus. Without a
// session bus or a notification daemon the notification is only logged.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tw::DesktopNotifications {

// True when a notification service answers on the session bus: notifications can be shown. Blocks
// for at most one call's timeout; never throws.
bool serviceAnswers();

// The action a plain click on a notification invokes.
inline constexpr const char* defaultAction = "default";

// The service's id for the notification when it took it. Never throws. The body is shown as
// plain text also by services that read markup in bodies.
std::optional<std::uint32_t> post(const std::string& title, const std::string& body,
                                  const std::map<std::string, std::string>& userInfo);

// The body as a markup-reading service must receive it to show it literally.
std::string escapedBody(const std::string& body);

// Hears which action the user invoked on a notification. The service broadcasts these signals
// for every application's notifications: the caller keeps to the ids it posted. The callback
// runs on the listener's own thread, which the destructor stops and joins.
class ActionListener {
 public:
  using Callback = std::function<void(std::uint32_t id, const std::string& action)>;

  explicit ActionListener(Callback callback);
  ~ActionListener();
  ActionListener(const ActionListener&) = delete;
  ActionListener& operator=(const ActionListener&) = delete;

  // False when there is no session bus to listen on.
  bool listening() const;

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace tw::DesktopNotifications
