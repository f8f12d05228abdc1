#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Guides/IosBootstrapAudit.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "Tidewell/Container/Toasts.hpp"

namespace tw {

class AppServices;

// The iOS bring-up audit of one app without its widgets: the last result, its summary and
// Markdown report, one skill handed to the agent panel, or all recommended skills one at a time.
// Lives on the GUI thread; the audit and each hand-off run off it.
class IosBootstrapAuditModel : public std::enable_shared_from_this<IosBootstrapAuditModel> {
 public:
  using Result = IosBootstrapAudit::Result;

  struct Backend {
    // Blocking; never fails.
    std::function<Result(const std::string& appID, const std::filesystem::path& root)> audit;
    // Starts the hand-off as the window; blocking; throws on failure.
    std::function<void(const HandoffService::Request& request, const AppSummary& app)> start;
    std::function<std::string()> agentName;  // "Codex" or "Claude"
    std::function<void(ToastTone tone, const std::string& title, const std::optional<std::string>& detail)> toast;
    std::function<void(const std::string& text)> copyText;
    std::function<void(std::function<void(std::stop_token)> work)> background;
    std::function<void(std::function<void()> task)> toMain;
    // Runs a task on the GUI thread after the delay.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> task)> after;

    // The audit, hand-off, agent name and toasts over the container.
    static Backend over(const std::shared_ptr<AppServices>& services);
  };
  enum class Field { audit, auditing, runningAll, runProgress, aborted, injecting };
  using Observer = std::function<void(Field)>;

  static constexpr std::chrono::milliseconds pause{250};
  static constexpr const char* feature = "ios_bootstrap_fixes";

  // Starts the first audit at once.
  static std::shared_ptr<IosBootstrapAuditModel> make(Backend backend, AppSummary app);
  IosBootstrapAuditModel(Backend backend, AppSummary app);

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const AppSummary& app() const { return app_; }
  const Backend& backend() const { return backend_; }
  const std::optional<Result>& audit() const { return audit_; }
  bool auditing() const { return auditing_; }
  bool runningAll() const { return runningAll_; }
  const std::optional<std::string>& runProgress() const { return runProgress_; }
  bool aborted() const { return aborted_; }
  const std::set<std::string>& injecting() const { return injecting_; }
  void setAborted(bool aborted);

  bool hasBlocker() const;
  std::string summary() const;
  std::string reportMarkdown() const;

  // A command a hand-off feature can run.
  static bool covered(const std::string& command);
  // The slash command of a recommended entry: its first space-separated piece.
  static std::string command(const std::string& entry);

  void load();
  void copyReport();
  // `done` hears false only when the hand-off failed.
  void sendSkill(const std::string& command, std::function<void(bool)> done = {});
  void runAll();

 private:
  void runEntry(std::vector<std::string> entries, std::size_t index);
  void finishRunAll();
  void notify(Field field);
  template <class T>
  void assign(T& slot, T value, Field field) {
    if (slot == value) return;
    slot = std::move(value);
    notify(field);
  }

  Backend backend_;
  AppSummary app_;
  std::optional<Result> audit_;
  bool auditing_ = false;
  bool runningAll_ = false;
  std::optional<std::string> runProgress_;
  bool aborted_ = false;
  std::set<std::string> injecting_;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
