#include "Tidewell/Window/Shell/ServiceNotices.hpp"

#include <set>
#include <utility>
#include <vector>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/InProcessNotifications.hpp"
#include "Tidewell/Container/PortfolioRefreshMonitor.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

namespace tw {

namespace {

std::string valueOf(const InProcessNotifications::UserInfo& userInfo, const char* key) {
  auto found = userInfo.find(key);
  return found == userInfo.end() ? std::string() : found->second;
}

}  // namespace

ServiceNotices::ServiceNotices(std::shared_ptr<AppServices> services, MainQueueBridge* bridge, QObject* parent)
    : QObject(parent), services_(std::move(services)), alive_(std::make_shared<Alive>(Alive{this})) {
  // The weak token is read and the object destroyed on the GUI thread only, so a notice queued
  // before the destruction finds it gone.
  auto onGui = [queue = services_->main, weak = std::weak_ptr<Alive>(alive_)](auto step) {
    queue->post([weak, step = std::move(step)] {
      if (auto alive = weak.lock()) step(*alive->notices);
    });
  };
  gitToken_ = services_->notifications->addObserver(
      InProcessNotifications::gitStatusChanged, [onGui](const InProcessNotifications::UserInfo& userInfo) {
        onGui([root = valueOf(userInfo, "repoRoot")](ServiceNotices& notices) {
          Q_EMIT notices.gitStatusChanged(QString::fromStdString(root));
        });
      });
  aggregateToken_ = services_->notifications->addObserver(
      InProcessNotifications::aggregatorSnapshotUpdated, [onGui](const InProcessNotifications::UserInfo& userInfo) {
        onGui([type = valueOf(userInfo, "type")](ServiceNotices& notices) {
          Q_EMIT notices.aggregatorSnapshotUpdated(QString::fromStdString(type));
        });
      });
  if (services_->portfolioRefresh) {
    refreshToken_ = services_->portfolioRefresh->addObserver([onGui] {
      onGui([](ServiceNotices& notices) {
        if (notices.refreshQueued_) return;
        notices.refreshQueued_ = true;
        QMetaObject::invokeMethod(
            &notices,
            [&notices] {
              notices.refreshQueued_ = false;
              Q_EMIT notices.refreshAllChanged();
            },
            Qt::QueuedConnection);
      });
    });
  }
  storeStateSeen_ = services_->storeStateChangesSince(0).through;
  connect(bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
    if (property == static_cast<int>(AppServices::Property::storeStateChange)) routeStoreStateChanges();
  });
}

ServiceNotices::~ServiceNotices() {
  services_->notifications->removeObserver(gitToken_);
  services_->notifications->removeObserver(aggregateToken_);
  if (services_->portfolioRefresh) services_->portfolioRefresh->removeObserver(refreshToken_);
}

std::uint64_t ServiceNotices::addStoreStateReload(const std::string& appId, StoreStateReload reload) {
  const std::uint64_t token = nextStoreTab_++;
  storeTabs_.emplace(token, StoreTab{appId, std::move(reload)});
  return token;
}

void ServiceNotices::removeStoreStateReload(std::uint64_t token) { storeTabs_.erase(token); }

void ServiceNotices::routeStoreStateChanges() {
  const auto since = services_->storeStateChangesSince(storeStateSeen_);
  storeStateSeen_ = since.through;
  std::vector<std::pair<std::string, std::string>> reloads;
  if (since.missedSome) {
    // Too many at once to tell which: every open Store tab reloads both platforms.
    for (const auto& [token, tab] : storeTabs_) {
      reloads.emplace_back(tab.appId, "android");
      reloads.emplace_back(tab.appId, "ios");
    }
  } else {
    for (const auto& change : since.changes) reloads.emplace_back(change.appId, change.platform);
  }
  // A reload may open or close a tab: walk a copy, and skip tabs gone meanwhile.
  std::set<std::pair<std::string, std::string>> done;
  for (const auto& [appId, platform] : reloads) {
    if (!done.insert({appId, platform}).second) continue;
    std::vector<std::uint64_t> tokens;
    for (const auto& [token, tab] : storeTabs_)
      if (tab.appId == appId) tokens.push_back(token);
    for (const std::uint64_t token : tokens) {
      auto found = storeTabs_.find(token);
      if (found == storeTabs_.end()) continue;
      const StoreStateReload reload = found->second.reload;
      reload(platform);
    }
  }
}

}  // namespace tw
