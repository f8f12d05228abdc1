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
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/CSMarkerStore.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"

namespace tw {

class AppServices;

// Where a single hand-off sheet stands.
struct CSHandoffPhase {
  enum class Kind { input, waiting, ready, error };
  Kind kind = Kind::input;
  std::string message;  // error only
  bool operator==(const CSHandoffPhase&) const = default;
  static CSHandoffPhase error(std::string message) { return {Kind::error, std::move(message)}; }
};

// The state behind the single-review reply sheet: one pasted review handed to the agent's
// review-reply skill, the reply picked up when the skill's done marker lands (or pasted by hand),
// copied, and the project's recent replies. Lives on the GUI thread; file reads run off it.
class ReviewReplyModel {
 public:
  using OffGui = std::function<void(std::function<std::function<void()>(std::stop_token)> work)>;
  using Instant = std::chrono::system_clock::time_point;
  struct Deps {
    // Blocking; throws AppServices::HandoffTakeoverDeclined when the user keeps a running one.
    std::function<void(const HandoffService::Request&, const AppSummary&, const std::filesystem::path&)> startHandoff;
    // The last recorded start of a review-reply hand-off in the project; none when there is none.
    std::function<std::optional<Instant>(const std::filesystem::path&)> recentStart;
    std::function<void(ToastTone, const std::string& title, const std::optional<std::string>& detail)> toast;
    std::function<void(const std::string&)> copyToClipboard;
    OffGui offGui;
    // Off the GUI thread, outliving the sheet (the files' removal at close).
    std::function<void(std::function<void()>)> background;
    WindowScheduler after;
    std::function<std::chrono::nanoseconds()> now;
  };
  enum class Field { platform, reviewText, validation, rating, reviewerName, reviewId, manualText, phase, reply, elapsed,
                     history, starting };
  using Observer = std::function<void(Field)>;

  static constexpr std::chrono::milliseconds pollInterval{1500};
  static constexpr std::chrono::seconds timeout{900};
  static constexpr std::chrono::milliseconds rereadInterval{500};
  static constexpr int rereads = 4;
  static constexpr std::int64_t historyLimit = 5;

  static Deps liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui,
                       std::function<void(std::function<void()>)> background, WindowScheduler after,
                       std::function<void(const std::string&)> copyToClipboard);
  static std::int64_t capFor(Platform platform) { return platform == Platform::ios ? 5970 : 350; }

  ReviewReplyModel(Deps deps, AppSummary app, std::optional<Platform> platform = std::nullopt);
  ~ReviewReplyModel();
  ReviewReplyModel(const ReviewReplyModel&) = delete;
  ReviewReplyModel& operator=(const ReviewReplyModel&) = delete;

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const AppSummary& app() const { return app_; }
  Platform platform() const { return platform_; }
  const std::string& reviewText() const { return reviewText_; }
  const std::optional<std::string>& validationMessage() const { return validationMessage_; }
  std::optional<std::int64_t> rating() const { return rating_; }
  const std::string& reviewerName() const { return reviewerName_; }
  const std::optional<std::string>& reviewId() const { return reviewId_; }
  const std::string& manualText() const { return manualText_; }
  const CSHandoffPhase& phase() const { return phase_; }
  const std::string& reply() const { return reply_; }
  std::int64_t elapsedSec() const { return elapsedSec_; }
  const std::vector<JSONValue::Object>& history() const { return history_; }
  bool historyLoaded() const { return historyLoaded_; }
  bool starting() const { return starting_; }
  bool isWatching() const { return watching_; }
  bool isOverCap() const;

  // The sheet's bindings. A new platform drops the store's review id.
  void setPlatform(Platform platform);
  void setReviewText(std::string text);
  void setRating(std::optional<std::int64_t> rating);
  void setReviewerName(std::string name);
  void setReviewId(std::optional<std::string> reviewId);
  void setManualText(std::string text);

  void loadHistory();
  void start();
  void useManualReply();
  void copyReply();
  void reset();
  // The sheet's way back to the form while waiting.
  void backToInput();
  // Before the sheet goes: stops the watch, and clears the hand-off files when the project's
  // latest review-reply hand-off is still this one.
  void close();

 private:
  void setPhase(CSHandoffPhase phase);
  void setReply(std::string reply);
  void setElapsed(std::int64_t seconds);
  void setValidation(std::optional<std::string> message);
  void setStarting(bool starting);
  void cancelTasks();
  void startWatching();
  void look(std::uint64_t generation, std::chrono::nanoseconds startedAt);
  void readMarker(std::uint64_t generation, int attempt);
  void startTicking();
  void tick(std::uint64_t generation, std::int64_t count);
  void acceptReply(const std::string& text);
  void notify(Field field);

  Deps deps_;
  AppSummary app_;
  CSMarkerStore store_;
  Platform platform_ = Platform::android;
  std::string reviewText_;
  std::optional<std::string> validationMessage_;
  std::optional<std::int64_t> rating_;
  std::string reviewerName_;
  std::optional<std::string> reviewId_;
  std::string manualText_;
  CSHandoffPhase phase_;
  std::string reply_;
  std::int64_t elapsedSec_ = 0;
  std::vector<JSONValue::Object> history_;
  bool historyLoaded_ = false;
  bool starting_ = false;
  std::optional<Instant> myStart_;
  bool watching_ = false;
  std::uint64_t watchGeneration_ = 0;
  std::uint64_t tickGeneration_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
