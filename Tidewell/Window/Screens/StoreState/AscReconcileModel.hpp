#pragma once
// The Sync from App Store Connect sheet without its widgets: the two options, the steps' outcomes
// as the run reports them, and the run's start, cancel and end. Lives on the GUI thread; the run
// goes off it and reports back through a weak reference, so a model dropped mid-run hears nothing
// while the run still ends with its summary toast.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/StoreSync/AscReconcileService.hpp"
#include "Tidewell/Container/Toasts.hpp"

namespace tw {

class AppServices;

class AscReconcileModel {
 public:
  enum class Field { repairOrder, overwriteQuestionnaires, outcomes, running, finished };
  enum class StepStatus { idle, running, ok, err, skip };
  using Observer = std::function<void(Field)>;
  using Step = AscReconcileService::Step;
  using Outcome = AscReconcileService::Outcome;

  struct Deps {
    // Blocking: whether a job (an iOS deploy) holds the app's iOS lock.
    std::function<bool(const std::string& appId)> iosLockHeld;
    // The live steps of the app's run.
    std::function<AscReconcileService::Deps(const AppSummary& app)> runDeps;
    // Runs blocking work off the GUI thread, joined at quit; its token stops at quit.
    std::function<void(std::function<void(std::stop_token)> work)> background;
    // Posts work to the GUI thread from any thread.
    std::function<void(std::function<void()>)> toGui;
    std::function<void(ToastTone, const std::string& title, const std::optional<std::string>& detail)> toast;
  };

  static Deps liveDeps(const std::shared_ptr<AppServices>& services);

  AscReconcileModel(Deps deps, AppSummary app);
  ~AscReconcileModel();
  AscReconcileModel(const AscReconcileModel&) = delete;
  AscReconcileModel& operator=(const AscReconcileModel&) = delete;

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const AppSummary& app() const { return app_; }
  bool repairOrder() const { return repairOrder_; }
  bool overwriteQuestionnaires() const { return overwriteQuestionnaires_; }
  const std::vector<Outcome>& outcomes() const { return outcomes_; }
  bool running() const { return running_; }
  bool finished() const { return finished_; }
  // A start is being checked against the iOS lock.
  bool starting() const { return starting_; }

  void setRepairOrder(bool value);
  void setOverwriteQuestionnaires(bool value);

  void start();
  void cancel();
  StepStatus stepStatus(Step step) const;
  std::optional<Step> currentStep() const;
  void appendOutcome(const Outcome& outcome);

  // The summary line and whether every step that ran ended ok.
  std::pair<std::string, bool> summary() const { return AscReconcileService::summary(outcomes_); }

 private:
  void launch();
  void setFlag(bool& slot, bool value, Field field);
  void notify(Field field);

  Deps deps_;
  AppSummary app_;
  bool repairOrder_ = false;
  bool overwriteQuestionnaires_ = false;
  std::vector<Outcome> outcomes_;
  bool running_ = false;
  bool finished_ = false;
  bool starting_ = false;
  std::shared_ptr<std::stop_source> stop_;
  std::shared_ptr<AscReconcileModel*> self_;
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
