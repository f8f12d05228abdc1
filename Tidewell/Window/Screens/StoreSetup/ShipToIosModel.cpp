#include "Tidewell/Window/Screens/StoreSetup/ShipToIosModel.hpp"

#include <atomic>
#include <mutex>

#include "TWCore/Localization.hpp"

namespace tw {

struct ShipToIosModel::Alive {
  std::atomic<bool> value{true};
};

struct ShipToIosModel::LineInbox {
  std::mutex lock;
  std::vector<std::string> lines;
  bool scheduled = false;
};

std::shared_ptr<ShipToIosModel> ShipToIosModel::make(ShipToIosBackend backend, AppSummary app) {
  auto model = std::make_shared<ShipToIosModel>(std::move(backend), std::move(app));
  model->refreshAudit();
  return model;
}

ShipToIosModel::ShipToIosModel(ShipToIosBackend backend, AppSummary app)
    : backend_(std::move(backend)),
      app_(std::move(app)),
      alive_(std::make_shared<Alive>()),
      inbox_(std::make_shared<LineInbox>()) {}

ShipToIosModel::~ShipToIosModel() {
  alive_->value = false;
  if (runTask_) runTask_->request_stop();
}

std::uint64_t ShipToIosModel::addObserver(Observer observer) {
  const auto token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void ShipToIosModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void ShipToIosModel::notify(Field field) {
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer(field);
}

void ShipToIosModel::setLane(std::string lane) { assign(lane_, std::move(lane), Field::lane); }
void ShipToIosModel::setDeployArmed(bool armed) { assign(deployArmed_, armed, Field::deployArmed); }

void ShipToIosModel::setReadiness(Readiness readiness) {
  assign(readiness_, std::optional<Readiness>(std::move(readiness)), Field::readiness);
}

// The runner of the current lane; a new lane starts with unanswered App Store Connect questions.
ShipToIosBackend::Stages ShipToIosModel::currentStages() {
  if (stagesCache_ && stagesCache_->lane == lane_) return *stagesCache_;
  std::weak_ptr<ShipToIosModel> weak = weak_from_this();
  auto log = logSink();
  auto onDeployStarted = [weak, toMain = backend_.toMain](const std::string& jobID) {
    toMain([weak, jobID] {
      if (auto self = weak.lock()) self->assign(self->deployJobID_, std::optional<std::string>(jobID), Field::deployJob);
    });
  };
  stagesCache_ = backend_.makeStages(app_, lane_, log, onDeployStarted);
  return *stagesCache_;
}

void ShipToIosModel::refreshAudit() {
  assign(auditing_, true, Field::auditing);
  backend_.background([weak = weak_from_this(), stages = currentStages(), toMain = backend_.toMain](std::stop_token) {
    auto readiness = stages.audit();
    toMain([weak, readiness = std::move(readiness)] {
      auto self = weak.lock();
      if (!self) return;
      self->setReadiness(readiness);
      self->assign(self->auditing_, false, Field::auditing);
    });
  });
}

void ShipToIosModel::appendLog(const std::string& line) {
  runLog_.push_back(line);
  ++runLogTotal_;
  if (runLog_.size() > logLimit) runLog_.erase(runLog_.begin(), runLog_.end() - logLimit);
  notify(Field::runLog);
}

void ShipToIosModel::appendLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  runLog_.insert(runLog_.end(), lines.begin(), lines.end());
  runLogTotal_ += lines.size();
  if (runLog_.size() > logLimit) runLog_.erase(runLog_.begin(), runLog_.end() - logLimit);
  notify(Field::runLog);
}

std::function<void(const std::string&)> ShipToIosModel::logSink() {
  return [weak = weak_from_this(), toMain = backend_.toMain, inbox = inbox_](const std::string& line) {
    {
      std::lock_guard hold(inbox->lock);
      inbox->lines.push_back(line);
      if (inbox->scheduled) return;
      inbox->scheduled = true;
    }
    toMain([weak, inbox] {
      std::vector<std::string> lines;
      {
        std::lock_guard hold(inbox->lock);
        lines.swap(inbox->lines);
        inbox->scheduled = false;
      }
      if (auto self = weak.lock()) self->appendLines(lines);
    });
  };
}

void ShipToIosModel::runPipeline() { start(std::nullopt); }

void ShipToIosModel::runStage(Stage stage) { start(std::set<Stage>{stage}); }

void ShipToIosModel::start(std::optional<std::set<Stage>> only) {
  if (running_) return;
  if (!backend_.runs->tryBegin(app_.id)) {
    backend_.toast(ToastTone::warn, localized("Ship to iOS already running"), ShipIosRunGuard::busyMessage());
    return;
  }
  assign(running_, true, Field::running);
  assign(runStartedAt_, std::optional(backend_.now()), Field::runStartedAt);
  if (only && only->size() == 1) assign(currentStage_, std::optional<Stage>(*only->begin()), Field::currentStage);
  assign(pausedOn_, std::optional<Stage>(), Field::pausedOn);
  if (runLog_.empty()) appendLog("▸ pipeline started — " + app_.name);
  auto stages = currentStages();
  if (!only || only->count(Stage::ascApp)) stages.forgetMissingAscApp();
  const ShipIosPipeline::Options options{only, lane_, deployArmed_};

  runTask_ = std::make_shared<std::stop_source>();
  std::weak_ptr<ShipToIosModel> weak = weak_from_this();
  const auto toMain = backend_.toMain;
  ShipIosPipeline::Deps deps;
  deps.audit = [weak, stages, toMain, alive = alive_]() -> std::optional<Readiness> {
    if (!alive->value) return std::nullopt;
    toMain([weak] {
      if (auto self = weak.lock()) self->assign(self->auditing_, true, Field::auditing);
    });
    auto readiness = stages.audit();
    toMain([weak, readiness] {
      if (auto self = weak.lock()) {
        self->setReadiness(readiness);
        self->assign(self->auditing_, false, Field::auditing);
      }
    });
    return readiness;
  };
  deps.log = logSink();
  deps.onStage = [weak, toMain](std::optional<Stage> stage) {
    toMain([weak, stage] {
      auto self = weak.lock();
      if (!self) return;
      self->assign(self->currentStage_, stage, Field::currentStage);
      if (stage == Stage::deploy) self->setDeployArmed(false);
    });
  };
  deps.notice = [toast = backend_.toast, toMain](const ShipIosPipeline::Notice& notice) {
    toMain([toast, notice] {
      toast(notice.kind == ShipIosPipeline::Notice::Kind::failed ? ToastTone::err : ToastTone::info, notice.title,
            notice.detail);
    });
  };
  backend_.background([weak, stages, options, deps, runs = backend_.runs, appID = app_.id, toMain,
                       source = runTask_](std::stop_token quit) mutable {
    std::stop_callback onQuit(quit, [source] { source->request_stop(); });
    const auto stop = source->get_token();
    deps.execute = [stages, stop](Stage stage, const Readiness& readiness) { stages.execute(stage, readiness, stop); };
    const auto outcome = ShipIosPipeline::run(options, deps, stop);
    // Whatever happened to the sheet, the app is free for the next run.
    runs->end(appID);
    toMain([weak, outcome] {
      if (auto self = weak.lock()) {
        self->apply(outcome);
        self->finishRun();
      }
    });
  });
}

void ShipToIosModel::apply(const ShipIosPipeline::Outcome& outcome) {
  using Kind = ShipIosPipeline::Outcome::Kind;
  switch (outcome.kind) {
    case Kind::paused:
    case Kind::blocked:
    case Kind::failed: assign(pausedOn_, outcome.stage, Field::pausedOn); break;
    case Kind::completed:
      if (readiness_ && readiness_->isComplete())
        backend_.toast(ToastTone::ok, localized("Shipped to iOS — ") + app_.name,
                       localized("Build uploaded via ") + lane_ + localized(". Submit for review on ASC when ready."));
      break;
    case Kind::cannotRun:
    case Kind::cancelled: break;
  }
}

// An armed upload is spent by the run it was armed for: a later "Continue pipeline" never
// uploads without a fresh press.
void ShipToIosModel::finishRun() {
  assign(running_, false, Field::running);
  assign(runStartedAt_, std::optional<std::chrono::system_clock::time_point>(), Field::runStartedAt);
  assign(currentStage_, std::optional<Stage>(), Field::currentStage);
  setDeployArmed(false);
}

void ShipToIosModel::abort() {
  if (runTask_) runTask_->request_stop();
  if (deployJobID_ && backend_.cancelJob) backend_.cancelJob(*deployJobID_);
}

void ShipToIosModel::stopOnLeave() {
  const bool uploading = currentStage_ == Stage::deploy && deployJobID_;
  if (runTask_) runTask_->request_stop();
  if (uploading) {
    backend_.toast(ToastTone::info, localized("Ship to iOS — upload continues (") + app_.name + ")",
                   localized("The store upload keeps running in the Queue (job ") + *deployJobID_ +
                       localized("); the pipeline itself stopped when you left the app."));
  } else {
    backend_.toast(ToastTone::warn, localized("Ship to iOS stopped — ") + app_.name,
                   localized("You left the app while the pipeline ran. Reopen Ship to iOS to continue from where it "
                             "stopped."));
  }
}

void ShipToIosModel::copyBundleId() {
  const auto copy = [copyText = backend_.copyText, toast = backend_.toast](const std::string& value) {
    copyText(value);
    toast(ToastTone::ok, localized("Copied"), value);
  };
  if (readiness_ && readiness_->bundleId) {
    copy(*readiness_->bundleId);
    return;
  }
  // The Appfile is a file read: off the GUI thread.
  backend_.background([root = std::filesystem::path(app_.path), read = backend_.appfileIdentifier,
                       toMain = backend_.toMain, copy](std::stop_token) {
    auto value = read ? read(root) : std::nullopt;
    if (!value || value->empty()) return;
    toMain([copy, value = *value] { copy(value); });
  });
}

}  // namespace tw
