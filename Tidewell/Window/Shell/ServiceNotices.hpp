#pragma once
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tw {

class AppServices;
class MainQueueBridge;

// What the services announce beyond their observed properties, brought to the GUI thread: the
// git status and aggregate notices, the refresh-all monitor's changes, and the store-state
// refreshes routed to the open Store tab of their app. Posting threads only queue work on the
// main queue, which the GUI thread runs.
class ServiceNotices final : public QObject {
  Q_OBJECT

 public:
  using StoreStateReload = std::function<void(const std::string& platform)>;

  ServiceNotices(std::shared_ptr<AppServices> services, MainQueueBridge* bridge, QObject* parent = nullptr);
  ~ServiceNotices() override;

  // A Store tab asks to hear its app's store-state refreshes; `platform` is "android" or "ios".
  std::uint64_t addStoreStateReload(const std::string& appId, StoreStateReload reload);
  void removeStoreStateReload(std::uint64_t token);

 Q_SIGNALS:
  void gitStatusChanged(const QString& repoRoot);
  void aggregatorSnapshotUpdated(const QString& type);
  // Many changes within one turn of the GUI thread arrive as one.
  void refreshAllChanged();

 private:
  struct Alive {
    ServiceNotices* notices;
  };
  void routeStoreStateChanges();

  std::shared_ptr<AppServices> services_;
  std::shared_ptr<Alive> alive_;
  std::uint64_t gitToken_ = 0;
  std::uint64_t aggregateToken_ = 0;
  std::uint64_t refreshToken_ = 0;
  bool refreshQueued_ = false;
  std::int64_t storeStateSeen_ = 0;
  struct StoreTab {
    std::string appId;
    StoreStateReload reload;
  };
  std::map<std::uint64_t, StoreTab> storeTabs_;
  std::uint64_t nextStoreTab_ = 1;
};

}  // namespace tw
