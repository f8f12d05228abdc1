#include "Tidewell/Window/Screens/Insights/Tiles/ReviewInboxBatchModel.hpp"

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/PromptDelivery.hpp"
#include "Tidewell/Container/TerminalPanels.hpp"

namespace tw {

ReviewInboxBatchModel::Deps ReviewInboxBatchModel::liveDeps(const std::shared_ptr<AppServices>& services, TileWork offGui,
                                                            std::function<void(const std::string& appId)>) {
  Deps deps;
  std::weak_ptr<AppServices> weak = services;
  // The service takes at most 200 ids a call: longer selections go in turns, in order.
  deps.fetchBatch = [batch = services->csBatch](const std::vector<std::string>& ids, const std::string& platform,
                                                std::stop_token stop) {
    std::vector<BatchFetchResult> results;
    for (const auto& part : CSBatchService::batches(ids)) {
      if (stop.stop_requested() || !batch) break;
      auto some = batch->fetchBatch(part, platform);
      results.insert(results.end(), some.begin(), some.end());
    }
    return results;
  };
  deps.draftBatch = [batch = services->csBatch](const std::vector<std::string>& ids, std::stop_token stop) {
    std::vector<BatchDraftResult> results;
    for (const auto& part : CSBatchService::batches(ids)) {
      if (stop.stop_requested() || !batch) break;
      auto some = batch->draftBatch(part, stop);
      results.insert(results.end(), some.begin(), some.end());
    }
    return results;
  };
  deps.appRoot = [weak](const std::string& appId) -> std::optional<std::filesystem::path> {
    auto strong = weak.lock();
    if (!strong) return std::nullopt;
    if (auto scan = strong->scan())
      for (const AppSummary& app : scan->apps)
        if (app.id == appId) return std::filesystem::path(app.path);
    return std::nullopt;
  };
  // The drafts went to the configured agent's session: its panel shows them.
  deps.openPanel = [weak](const std::string& appId, const std::filesystem::path& folder) {
    auto strong = weak.lock();
    if (!strong) return;
    std::optional<std::string> pkg;
    if (auto scan = strong->scan())
      for (const AppSummary& app : scan->apps)
        if (app.id == appId) pkg = app.androidApplicationId;
    TerminalPanels::of(*strong)->showPanel(
        {PromptDelivery::preferredAgent(strong->config()), appId, appId, folder, pkg, false});
  };
  deps.agentName = [weak] {
    auto strong = weak.lock();
    const auto kind = PromptDelivery::preferredAgent(strong ? strong->config() : std::nullopt);
    return std::string(kind == pending::AgentKind::codex ? "Codex" : "Claude");
  };
  deps.offGui = std::move(offGui);
  return deps;
}

ReviewInboxBatchModel::ReviewInboxBatchModel(Deps deps, const PortfolioReviewSnapshot& snapshot)
    : deps_(std::move(deps)) {
  for (const AppReviewBucket& bucket : snapshot.apps) {
    if (bucket.android.empty() && bucket.ios.empty()) continue;
    apps_.push_back(bucket);
    checked_.insert(bucket.appId);
  }
}

ReviewInboxBatchModel::~ReviewInboxBatchModel() {
  if (running_) running_->request_stop();
}

void ReviewInboxBatchModel::setChecked(const std::string& appId, bool on) {
  auto next = checked_;
  if (on) next.insert(appId); else next.erase(appId);
  observers_.set(checked_, std::move(next));
}

std::vector<std::string> ReviewInboxBatchModel::checkedAppIds() const {
  std::vector<std::string> ids;
  for (const AppReviewBucket& bucket : apps_)
    if (checked_.count(bucket.appId)) ids.push_back(bucket.appId);
  return ids;
}

std::vector<std::string> ReviewInboxBatchModel::draftableAppIds() const {
  std::vector<std::string> ids;
  for (const std::string& id : checkedAppIds()) {
    const auto result = fetchResults_.find(id);
    if (result != fetchResults_.end() && result->second.ok && result->second.pendingCount > 0) ids.push_back(id);
  }
  return ids;
}

void ReviewInboxBatchModel::fetchCounts() {
  const std::vector<std::string> ids = checkedAppIds();
  if (ids.empty() || isFetching_ || isDrafting_) return;
  fetchResults_.clear();
  draftResults_.clear();
  isFetching_ = true;
  const std::uint64_t generation = ++generation_;
  running_.emplace();
  const std::stop_token stop = running_->get_token();
  observers_.notify();
  std::weak_ptr<int> life = life_;
  auto fetch = deps_.fetchBatch;
  const std::string platform = platform_;
  deps_.offGui([this, life, generation, fetch, ids, platform, stop](std::stop_token) -> std::function<void()> {
    std::vector<BatchFetchResult> results = fetch(ids, platform, stop);
    return [this, life, generation, results = std::move(results)] {
      if (life.expired() || generation != generation_) return;
      for (const BatchFetchResult& result : results) fetchResults_[result.appId] = result;
      isFetching_ = false;
      running_.reset();
      observers_.notify();
    };
  });
}

void ReviewInboxBatchModel::draftReplies() {
  const std::vector<std::string> ids = draftableAppIds();
  if (ids.empty() || isFetching_ || isDrafting_) return;
  draftResults_.clear();
  isDrafting_ = true;
  const std::uint64_t generation = ++generation_;
  running_.emplace();
  const std::stop_token stop = running_->get_token();
  observers_.notify();
  std::weak_ptr<int> life = life_;
  auto draft = deps_.draftBatch;
  deps_.offGui([this, life, generation, draft, ids, stop](std::stop_token) -> std::function<void()> {
    std::vector<BatchDraftResult> results = draft(ids, stop);
    return [this, life, generation, results = std::move(results)] {
      if (life.expired() || generation != generation_) return;
      for (const BatchDraftResult& result : results) draftResults_[result.appId] = result;
      isDrafting_ = false;
      running_.reset();
      observers_.notify();
    };
  });
}

void ReviewInboxBatchModel::cancel() {
  ++generation_;
  if (running_) running_->request_stop();
  running_.reset();
  const bool changed = isFetching_ || isDrafting_;
  isFetching_ = false;
  isDrafting_ = false;
  if (changed) observers_.notify();
}

void ReviewInboxBatchModel::selectPlatform(const std::string& platform) {
  if (platform == platform_ || isFetching_ || isDrafting_) return;
  platform_ = platform;
  cancel();
  fetchResults_.clear();
  draftResults_.clear();
  observers_.notify();
}

void ReviewInboxBatchModel::openAgentPanel(const std::string& appId) {
  const auto root = deps_.appRoot ? deps_.appRoot(appId) : std::nullopt;
  if (!root) return;
  if (deps_.openPanel) deps_.openPanel(appId, *root);
}

}  // namespace tw
