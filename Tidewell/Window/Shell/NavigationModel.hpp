#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Shell/CommandPalette.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"

namespace tw {

// What the main window shows and the one-shot requests screens leave for each other. Lives on the
// main thread; observers hear which field changed, only when it changed.
class NavigationModel : public std::enable_shared_from_this<NavigationModel> {
 public:
  struct Route {
    enum class Kind { portfolio, app, queue, agents, guide, settings, doctor };
    Kind kind = Kind::portfolio;
    std::string appId;  // app only

    static Route of(Kind kind) { return {kind, {}}; }
    static Route app(std::string id) { return {Kind::app, std::move(id)}; }
    bool isApp() const { return kind == Kind::app; }
    bool operator==(const Route&) const = default;
  };

  enum class SidebarItem { portfolio, queue, agents, guide, settings, doctor };
  static const std::vector<SidebarItem>& allSidebarItems();
  static std::string rawValue(SidebarItem item);
  static std::string title(SidebarItem item);
  static std::optional<SidebarItem> sidebarItemFromRaw(const std::string& raw);
  static Route route(SidebarItem item);

  struct SidebarSelection {
    std::optional<SidebarItem> item;  // set for an item, none for an app
    std::string appId;
    bool operator==(const SidebarSelection&) const = default;
  };

  // Every request carries a token unique in the process, so a new request never equals an old one.
  struct DetailRequest {
    std::uint64_t token = 0;
    std::string appId;
    CommandPalette::DetailTabTarget tab = CommandPalette::DetailTabTarget::overview;
    std::optional<std::string> deployLane;
    std::optional<Platform> platform;
    bool operator==(const DetailRequest&) const = default;
  };
  struct TabCycleRequest {
    std::uint64_t token = 0;
    int delta = 1;
    bool operator==(const TabCycleRequest&) const = default;
  };
  struct ShipIosRequest {
    std::uint64_t token = 0;
    std::string appId;
    bool operator==(const ShipIosRequest&) const = default;
  };

  enum class Field {
    route,
    pendingRoute,
    pendingDetail,
    pendingTabCycle,
    pendingSettingsSection,
    pendingShipIos,
    pendingSyncAsc,
    cmdkOpen,
    connectAgentRequested,
    sharedKeySheetRequested,
    sharedKeyRevision,
  };
  using Observer = std::function<void(Field)>;

  static constexpr std::chrono::milliseconds commitDelay{20};

  explicit NavigationModel(WindowScheduler scheduler);

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const Route& route() const { return route_; }
  // Assigns at once and runs the route-change step, also when the value is unchanged.
  void setRoute(Route route);
  const std::optional<Route>& pendingRoute() const { return pendingRoute_; }
  // Asks for a route; it is committed 20 ms later unless superseded.
  void navigate(Route route);
  SidebarSelection sidebarSelection() const;
  void moveSelection(int delta, const std::vector<std::string>& appIds);

  void openDetail(const std::string& appId, CommandPalette::DetailTabTarget tab,
                  std::optional<std::string> deployLane, std::optional<Platform> platform);
  void requestShipIos(const std::string& appId);
  void requestSyncAsc(const std::string& appId);
  void deployCurrentAppInternal();
  TabCycleRequest makeTabCycle(int delta);

  const std::optional<DetailRequest>& pendingDetail() const { return pendingDetail_; }
  const std::optional<TabCycleRequest>& pendingTabCycle() const { return pendingTabCycle_; }
  const std::optional<std::string>& pendingSettingsSection() const { return pendingSettingsSection_; }
  const std::optional<ShipIosRequest>& pendingShipIos() const { return pendingShipIos_; }
  const std::optional<ShipIosRequest>& pendingSyncAsc() const { return pendingSyncAsc_; }
  bool cmdkOpen() const { return cmdkOpen_; }
  bool connectAgentRequested() const { return connectAgentRequested_; }
  bool sharedKeySheetRequested() const { return sharedKeySheetRequested_; }
  std::int64_t sharedKeyRevision() const { return sharedKeyRevision_; }

  void setPendingDetail(std::optional<DetailRequest> value) { store(pendingDetail_, std::move(value), Field::pendingDetail); }
  void setPendingTabCycle(std::optional<TabCycleRequest> value) {
    store(pendingTabCycle_, std::move(value), Field::pendingTabCycle);
  }
  void setPendingSettingsSection(std::optional<std::string> value) {
    store(pendingSettingsSection_, std::move(value), Field::pendingSettingsSection);
  }
  void setPendingShipIos(std::optional<ShipIosRequest> value) {
    store(pendingShipIos_, std::move(value), Field::pendingShipIos);
  }
  void setPendingSyncAsc(std::optional<ShipIosRequest> value) {
    store(pendingSyncAsc_, std::move(value), Field::pendingSyncAsc);
  }
  void setCmdkOpen(bool value) { store(cmdkOpen_, value, Field::cmdkOpen); }
  void setConnectAgentRequested(bool value) { store(connectAgentRequested_, value, Field::connectAgentRequested); }
  void setSharedKeySheetRequested(bool value) {
    store(sharedKeySheetRequested_, value, Field::sharedKeySheetRequested);
  }
  void bumpSharedKeyRevision() { store(sharedKeyRevision_, sharedKeyRevision_ + 1, Field::sharedKeyRevision); }

 private:
  std::uint64_t nextToken() { return ++lastToken_; }
  void commitPending(std::uint64_t generation, const Route& route);
  void clearPendingRoute();
  void routeDidChange(const Route& previous);
  void openWithRequest(const std::string& appId);
  void notify(Field field);
  template <class T>
  void store(T& field, T value, Field which) {
    if (field == value) return;
    field = std::move(value);
    notify(which);
  }

  WindowScheduler scheduler_;
  Route route_;
  std::optional<Route> pendingRoute_;
  // The live commit's generation; a superseded or cleared commit finds another number and ends.
  std::uint64_t pendingGeneration_ = 0;
  bool pendingTaskLive_ = false;
  bool committingPendingRoute_ = false;
  std::optional<DetailRequest> pendingDetail_;
  std::optional<TabCycleRequest> pendingTabCycle_;
  std::optional<std::string> pendingSettingsSection_;
  std::optional<ShipIosRequest> pendingShipIos_;
  std::optional<ShipIosRequest> pendingSyncAsc_;
  bool cmdkOpen_ = false;
  bool connectAgentRequested_ = false;
  bool sharedKeySheetRequested_ = false;
  std::int64_t sharedKeyRevision_ = 0;
  std::uint64_t lastToken_ = 0;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
