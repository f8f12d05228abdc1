#include "Tidewell/Container/NotificationRouter.hpp"

#include "Platform/DesktopNotifications.hpp"
#include "TWDomain/Deploy/Notifier.hpp"
#include "Tidewell/Container/MainQueue.hpp"

namespace tw {

NotificationRouter::NotificationRouter(std::shared_ptr<MainQueue> main, Poster poster)
    : main_(std::move(main)), poster_(poster ? std::move(poster) : Poster(&DesktopNotifications::post)) {}

NotificationRouter::~NotificationRouter() { stopListening(); }

void NotificationRouter::post(const std::string& title, const std::string& body, const UserInfo& userInfo) {
  const std::optional<std::uint32_t> id = poster_(title, body, userInfo);
  if (!id) return;
  std::lock_guard lock(mutex_);
  if (posted_.insert_or_assign(*id, userInfo).second) postedOrder_.push_back(*id);
  while (postedOrder_.size() > rememberedNotifications) {
    posted_.erase(postedOrder_.front());
    postedOrder_.pop_front();
  }
}

void NotificationRouter::handleAction(std::uint32_t id, const std::string& action) {
  // Dismissals and other buttons are not routed.
  if (action != DesktopNotifications::defaultAction) return;
  UserInfo userInfo;
  {
    std::lock_guard lock(mutex_);
    auto found = posted_.find(id);
    // The service announces every application's clicks; only ours are acted on.
    if (found == posted_.end()) return;
    userInfo = found->second;
  }
  main_->post([weak = weak_from_this(), userInfo = std::move(userInfo)] {
    if (auto self = weak.lock()) self->route(userInfo);
  });
}

void NotificationRouter::route(const UserInfo& userInfo) {
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto found = userInfo.find(key);
    return found == userInfo.end() ? std::nullopt : std::optional(found->second);
  };
  const std::optional<std::string> kind = text(Notifier::UserInfoKey::kind);
  if (kind == Notifier::NotificationKind::appUpdate) {
    if (onOpenUpdate_) onOpenUpdate_();
    else pendingUpdate_ = true;
    return;
  }
  if (kind != Notifier::NotificationKind::deploy) return;
  const std::optional<std::string> appId = text(Notifier::UserInfoKey::appId);
  if (!appId) return;
  DeployTarget target{*appId, text(Notifier::UserInfoKey::platform)};
  if (onOpenDeploy_) onOpenDeploy_(target);
  else pending_ = std::move(target);
}

void NotificationRouter::setOnOpenDeploy(std::function<void(const DeployTarget&)> handler) {
  onOpenDeploy_ = std::move(handler);
  deliverPending();
}

void NotificationRouter::setOnOpenUpdate(std::function<void()> handler) {
  onOpenUpdate_ = std::move(handler);
  deliverPending();
}

void NotificationRouter::deliverPending() {
  if (onOpenUpdate_ && pendingUpdate_) {
    pendingUpdate_ = false;
    onOpenUpdate_();
  }
  if (onOpenDeploy_ && pending_) {
    const DeployTarget target = std::move(*pending_);
    pending_.reset();
    onOpenDeploy_(target);
  }
}

void NotificationRouter::startListening() {
  std::lock_guard lock(mutex_);
  if (listener_) return;
  // The destructor joins the listener before anything of the router goes.
  listener_ = std::make_unique<DesktopNotifications::ActionListener>(
      [this](std::uint32_t id, const std::string& action) { handleAction(id, action); });
}

void NotificationRouter::stopListening() {
  std::unique_ptr<DesktopNotifications::ActionListener> listener;
  {
    std::lock_guard lock(mutex_);
    listener = std::move(listener_);
  }
  // Joined outside the lock: a click being handled on the listener's thread takes it.
}

}  // namespace tw
