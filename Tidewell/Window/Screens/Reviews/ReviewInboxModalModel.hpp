#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWDomain/Handoffs/HandoffService.hpp"
#include "TWDomain/Handoffs/CSReviewInbox.hpp"
#include "TWDomain/Handoffs/ReviewInboxItem.hpp"
#include "TWDomain/Reviews/ReviewReplyPushService.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"

namespace tw {

class AppServices;

// The state behind one app's review inbox on one store: the unanswered reviews, the agent's
// drafted variations, and per review the chosen variation, the own edit, the approval and what the
// store made of the reply. Lives on the GUI thread; the store calls and file reads run off it.
class ReviewInboxModalModel {
 public:
  enum class Phase { idle, fetching, loaded, injecting, drafting, ready, submitting, done, error };
  enum class ReviewStatus { idle, approved, ok, error, skipped };

  // What changed: a whole field, or one review's entry of a per-review map.
  enum class Field { reviews, note, phase, error, picked, edits, statuses, submitErrors, elapsed, existingDrafts };
  struct Change {
    Field field;
    std::optional<std::string> reviewId;  // set when only this review's entry changed
  };
  using Observer = std::function<void(const Change&)>;

  // Runs `work` off the GUI thread and the continuation it returns back on it.
  using OffGui = std::function<void(std::function<std::function<void()>(std::stop_token)> work)>;
  using Items = std::vector<std::pair<std::string, std::string>>;
  struct Deps {
    std::function<std::optional<std::filesystem::path>(const std::string& appId)> projectRoot;
    std::function<std::optional<AppSummary>(const std::string& appId)> app;
    // Blocking store calls; they throw with a text that says what to fix.
    std::function<ReviewInboxFetchResponse(const std::filesystem::path&, const std::string& platform)> fetchInbox;
    std::function<SubmitReviewInboxResponse(const std::filesystem::path&, const std::string& appId,
                                            const std::string& platform, const Items& items)>
        submitInbox;
    // Blocking; throws AppServices::HandoffTakeoverDeclined when the user keeps a running one.
    std::function<void(const HandoffService::Request&, const std::optional<AppSummary>&, const std::filesystem::path&)>
        startHandoff;
    std::function<void(ToastTone, const std::string& title, const std::optional<std::string>& detail)> toast;
    // "Codex" or "Claude": the agent the timeout message sends the user to.
    std::function<std::string()> agentName;
    OffGui offGui;
    WindowScheduler after;
    // A clock that keeps counting while the machine sleeps.
    std::function<std::chrono::nanoseconds()> now;
  };

  static const std::map<std::string, std::int64_t, std::less<>>& replyCharCaps();
  static const std::map<std::string, std::string, std::less<>>& storeLabels();
  static std::int64_t capFor(std::string_view platform);
  // The length every check and counter uses: Unicode scalars of the text trimmed of white space
  // and line breaks at both ends.
  static std::int64_t replyLength(std::string_view text);
  static constexpr std::chrono::milliseconds pollInterval{1500};
  static constexpr std::chrono::seconds draftTimeout{900};

  // The window's dependencies over the container.
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui, WindowScheduler after);

  ReviewInboxModalModel(Deps deps, std::string appId, std::string platform,
                        std::vector<ReviewInboxItem> reviews = {}, std::optional<std::string> note = std::nullopt);
  ~ReviewInboxModalModel();
  ReviewInboxModalModel(const ReviewInboxModalModel&) = delete;
  ReviewInboxModalModel& operator=(const ReviewInboxModalModel&) = delete;

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const std::string& appId() const { return appId_; }
  const std::string& platform() const { return platform_; }
  const std::vector<ReviewInboxItem>& reviews() const { return reviews_; }
  const std::optional<std::string>& note() const { return note_; }
  Phase phase() const { return phase_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::map<std::string, std::int64_t>& picked() const { return picked_; }
  const std::map<std::string, std::string>& edits() const { return edits_; }
  const std::map<std::string, ReviewStatus>& statuses() const { return statuses_; }
  const std::map<std::string, std::string>& submitErrors() const { return submitErrors_; }
  std::int64_t elapsedSec() const { return elapsedSec_; }
  bool existingDraftsAvailable() const { return existingDraftsAvailable_; }
  bool isPolling() const { return polling_; }

  std::optional<std::filesystem::path> projectRoot() const;
  std::string replyText(const std::string& reviewId) const;
  ReviewStatus status(const std::string& reviewId) const;
  std::int64_t cap() const { return capFor(platform_); }
  std::int64_t approvedCount() const;
  std::int64_t pushedCount() const;
  std::int64_t failedCount() const;
  bool hasUnsentWork() const;
  bool canClose() const;
  std::optional<std::string> accessHint() const;

  void fetch();
  void refreshExistingDrafts();
  void loadDrafts();
  void generate();
  void submitApproved();
  void pick(const std::string& reviewId, std::int64_t variation);
  void approve(const std::string& reviewId);
  // The cards' direct writes.
  void setStatus(const std::string& reviewId, ReviewStatus status);
  void setEdit(const std::string& reviewId, const std::string& text);
  void cancelTasks();

 private:
  using Staged = std::optional<ReviewInbox>;
  void setPhase(Phase phase);
  void setError(std::optional<std::string> error);
  void setReviews(std::vector<ReviewInboxItem> reviews);
  void setExistingDrafts(bool available);
  void setElapsed(std::int64_t seconds);
  void clearPerReviewMaps();
  // Every review with a variation picks its first one.
  void pickFirstVariations();
  // Copies the staged variations onto the shown reviews by review id; the shown reviews stay.
  std::vector<ReviewInboxItem> withStagedVariations(const ReviewInbox& staged) const;
  void startPolling(const std::filesystem::path& root);
  void pollOnce(const std::filesystem::path& root, std::uint64_t generation, std::chrono::nanoseconds startedAt);
  void draftsArrived(const ReviewInbox& staged);
  void startTimer();
  void tick(std::uint64_t generation, std::int64_t count);
  void runOffGui(std::function<std::function<void()>(std::stop_token)> work);
  void notify(Field field, std::optional<std::string> reviewId = std::nullopt);

  Deps deps_;
  std::string appId_;
  std::string platform_;
  std::vector<ReviewInboxItem> reviews_;
  std::optional<std::string> note_;
  Phase phase_;
  std::optional<std::string> error_;
  std::map<std::string, std::int64_t> picked_;
  std::map<std::string, std::string> edits_;
  std::map<std::string, ReviewStatus> statuses_;
  std::map<std::string, std::string> submitErrors_;
  std::int64_t elapsedSec_ = 0;
  bool existingDraftsAvailable_ = false;
  bool polling_ = false;
  std::uint64_t pollGeneration_ = 0;
  std::uint64_t timerGeneration_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
