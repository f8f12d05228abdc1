#include "Tidewell/Window/Screens/AppDetail/AppDetailModel.hpp"

#include <algorithm>

#include "TWCore/TWConfig.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

namespace {

bool detailContains(const std::vector<Platform>& platforms, Platform platform) {
  return std::find(platforms.begin(), platforms.end(), platform) != platforms.end();
}

}  // namespace

std::vector<Platform> allowedPlatforms(const AppSummary& app, StoreTargets targets) {
  std::vector<Platform> allowed;
  for (Platform platform : app.platforms) {
    if (storeTargetsInclude(targets, platform)) allowed.push_back(platform);
  }
  return allowed;
}

Platform defaultPlatform(const AppSummary& app, StoreTargets targets) {
  const auto listed = allowedPlatforms(app, targets);
  if (detailContains(listed, Platform::android) && app.health.android.fastlane) return Platform::android;
  if (detailContains(listed, Platform::ios) && app.health.ios.fastlane) return Platform::ios;
  if (!listed.empty()) return listed.front();
  return targets == StoreTargets::iosOnly ? Platform::ios : Platform::android;
}

AppDetailModel::AppDetailModel(Deps deps, std::string appId) : deps_(std::move(deps)), appId_(std::move(appId)) {
  navigationObserver_ = deps_.navigation->addObserver(
      [this](NavigationModel::Field field) { navigationChanged(static_cast<int>(field)); });
  if (const auto current = app()) resolvedId_ = current->id;
  lastTargets_ = targets();
}

AppDetailModel::~AppDetailModel() { deps_.navigation->removeObserver(navigationObserver_); }

std::uint64_t AppDetailModel::addObserver(Observer observer) {
  const auto token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void AppDetailModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void AppDetailModel::notify(Field field) {
  const auto observers = observers_;  // an observer may remove itself
  for (const auto& [token, observer] : observers) observer(field);
}

std::optional<AppSummary> AppDetailModel::app() const {
  const auto scan = deps_.services->scan();
  if (!scan) return std::nullopt;
  for (const auto& candidate : scan->apps) {
    if (candidate.id == appId_) return candidate;
  }
  return std::nullopt;
}

bool AppDetailModel::hasScan() const { return deps_.services->scan().has_value(); }

StoreTargets AppDetailModel::targets() const {
  const auto all = deps_.services->storeTargets();
  const auto it = all.find(appId_);
  return it == all.end() ? StoreTargets::both : it->second;
}

std::vector<Platform> AppDetailModel::allowedPlatforms() const {
  const auto current = app();
  return current ? tw::allowedPlatforms(*current, targets()) : std::vector<Platform>{};
}

// ---- Arrival and the container's changes ----

void AppDetailModel::appeared() { arrive(); }

void AppDetailModel::arrive() {
  if (const auto current = app()) {
    setPlatform(defaultPlatform(*current, targets()));
    restoreRememberedSelection(*current);
  }
  consumePendingDetail();
  consumePendingShipIos();
  consumePendingSyncAsc();
  consumePendingTabCycle();
}

void AppDetailModel::servicesChanged(AppServices::Property property) {
  if (property == AppServices::Property::scan) {
    const auto current = app();
    std::optional<std::string> id;
    if (current) id = current->id;
    if (id != resolvedId_) {
      resolvedId_ = id;
      arrive();
    }
    notify(Field::app);
  } else if (property == AppServices::Property::storeTargets) {
    const StoreTargets fresh = targets();
    if (fresh == lastTargets_) return;
    lastTargets_ = fresh;
    const auto current = app();
    if (current && !storeTargetsInclude(fresh, displayedPlatform())) selectPlatform(defaultPlatform(*current, fresh));
    notify(Field::app);
  } else if (property == AppServices::Property::config) {
    notify(Field::app);  // the store-access key reads the key globs
  }
}

// ---- Deferred switching ----

std::chrono::milliseconds AppDetailModel::delay() const {
  const bool reduced = deps_.reduceMotion && deps_.reduceMotion();
  return reduced ? reducedSwitchDelay : switchDelay;
}

void AppDetailModel::selectTab(DetailTab tab) {
  if (tab == displayedTab()) return;
  if (tab == tab_) {
    setPendingTab(std::nullopt);
    return;
  }
  setPendingTab(tab);
  deps_.scheduler(delay(), [this, life = std::weak_ptr<int>(life_), tab] {
    if (life.expired() || pendingTab_ != tab) return;
    ensureTabModel(tab);
    setTab(tab);
    setPendingTab(std::nullopt);
  });
}

void AppDetailModel::selectPlatform(Platform platform) {
  if (platform == displayedPlatform()) return;
  if (platform == platform_) {
    setPendingPlatform(std::nullopt);
    return;
  }
  setPendingPlatform(platform);
  deps_.scheduler(delay(), [this, life = std::weak_ptr<int>(life_), platform] {
    if (life.expired() || pendingPlatform_ != platform) return;
    setPlatform(platform);
    setPendingPlatform(std::nullopt);
  });
}

void AppDetailModel::ensureTabModel(DetailTab tab) {
  if (tab == DetailTab::overview || hasTabModel(tab)) return;
  tabModels_.insert(tab);
  notify(Field::tabModels);
}

void AppDetailModel::openTab(DetailTab tab, std::optional<Platform> platform) {
  if (platform && detailContains(allowedPlatforms(), *platform)) selectPlatform(*platform);
  selectTab(tab);
}

void AppDetailModel::setTab(DetailTab tab) {
  if (tab == tab_) return;
  tab_ = tab;
  notify(Field::tab);
  setPendingTab(std::nullopt);
  rememberSelection();
}

void AppDetailModel::setPlatform(Platform platform) {
  if (platform == platform_) return;
  platform_ = platform;
  notify(Field::platform);
  setPendingPlatform(std::nullopt);
  rememberSelection();
}

void AppDetailModel::setPendingTab(std::optional<DetailTab> tab) {
  if (tab == pendingTab_) return;
  pendingTab_ = tab;
  notify(Field::pendingTab);
}

void AppDetailModel::setPendingPlatform(std::optional<Platform> platform) {
  if (platform == pendingPlatform_) return;
  pendingPlatform_ = platform;
  notify(Field::pendingPlatform);
}

// ---- Selection memory ----

void AppDetailModel::rememberSelection() {
  if (!app()) return;
  deps_.services->rememberDetail(appId_, {rawValue(tab_), std::string(toString(platform_))});
}

void AppDetailModel::restoreRememberedSelection(const AppSummary& app) {
  const auto memory = deps_.services->detailMemory(app.id);
  if (!memory) return;
  const auto platform = platformFromString(memory->platform);
  if (platform && detailContains(tw::allowedPlatforms(app, targets()), *platform)) setPlatform(*platform);
  const auto tab = detailTabFromRaw(memory->tab);
  if (tab && !deps_.navigation->pendingDetail()) {
    ensureTabModel(*tab);
    setTab(*tab);
  }
}

// ---- Navigation requests ----

void AppDetailModel::navigationChanged(int raw) {
  using NavField = NavigationModel::Field;
  switch (static_cast<NavField>(raw)) {
    case NavField::pendingDetail: consumePendingDetail(); break;
    case NavField::pendingShipIos: consumePendingShipIos(); break;
    case NavField::pendingSyncAsc: consumePendingSyncAsc(); break;
    case NavField::pendingTabCycle: consumePendingTabCycle(); break;
    default: break;
  }
}

void AppDetailModel::consumePendingDetail() {
  const auto current = app();
  const auto request = deps_.navigation->pendingDetail();
  if (!current || !request || request->appId != current->id) return;
  deps_.navigation->setPendingDetail(std::nullopt);
  setPendingTab(std::nullopt);
  if (request->platform || request->deployLane) setPendingPlatform(std::nullopt);
  const DetailTab target = detailTab(request->tab);
  if (request->platform && *request->platform != platform_ && detailContains(current->platforms, *request->platform)) {
    setPlatform(*request->platform);
  }
  ensureTabModel(target);
  setTab(target);
  if (request->deployLane) {
    const Platform lanePlatform = request->deployLane->rfind("ios_", 0) == 0 ? Platform::ios : Platform::android;
    if (lanePlatform != platform_ && detailContains(current->platforms, lanePlatform)) setPlatform(lanePlatform);
    if (hasTabModel(DetailTab::deploy)) {
      pickedLane_ = request->deployLane;
      notify(Field::tabModels);
    }
  }
}

void AppDetailModel::consumePendingShipIos() {
  const auto current = app();
  const auto request = deps_.navigation->pendingShipIos();
  if (!current || !request || request->appId != current->id) return;
  deps_.navigation->setPendingShipIos(std::nullopt);
  if (sheet_ && sheet_->kind == Sheet::shipToIos && sheetRunning_) return;
  openSheet(Sheet::shipToIos);
}

void AppDetailModel::consumePendingSyncAsc() {
  const auto current = app();
  const auto request = deps_.navigation->pendingSyncAsc();
  if (!current || !request || request->appId != current->id) return;
  deps_.navigation->setPendingSyncAsc(std::nullopt);
  if (sheet_ && sheet_->kind == Sheet::ascReconcile && sheetRunning_) return;
  openSheet(Sheet::ascReconcile);
}

void AppDetailModel::consumePendingTabCycle() {
  const auto request = deps_.navigation->pendingTabCycle();
  if (!request || !app()) return;
  deps_.navigation->setPendingTabCycle(std::nullopt);
  selectTab(cycled(displayedTab(), request->delta));
}

// ---- Sheets ----

void AppDetailModel::openSheet(Sheet kind, std::string detail) {
  sheet_ = SheetRequest{kind, ++nextSheetId_, std::move(detail)};
  sheetRunning_ = false;
  notify(Field::sheet);
}

void AppDetailModel::closeSheet() {
  if (!sheet_) return;
  sheet_.reset();
  sheetRunning_ = false;
  notify(Field::sheet);
}

void AppDetailModel::manualStepDone() {
  closeSheet();
  bumpStoreAccessGeneration();  // a finished step may have changed what the stores can reach
}

void AppDetailModel::registrationContinuesInBrowser() {
  closeSheet();
  if (!app()) return;
  deps_.scheduler(followUpDelay, [this, life = std::weak_ptr<int>(life_)] {
    if (!life.expired()) openSheet(Sheet::manualStep, "ascCreateApp");
  });
}

void AppDetailModel::openReviewInbox() {
  openSheet(Sheet::reviewInbox, platform_ == Platform::ios ? "ios" : "android");
}

// ---- Loads ----

AppDetailModel::StoreAccessKey AppDetailModel::storeAccessKey() const {
  StoreAccessKey key;
  if (const auto current = app()) {
    key.pkg = current->androidApplicationId;
    key.track = current->trackDetail;
  }
  if (const auto config = deps_.services->config()) {
    key.playGlob = config->serviceAccountJsonGlob;
    key.ascGlob = config->apple.ascApiKeyJsonGlob;
  }
  key.generation = storeAccessGeneration_;
  return key;
}

void AppDetailModel::bumpStoreAccessGeneration() {
  ++storeAccessGeneration_;
  notify(Field::storeAccess);
}

void AppDetailModel::setStoreAccess(StoreSetupAccess access) {
  if (access == storeAccess_) return;
  storeAccess_ = access;
  notify(Field::storeAccess);
}

void AppDetailModel::setAscAppId(std::optional<std::string> id) {
  if (id == ascAppId_) return;
  ascAppId_ = std::move(id);
  notify(Field::ascAppId);
}

StoreSetupAccess AppDetailModel::storeSetupAccess(const std::optional<TWConfig>& config, PlayAppPresence playPresence,
                                                  bool productionLive) {
  StoreSetupAccess access;
  access.playKeyConfigured = config && config->resolvedServiceAccountJson().has_value();
  std::optional<std::string> ascGlob;
  if (config) ascGlob = config->apple.ascApiKeyJsonGlob;
  access.ascKeyConfigured = P8Keystore::resolveKeyPath(ascGlob).has_value();
  access.playPresence = playPresence;
  access.productionLive = productionLive;
  return access;
}

}  // namespace tw
