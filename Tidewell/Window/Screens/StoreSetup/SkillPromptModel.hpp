#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "Tidewell/Container/Toasts.hpp"

namespace tw {

class AppServices;

// Hands a shipped skill, bare or with the sheet's answers, to the app's coding agent: the part the
// AdMob and review-prompt sheets share. Lives on the GUI thread; the hand-off itself runs off it
// and completes even when the sheet has gone.
class SkillPromptModel : public std::enable_shared_from_this<SkillPromptModel> {
 public:
  struct Backend {
    // Starts the hand-off as the window (origin "gui"); blocking; throws on failure.
    std::function<void(const HandoffService::Request& request, const AppSummary& app)> start;
    // "Codex" when the configured coding agent is codex, else "Claude".
    std::function<std::string()> agentName;
    std::function<void(ToastTone tone, const std::string& title, const std::optional<std::string>& detail)> toast;
    std::function<void(std::function<void(std::stop_token)> work)> background;
    std::function<void(std::function<void()> task)> toMain;

    // Everything but the two thread hops, over the container.
    static Backend over(const std::shared_ptr<AppServices>& services);
  };
  enum class Field { submitting, error };
  using Observer = std::function<void(Field)>;

  SkillPromptModel(Backend backend, AppSummary app, std::string feature);

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const AppSummary& app() const { return app_; }
  const std::string& feature() const { return feature_; }
  bool submitting() const { return submitting_; }
  const std::optional<std::string>& error() const { return error_; }
  const Backend& backend() const { return backend_; }

  // The request a press sends: "contextBlock" only when the block holds more than whitespace.
  static HandoffService::Request request(const std::string& appID, const std::string& feature,
                                         const std::optional<std::string>& contextBlock);
  // Returns at once; ignored while a hand-off is under way. On success a toast and `onDone`; on
  // failure the footer's message.
  void submit(const std::optional<std::string>& contextBlock, std::function<void()> onDone);

 private:
  void setSubmitting(bool submitting);
  void setError(std::optional<std::string> error);
  void notify(Field field);

  Backend backend_;
  AppSummary app_;
  std::string feature_;
  bool submitting_ = false;
  std::optional<std::string> error_;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
