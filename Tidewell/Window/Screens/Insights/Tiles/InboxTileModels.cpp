#include "Tidewell/Window/Screens/Insights/Tiles/InboxTileModels.hpp"

#include <set>

#include "TWCore/Localization.hpp"
#include "TWDomain/Analytics/CrashAggregator.hpp"
#include "TWDomain/Reviews/ReviewAggregator.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

std::string inboxSweepStartedTitle() { return localized("Sweep started"); }

ReviewInboxTileModel::ReviewInboxTileModel(Deps deps)
    : InboxTileModel(std::move(deps), {localized("Re-fetching unanswered reviews across all apps…"),
                                       localized("Review sweep failed")}) {}

ReviewInboxTileModel::Deps ReviewInboxTileModel::liveDeps(const std::shared_ptr<AppServices>& services, TileWork offGui) {
  Deps deps;
  const std::filesystem::path root = services->paths.root();
  deps.readSnapshot = [root] { return ReviewAggregatorState::load(root); };
  deps.sweep = [aggregator = services->reviewAggregator, root] {
    if (aggregator) aggregator->sweep(root);
  };
  deps.toast = [toasts = services->toasts](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
    if (toasts) toasts->show(tone, title, detail);
  };
  deps.now = [] { return std::chrono::system_clock::now(); };
  deps.offGui = std::move(offGui);
  return deps;
}

std::int64_t ReviewInboxTileModel::appCount() const {
  return snapshot_ ? static_cast<std::int64_t>(snapshot_->apps.size()) : 0;
}

std::int64_t ReviewInboxTileModel::erroredCount() const {
  if (!snapshot_) return 0;
  std::int64_t count = 0;
  for (const AppReviewBucket& bucket : snapshot_->apps)
    if (bucket.androidError || bucket.iosError) ++count;
  return count;
}

CrashInboxTileModel::CrashInboxTileModel(Deps deps)
    : InboxTileModel(std::move(deps), {localized("Re-fetching top crashes across all apps…"),
                                       localized("Crash sweep failed")}) {}

CrashInboxTileModel::Deps CrashInboxTileModel::liveDeps(const std::shared_ptr<AppServices>& services, TileWork offGui) {
  Deps deps;
  const std::filesystem::path root = services->paths.root();
  deps.readSnapshot = [root] { return CrashAggregatorState::read(root); };
  deps.sweep = [aggregator = services->crashAggregator, root] {
    if (aggregator) aggregator->sweep(root);
  };
  deps.toast = [toasts = services->toasts](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
    if (toasts) toasts->show(tone, title, detail);
  };
  deps.now = [] { return std::chrono::system_clock::now(); };
  deps.offGui = std::move(offGui);
  return deps;
}

std::int64_t CrashInboxTileModel::urgent() const {
  if (!snapshot_) return 0;
  return snapshot_->totalUrgentAll.value_or(snapshot_->totalUrgent);
}

std::int64_t CrashInboxTileModel::crashCount() const {
  return snapshot_ ? static_cast<std::int64_t>(snapshot_->topCrashes.size()) : 0;
}

std::int64_t CrashInboxTileModel::errorCount() const {
  return snapshot_ ? static_cast<std::int64_t>(snapshot_->appErrors.size()) : 0;
}

std::int64_t CrashInboxTileModel::appCount() const {
  if (!snapshot_) return 0;
  std::set<std::string> apps;
  for (const AggregatedCrashItem& item : snapshot_->topCrashes) apps.insert(item.appId);
  return static_cast<std::int64_t>(apps.size());
}

}  // namespace tw
