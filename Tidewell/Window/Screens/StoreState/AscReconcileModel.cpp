#include "Tidewell/Window/Screens/StoreState/AscReconcileModel.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw {

AscReconcileModel::Deps AscReconcileModel::liveDeps(const std::shared_ptr<AppServices>& services) {
  Deps deps;
  deps.iosLockHeld = [locks = services->locks](const std::string& appId) {
    return locks && locks->holder(appId, "ios").has_value();
  };
  std::weak_ptr<AppServices> weak = services;
  deps.runDeps = [weak](const AppSummary& app) {
    const auto held = weak.lock();
    if (!held) return AscReconcileService::Deps{};
    auto rescan = [box = held->rescanBox] { box->get()(); };
    return AscReconcileService::live(app.iosBundleId.value_or(""), app.id, app.path, held->ascClient,
                                     held->ascPullService, rescan, held->projectLanes);
  };
  deps.background = [](std::function<void(std::stop_token)> work) { OffGuiRunner::shared().post(std::move(work)); };
  deps.toGui = [](std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
  };
  deps.toast = [toasts = services->toasts](ToastTone tone, const std::string& title,
                                          const std::optional<std::string>& detail) {
    if (toasts) toasts->show(tone, title, detail);
  };
  return deps;
}

AscReconcileModel::AscReconcileModel(Deps deps, AppSummary app)
    : deps_(std::move(deps)), app_(std::move(app)), self_(std::make_shared<AscReconcileModel*>(this)) {}

AscReconcileModel::~AscReconcileModel() = default;

std::uint64_t AscReconcileModel::addObserver(Observer observer) {
  const std::uint64_t token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void AscReconcileModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void AscReconcileModel::setRepairOrder(bool value) { setFlag(repairOrder_, value, Field::repairOrder); }

void AscReconcileModel::setOverwriteQuestionnaires(bool value) {
  setFlag(overwriteQuestionnaires_, value, Field::overwriteQuestionnaires);
}

void AscReconcileModel::start() {
  if (running_ || starting_) return;
  if (!app_.iosBundleId || app_.iosBundleId->empty()) return;
  // The lock file is read off the GUI thread; the run starts when the answer is back.
  starting_ = true;
  std::weak_ptr<AscReconcileModel*> weak = self_;
  deps_.background([check = deps_.iosLockHeld, toGui = deps_.toGui, id = app_.id, weak](std::stop_token) {
    const bool held = check && check(id);
    toGui([weak, held] {
      const auto model = weak.lock();
      if (!model) return;
      AscReconcileModel& self = **model;
      self.starting_ = false;
      if (held) {
        if (self.deps_.toast) {
          self.deps_.toast(ToastTone::err, localized("An iOS deploy of ") + self.app_.name + localized(" is running"),
                           localized("Sync from ASC after it finishes — it would rewrite the metadata and screenshots "
                                     "being uploaded."));
        }
        return;
      }
      self.launch();
    });
  });
}

void AscReconcileModel::launch() {
  setFlag(running_, true, Field::running);
  setFlag(finished_, false, Field::finished);
  if (!outcomes_.empty()) {
    outcomes_.clear();
    notify(Field::outcomes);
  }
  const AscReconcileService::Deps runDeps = deps_.runDeps ? deps_.runDeps(app_) : AscReconcileService::Deps{};
  AscReconcileService::Options options;
  options.repairOrder = repairOrder_;
  options.overwriteQuestionnaires = overwriteQuestionnaires_;
  stop_ = std::make_shared<std::stop_source>();
  std::weak_ptr<AscReconcileModel*> weak = self_;
  deps_.background([runDeps, options, stop = stop_, toGui = deps_.toGui, toast = deps_.toast, name = app_.name,
                    weak](std::stop_token quitting) {
    // Quitting stops the run like Cancel does.
    std::stop_callback onQuit(quitting, [stop] { stop->request_stop(); });
    const auto outcomes = AscReconcileService::run(
        options, runDeps,
        [&](const Outcome& outcome) {
          toGui([weak, outcome] {
            if (const auto model = weak.lock()) (*model)->appendOutcome(outcome);
          });
        },
        stop->get_token());
    toGui([weak, outcomes, toast, name] {
      if (const auto model = weak.lock()) {
        (*model)->setFlag((*model)->running_, false, Field::running);
        (*model)->setFlag((*model)->finished_, true, Field::finished);
      }
      const auto [line, allOk] = AscReconcileService::summary(outcomes);
      if (toast) toast(allOk ? ToastTone::ok : ToastTone::warn, localized("Sync from ASC — ") + name, line);
    });
  });
}

void AscReconcileModel::cancel() {
  if (stop_) stop_->request_stop();
}

AscReconcileModel::StepStatus AscReconcileModel::stepStatus(Step step) const {
  for (const auto& outcome : outcomes_) {
    if (outcome.step != step) continue;
    switch (outcome.status) {
      case AscReconcileService::Status::ok: return StepStatus::ok;
      case AscReconcileService::Status::failed: return StepStatus::err;
      case AscReconcileService::Status::skipped:
      case AscReconcileService::Status::cancelled: return StepStatus::skip;
    }
  }
  return running_ && currentStep() == step ? StepStatus::running : StepStatus::idle;
}

std::optional<AscReconcileModel::Step> AscReconcileModel::currentStep() const {
  for (const Step step : AscReconcileService::allSteps()) {
    bool reported = false;
    for (const auto& outcome : outcomes_) reported = reported || outcome.step == step;
    if (!reported) return step;
  }
  return std::nullopt;
}

void AscReconcileModel::appendOutcome(const Outcome& outcome) {
  outcomes_.push_back(outcome);
  notify(Field::outcomes);
}

void AscReconcileModel::setFlag(bool& slot, bool value, Field field) {
  if (slot == value) return;
  slot = value;
  notify(field);
}

void AscReconcileModel::notify(Field field) {
  std::vector<std::uint64_t> tokens;
  for (const auto& [token, observer] : observers_) tokens.push_back(token);
  for (const std::uint64_t token : tokens) {
    auto found = observers_.find(token);
    if (found == observers_.end()) continue;
    const Observer observer = found->second;
    observer(field);
  }
}

}  // namespace tw
