#include "Tidewell/Window/Shell/NavigationModel.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"

namespace tw {

const std::vector<NavigationModel::SidebarItem>& NavigationModel::allSidebarItems() {
  static const std::vector<SidebarItem> items = {SidebarItem::portfolio, SidebarItem::queue,    SidebarItem::agents,
                                                 SidebarItem::guide,     SidebarItem::settings, SidebarItem::doctor};
  return items;
}

std::string NavigationModel::rawValue(SidebarItem item) {
  switch (item) {
    case SidebarItem::portfolio: return "Portfolio";
    case SidebarItem::queue: return "Queue";
    case SidebarItem::agents: return "Agents";
    case SidebarItem::guide: return "Guide";
    case SidebarItem::settings: return "Settings";
    case SidebarItem::doctor: return "Doctor";
  }
  return "Portfolio";
}

std::string NavigationModel::title(SidebarItem item) {
  switch (item) {
    case SidebarItem::portfolio: return TW_L("Portfolio", "Sidebar entry");
    case SidebarItem::queue: return TW_L("Queue", "Sidebar entry: the job queue");
    case SidebarItem::agents: return TW_L("Agents", "Sidebar entry: MCP agent activity");
    case SidebarItem::guide: return TW_L("Guide", "Sidebar entry");
    case SidebarItem::settings: return TW_L("Settings", "Sidebar entry");
    case SidebarItem::doctor: return TW_L("Doctor", "Sidebar entry: setup health checks");
  }
  return rawValue(item);
}

std::optional<NavigationModel::SidebarItem> NavigationModel::sidebarItemFromRaw(const std::string& raw) {
  for (const auto item : allSidebarItems()) {
    if (rawValue(item) == raw) return item;
  }
  return std::nullopt;
}

NavigationModel::Route NavigationModel::route(SidebarItem item) {
  switch (item) {
    case SidebarItem::portfolio: return Route::of(Route::Kind::portfolio);
    case SidebarItem::queue: return Route::of(Route::Kind::queue);
    case SidebarItem::agents: return Route::of(Route::Kind::agents);
    case SidebarItem::guide: return Route::of(Route::Kind::guide);
    case SidebarItem::settings: return Route::of(Route::Kind::settings);
    case SidebarItem::doctor: return Route::of(Route::Kind::doctor);
  }
  return Route{};
}

namespace {

NavigationModel::SidebarSelection selectionForRoute(const NavigationModel::Route& route) {
  using Kind = NavigationModel::Route::Kind;
  using Item = NavigationModel::SidebarItem;
  switch (route.kind) {
    case Kind::app: return {std::nullopt, route.appId};
    case Kind::portfolio: return {Item::portfolio, {}};
    case Kind::queue: return {Item::queue, {}};
    case Kind::agents: return {Item::agents, {}};
    case Kind::guide: return {Item::guide, {}};
    case Kind::settings: return {Item::settings, {}};
    case Kind::doctor: return {Item::doctor, {}};
  }
  return {Item::portfolio, {}};
}

NavigationModel::Route routeForSelection(const NavigationModel::SidebarSelection& selection) {
  if (selection.item) return NavigationModel::route(*selection.item);
  return NavigationModel::Route::app(selection.appId);
}

}  // namespace

NavigationModel::NavigationModel(WindowScheduler scheduler) : scheduler_(std::move(scheduler)) {}

std::uint64_t NavigationModel::addObserver(Observer observer) {
  const auto token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void NavigationModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void NavigationModel::notify(Field field) {
  // A copy: an observer may add or remove observers.
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer(field);
}

void NavigationModel::setRoute(Route route) {
  const Route previous = route_;
  store(route_, std::move(route), Field::route);
  routeDidChange(previous);
}

void NavigationModel::navigate(Route route) {
  if (route == route_) {
    clearPendingRoute();
    return;
  }
  if (pendingRoute_ && *pendingRoute_ == route) return;
  const auto generation = ++pendingGeneration_;  // supersedes a waiting commit
  pendingTaskLive_ = true;
  store(pendingRoute_, std::optional<Route>(route), Field::pendingRoute);
  scheduler_(commitDelay, [weak = weak_from_this(), generation, route] {
    if (auto self = weak.lock()) self->commitPending(generation, route);
  });
}

void NavigationModel::commitPending(std::uint64_t generation, const Route& route) {
  if (generation != pendingGeneration_ || !pendingTaskLive_) return;  // superseded or cancelled
  if (!pendingRoute_ || !(*pendingRoute_ == route)) return;
  committingPendingRoute_ = true;
  setRoute(route);
  committingPendingRoute_ = false;
  store(pendingRoute_, std::optional<Route>(), Field::pendingRoute);
  pendingTaskLive_ = false;
}

void NavigationModel::clearPendingRoute() {
  if (pendingTaskLive_) ++pendingGeneration_;
  pendingTaskLive_ = false;
  store(pendingRoute_, std::optional<Route>(), Field::pendingRoute);
}

void NavigationModel::routeDidChange(const Route& previous) {
  if (!committingPendingRoute_) clearPendingRoute();
  if (!(route_ == previous)) setPendingTabCycle(std::nullopt);
  if (route_.kind != Route::Kind::settings) setPendingSettingsSection(std::nullopt);
  if (!route_.isApp()) {
    setPendingDetail(std::nullopt);
    setPendingShipIos(std::nullopt);
    setPendingSyncAsc(std::nullopt);
    setPendingTabCycle(std::nullopt);
    return;
  }
  if (pendingDetail_ && pendingDetail_->appId != route_.appId) setPendingDetail(std::nullopt);
  if (pendingShipIos_ && pendingShipIos_->appId != route_.appId) setPendingShipIos(std::nullopt);
  if (pendingSyncAsc_ && pendingSyncAsc_->appId != route_.appId) setPendingSyncAsc(std::nullopt);
}

NavigationModel::SidebarSelection NavigationModel::sidebarSelection() const {
  return selectionForRoute(pendingRoute_ ? *pendingRoute_ : route_);
}

void NavigationModel::moveSelection(int delta, const std::vector<std::string>& appIds) {
  std::vector<SidebarSelection> list;
  for (const auto item : allSidebarItems()) list.push_back({item, {}});
  for (const auto& id : appIds) list.push_back({std::nullopt, id});

  const auto current = sidebarSelection();
  const auto found = std::find(list.begin(), list.end(), current);
  if (found != list.end()) {
    const auto position = static_cast<long>(found - list.begin());
    const auto target = std::clamp<long>(position + delta, 0, static_cast<long>(list.size()) - 1);
    if (target != position) navigate(routeForSelection(list[static_cast<std::size_t>(target)]));
    return;
  }
  if (!current.item) {
    // An app that is not listed (the list is collapsed): only a step up leaves it.
    if (delta < 0) navigate(Route::of(Route::Kind::doctor));
    return;
  }
  navigate(routeForSelection(list.front()));
}

void NavigationModel::openWithRequest(const std::string& appId) {
  setPendingDetail(std::nullopt);
  setPendingShipIos(std::nullopt);
  setPendingSyncAsc(std::nullopt);
  setRoute(Route::app(appId));
}

void NavigationModel::openDetail(const std::string& appId, CommandPalette::DetailTabTarget tab,
                                 std::optional<std::string> deployLane, std::optional<Platform> platform) {
  openWithRequest(appId);
  setPendingDetail(DetailRequest{nextToken(), appId, tab, std::move(deployLane), platform});
}

void NavigationModel::requestShipIos(const std::string& appId) {
  openWithRequest(appId);
  setPendingShipIos(ShipIosRequest{nextToken(), appId});
}

void NavigationModel::requestSyncAsc(const std::string& appId) {
  openWithRequest(appId);
  setPendingSyncAsc(ShipIosRequest{nextToken(), appId});
}

void NavigationModel::deployCurrentAppInternal() {
  if (!route_.isApp()) return;
  openDetail(route_.appId, CommandPalette::DetailTabTarget::deploy, std::string("internal"), std::nullopt);
}

NavigationModel::TabCycleRequest NavigationModel::makeTabCycle(int delta) { return {nextToken(), delta}; }

}  // namespace tw
