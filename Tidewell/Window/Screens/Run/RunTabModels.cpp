#include "Tidewell/Window/Screens/Run/RunTabModels.hpp"

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/Run/RunTabModel.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

struct RunTabModels::Context {
  std::shared_ptr<AppServices> services;
  MainQueueBridge* bridge = nullptr;
};

namespace {
constexpr const char* instanceName = "run-tab-models";
}

RunTabModels& RunTabModels::of(const WindowContext& context) {
  if (auto* existing = context.bridge->findChild<RunTabModels*>(QString::fromLatin1(instanceName),
                                                                 Qt::FindDirectChildrenOnly)) {
    return *existing;
  }
  return *new RunTabModels(context);
}

RunTabModels::RunTabModels(const WindowContext& context)
    : QObject(context.bridge), context_(std::make_unique<Context>(Context{context.services, context.bridge})) {
  setObjectName(QString::fromLatin1(instanceName));
  // Changes from before the window opened are history: only later ones are applied.
  devicesSeen_ = context_->services->runDeviceChangeCount();
  runsSeen_ = context_->services->runStateChangeCount();
  connect(context.bridge, &MainQueueBridge::servicesChanged, this, &RunTabModels::servicesChanged);
}

RunTabModels::~RunTabModels() = default;

RunTabModel& RunTabModels::model(const AppSummary& app) {
  if (auto* existing = find(app.id)) return *existing;
  auto* created = new RunTabModel(context_->services, app, context_->bridge->scheduler(), this);
  models_[app.id] = created;
  return *created;
}

RunTabModel* RunTabModels::find(const std::string& appID) const {
  const auto found = models_.find(appID);
  return found == models_.end() ? nullptr : found->second;
}

void RunTabModels::forget(const std::string& appID) {
  const auto found = models_.find(appID);
  if (found == models_.end()) return;
  found->second->deleteLater();
  models_.erase(found);
}

void RunTabModels::servicesChanged(int property) {
  if (property == static_cast<int>(AppServices::Property::runDeviceChange)) applyDeviceChanges();
  if (property == static_cast<int>(AppServices::Property::runStateChange)) applyRunChanges();
}

void RunTabModels::applyDeviceChanges() {
  const auto since = context_->services->runDeviceChangesSince(devicesSeen_);
  devicesSeen_ = since.through;
  for (const auto& change : since.changes) {
    for (const auto& [appID, model] : models_) model->applyDeviceChange(change.added, change.removed);
  }
  if (!since.changes.empty() || since.missedSome) Q_EMIT devicesChanged();
}

void RunTabModels::applyRunChanges() {
  const auto since = context_->services->runStateChangesSince(runsSeen_);
  runsSeen_ = since.through;
  for (const auto& change : since.changes) {
    if (auto* model = find(change.appId)) model->adoptRun(change.jobId);
  }
}

}  // namespace tw
