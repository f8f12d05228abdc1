#pragma once
// The application's one poster of desktop notifications, and the router of their clicks: a deploy
// notification opens its app's Deploy tab, an update notification the update sheet. A click that
// arrives before the window has installed its handler waits (the last one of each kind).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tw {

class MainQueue;
namespace DesktopNotifications {
class ActionListener;
}

class NotificationRouter : public std::enable_shared_from_this<NotificationRouter> {
 public:
  using UserInfo = std::map<std::string, std::string>;
  // Hands the notification to the desktop; the service's id when it took it.
  using Poster = std::function<std::optional<std::uint32_t>(const std::string& title, const std::string& body,
                                                            const UserInfo& userInfo)>;

  struct DeployTarget {
    std::string appId;
    std::optional<std::string> platform;
    bool operator==(const DeployTarget&) const = default;
  };

  // Clicks are remembered for this many of the latest notifications.
  static constexpr std::size_t rememberedNotifications = 256;

  // `poster` empty: the desktop's notification service.
  explicit NotificationRouter(std::shared_ptr<MainQueue> main, Poster poster = {});
  ~NotificationRouter();
  NotificationRouter(const NotificationRouter&) = delete;
  NotificationRouter& operator=(const NotificationRouter&) = delete;

  // Any thread; never fails.
  void post(const std::string& title, const std::string& body, const UserInfo& userInfo);

  // Main thread. Setting a handler delivers what waits for it.
  void setOnOpenDeploy(std::function<void(const DeployTarget&)> handler);
  void setOnOpenUpdate(std::function<void()> handler);
  std::optional<DeployTarget> pendingDeploy() const { return pending_; }
  bool pendingUpdate() const { return pendingUpdate_; }

  // Any thread: the user invoked `action` on notification `id`. Only a plain click on one of the
  // application's own notifications is routed; the routing runs on the main thread.
  void handleAction(std::uint32_t id, const std::string& action);

  // Listens for clicks on the session bus (the window calls it; headless nothing is clickable).
  void startListening();
  void stopListening();

 private:
  void route(const UserInfo& userInfo);
  void deliverPending();

  std::shared_ptr<MainQueue> main_;
  Poster poster_;

  // Guards the ids posted and the listener.
  std::mutex mutex_;
  std::map<std::uint32_t, UserInfo> posted_;
  std::deque<std::uint32_t> postedOrder_;
  std::unique_ptr<DesktopNotifications::ActionListener> listener_;

  // Main thread only.
  std::function<void(const DeployTarget&)> onOpenDeploy_;
  std::optional<DeployTarget> pending_;
  std::function<void()> onOpenUpdate_;
  bool pendingUpdate_ = false;
};

}  // namespace tw
