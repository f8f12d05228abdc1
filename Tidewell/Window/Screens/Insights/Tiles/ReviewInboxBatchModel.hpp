#pragma once
// Batch reply drafting over the apps of the last review sweep: re-fetching the pending counts of
// the ticked apps on one store, then handing reply drafting to each app's agent session. A run
// the user cancelled, or one superseded by a later run, never lands its results.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "TWDomain/Reviews/CSBatchService.hpp"
#include "TWDomain/Reviews/ReviewAggregatorState.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileObservers.hpp"

namespace tw {

class AppServices;

class ReviewInboxBatchModel {
 public:
  struct Deps {
    // Blocking; one result per id in id order, never failing as a whole.
    std::function<std::vector<BatchFetchResult>(const std::vector<std::string>& appIds, const std::string& platform,
                                                std::stop_token stop)>
        fetchBatch;
    std::function<std::vector<BatchDraftResult>(const std::vector<std::string>& appIds, std::stop_token stop)>
        draftBatch;
    // The app's project folder from the last scan; none for an app it does not know.
    std::function<std::optional<std::filesystem::path>(const std::string& appId)> appRoot;
    std::function<void(const std::string& appId, const std::filesystem::path& folder)> openPanel;
    // "Claude" or "Codex".
    std::function<std::string()> agentName;
    TileWork offGui;
  };
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, TileWork offGui,
                       std::function<void(const std::string& appId)> showApp);

  static constexpr std::size_t sessionCap = 8;

  ReviewInboxBatchModel(Deps deps, const PortfolioReviewSnapshot& snapshot);
  ~ReviewInboxBatchModel();
  ReviewInboxBatchModel(const ReviewInboxBatchModel&) = delete;
  ReviewInboxBatchModel& operator=(const ReviewInboxBatchModel&) = delete;

  std::uint64_t addObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
  void removeObserver(std::uint64_t token) { observers_.remove(token); }

  const std::vector<AppReviewBucket>& apps() const { return apps_; }
  const std::set<std::string>& checked() const { return checked_; }
  const std::string& platform() const { return platform_; }
  const std::map<std::string, BatchFetchResult>& fetchResults() const { return fetchResults_; }
  const std::map<std::string, BatchDraftResult>& draftResults() const { return draftResults_; }
  bool isFetching() const { return isFetching_; }
  bool isDrafting() const { return isDrafting_; }
  std::string agentName() const { return deps_.agentName ? deps_.agentName() : std::string("Claude"); }

  void setChecked(const std::string& appId, bool on);
  std::vector<std::string> checkedAppIds() const;
  std::vector<std::string> draftableAppIds() const;

  void fetchCounts();
  void draftReplies();
  void cancel();
  void selectPlatform(const std::string& platform);
  void openAgentPanel(const std::string& appId);

 private:
  Deps deps_;
  TileObservers observers_;
  std::vector<AppReviewBucket> apps_;
  std::set<std::string> checked_;
  std::string platform_ = "android";
  std::map<std::string, BatchFetchResult> fetchResults_;
  std::map<std::string, BatchDraftResult> draftResults_;
  bool isFetching_ = false;
  bool isDrafting_ = false;
  std::uint64_t generation_ = 0;
  std::optional<std::stop_source> running_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tw
