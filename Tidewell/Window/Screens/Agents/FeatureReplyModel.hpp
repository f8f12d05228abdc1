#pragma once
// The state behind the feature-request reply sheet: one pasted e-mail handed to the app's agent
// as the feature-request reply skill, whose output (a feasibility memo, the separator, then the
// e-mail reply) is picked up when the done marker lands or pasted by hand; the reply copied; the
// project's recent replies. Lives on the GUI thread; file reads run off it.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/CSMarkerStore.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewReplyModel.hpp"

namespace tw {

class FeatureReplyModel {
 public:
  using Deps = ReviewReplyModel::Deps;
  using Instant = ReviewReplyModel::Instant;
  enum class Field { emailBody, validation, senderName, manualText, phase, output, elapsed, history, starting };
  using Observer = std::function<void(Field)>;

  static constexpr const char* feature = "cs_feature_request_reply";
  static constexpr const char* separator = "<!-- ===EMAIL REPLY=== -->";
  static constexpr std::chrono::milliseconds pollInterval{1500};
  static constexpr std::chrono::seconds timeout{900};
  static constexpr std::chrono::milliseconds rereadInterval{500};
  static constexpr int rereads = 4;
  static constexpr std::int64_t historyLimit = 5;

  // The review sheet's live dependencies, asking after this feature's starts.
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, ReviewReplyModel::OffGui offGui,
                       std::function<void(std::function<void()>)> background, WindowScheduler after,
                       std::function<void(const std::string&)> copyToClipboard);
  // The memo before the first separator and the reply after it, both trimmed; without a
  // separator the whole text is the reply.
  static std::pair<std::string, std::string> split(const std::string& output);

  FeatureReplyModel(Deps deps, AppSummary app);
  ~FeatureReplyModel();
  FeatureReplyModel(const FeatureReplyModel&) = delete;
  FeatureReplyModel& operator=(const FeatureReplyModel&) = delete;

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const AppSummary& app() const { return app_; }
  const std::string& emailBody() const { return emailBody_; }
  const std::optional<std::string>& validationMessage() const { return validationMessage_; }
  const std::string& senderName() const { return senderName_; }
  const std::string& manualText() const { return manualText_; }
  const CSHandoffPhase& phase() const { return phase_; }
  const std::string& memo() const { return memo_; }
  const std::string& email() const { return email_; }
  std::int64_t elapsedSec() const { return elapsedSec_; }
  const std::vector<JSONValue::Object>& history() const { return history_; }
  bool historyLoaded() const { return historyLoaded_; }
  bool starting() const { return starting_; }
  bool isWatching() const { return watching_; }

  void setEmailBody(std::string text);
  void setSenderName(std::string name);
  void setManualText(std::string text);

  void loadHistory();
  void start();
  void useManualOutput();
  void copyEmail();
  void reset();
  void backToInput();
  // Before the sheet goes: stops the watch, and clears the hand-off files when the project's
  // latest feature-reply hand-off is still this one.
  void teardown();
  void applyOutput(const std::string& text);

 private:
  void setPhase(CSHandoffPhase phase);
  void setOutput(std::string memo, std::string email);
  void setElapsed(std::int64_t seconds);
  void setValidation(std::optional<std::string> message);
  void setStarting(bool starting);
  void cancelTasks();
  void startWatching();
  void look(std::uint64_t generation, std::chrono::nanoseconds startedAt);
  void readMarker(std::uint64_t generation, int attempt);
  void startTicking();
  void tick(std::uint64_t generation, std::int64_t count);
  void notify(Field field);

  Deps deps_;
  AppSummary app_;
  CSMarkerStore store_;
  std::string emailBody_;
  std::optional<std::string> validationMessage_;
  std::string senderName_;
  std::string manualText_;
  CSHandoffPhase phase_;
  std::string memo_;
  std::string email_;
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
