#include "Tidewell/Window/Screens/StoreSetup/IosBootstrapAuditModel.hpp"

#include <exception>
#include <sstream>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

IosBootstrapAuditModel::Backend IosBootstrapAuditModel::Backend::over(const std::shared_ptr<AppServices>& services) {
  Backend backend;
  std::weak_ptr<AppServices> weak = services;
  backend.audit = [](const std::string& appID, const std::filesystem::path& root) {
    return IosBootstrapAudit::run(appID, root, std::chrono::system_clock::now());
  };
  backend.start = [weak](const HandoffService::Request& request, const AppSummary& app) {
    auto held = weak.lock();
    if (!held) throw std::runtime_error("the application is closing");
    held->startHandoff(request, app, app.path);
  };
  backend.agentName = [weak]() -> std::string {
    const auto held = weak.lock();
    const auto config = held ? held->config() : std::nullopt;
    return config && config->effectiveCodingAgent() == "codex" ? "Codex" : "Claude";
  };
  backend.toast = [toasts = services->toasts](ToastTone tone, const std::string& title,
                                              const std::optional<std::string>& detail) {
    if (toasts) toasts->show(tone, title, detail);
  };
  return backend;
}

std::shared_ptr<IosBootstrapAuditModel> IosBootstrapAuditModel::make(Backend backend, AppSummary app) {
  auto model = std::make_shared<IosBootstrapAuditModel>(std::move(backend), std::move(app));
  model->load();
  return model;
}

IosBootstrapAuditModel::IosBootstrapAuditModel(Backend backend, AppSummary app)
    : backend_(std::move(backend)), app_(std::move(app)) {}

std::uint64_t IosBootstrapAuditModel::addObserver(Observer observer) {
  const auto token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void IosBootstrapAuditModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void IosBootstrapAuditModel::notify(Field field) {
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer(field);
}

void IosBootstrapAuditModel::setAborted(bool aborted) { assign(aborted_, aborted, Field::aborted); }

bool IosBootstrapAuditModel::hasBlocker() const {
  if (!audit_) return false;
  for (const auto& finding : audit_->findings)
    if (finding.severity == IosBootstrapAudit::Severity::blocker) return true;
  return false;
}

std::string IosBootstrapAuditModel::summary() const {
  if (!audit_) return {};
  long blockers = 0;
  long important = 0;
  for (const auto& finding : audit_->findings) {
    if (finding.severity == IosBootstrapAudit::Severity::blocker) ++blockers;
    if (finding.severity == IosBootstrapAudit::Severity::important) ++important;
  }
  if (blockers == 0 && important == 0) return localized("ready");
  std::string text;
  if (blockers > 0) text = blockers == 1 ? localized("1 blocker") : std::to_string(blockers) + localized(" blockers");
  if (important > 0) text += (text.empty() ? "" : ", ") + std::to_string(important) + localized(" important");
  return text;
}

std::string IosBootstrapAuditModel::reportMarkdown() const {
  if (!audit_) return {};
  std::vector<std::string> lines{"# iOS bring-up — " + app_.name, ""};
  if (!audit_->canRun) {
    lines.push_back(audit_->bailReason.value_or("Audit did not run."));
  } else if (audit_->fullyWired) {
    lines.emplace_back("iOS appears fully wired — no gaps detected.");
  } else {
    if (!audit_->recommendedSkills.empty()) {
      lines.emplace_back("## Run these skills, in order");
      for (std::size_t index = 0; index < audit_->recommendedSkills.size(); ++index)
        lines.push_back(std::to_string(index + 1) + ". " + audit_->recommendedSkills[index]);
      lines.emplace_back("");
    }
    if (!audit_->manualEdits.empty()) {
      lines.emplace_back("## Manual edits");
      for (const auto& edit : audit_->manualEdits) lines.push_back("- " + edit);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
  }
  std::string text;
  for (std::size_t index = 0; index < lines.size(); ++index) text += (index ? "\n" : "") + lines[index];
  return text;
}

bool IosBootstrapAuditModel::covered(const std::string& command) {
  return IosBootstrapSkillMap::toolBySkill().count(command) > 0;
}

std::string IosBootstrapAuditModel::command(const std::string& entry) {
  std::istringstream pieces(entry);
  std::string first;
  // Split at spaces only: a tab or other character stays part of the piece.
  std::string piece;
  while (std::getline(pieces, piece, ' '))
    if (!piece.empty()) return piece;
  return first;
}

void IosBootstrapAuditModel::load() {
  if (auditing_) return;
  assign(auditing_, true, Field::auditing);
  backend_.background([self = shared_from_this()](std::stop_token) {
    auto result = self->backend_.audit(self->app_.id, self->app_.path);
    self->backend_.toMain([self, result = std::move(result)] {
      self->assign(self->audit_, std::optional<Result>(result), Field::audit);
      self->assign(self->auditing_, false, Field::auditing);
    });
  });
}

void IosBootstrapAuditModel::copyReport() {
  const auto report = reportMarkdown();
  if (report.empty()) return;
  if (backend_.copyText) backend_.copyText(report);
  backend_.toast(ToastTone::ok, localized("Report copied"), std::nullopt);
}

void IosBootstrapAuditModel::sendSkill(const std::string& command, std::function<void(bool)> done) {
  if (!covered(command) || injecting_.count(command)) {
    if (done) done(true);
    return;
  }
  auto injecting = injecting_;
  injecting.insert(command);
  assign(injecting_, std::move(injecting), Field::injecting);
  HandoffService::Request request;
  request.appId = app_.id;
  request.portfolio = false;
  request.feature = feature;
  JSONValue commands = JSONValue::array();
  commands.push(command);
  request.params.emplace("slashCommands", std::move(commands));
  request.inject = true;
  request.openPanel = true;
  request.restart = false;
  request.evict = true;
  backend_.background([self = shared_from_this(), request, command, done = std::move(done)](std::stop_token) {
    std::optional<std::string> failure;
    try {
      self->backend_.start(request, self->app_);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    self->backend_.toMain([self, command, failure, done] {
      const std::string agent = self->backend_.agentName ? self->backend_.agentName() : "Claude";
      if (failure)
        self->backend_.toast(ToastTone::err, localized("Couldn't send to ") + agent, failure);
      else
        self->backend_.toast(ToastTone::ok, localized("Sent to ") + agent, command);
      auto injecting = self->injecting_;
      injecting.erase(command);
      self->assign(self->injecting_, std::move(injecting), Field::injecting);
      if (done) done(!failure);
    });
  });
}

void IosBootstrapAuditModel::runAll() {
  if (!audit_ || audit_->recommendedSkills.empty() || runningAll_) return;
  assign(runningAll_, true, Field::runningAll);
  setAborted(false);
  runEntry(audit_->recommendedSkills, 0);
}

// One entry, then the pause, then the next: the agent panel gets the skills one at a time.
void IosBootstrapAuditModel::runEntry(std::vector<std::string> entries, std::size_t index) {
  if (index >= entries.size() || aborted_) {
    finishRunAll();
    return;
  }
  const std::string next = command(entries[index]);
  assign(runProgress_,
         std::optional<std::string>(localized("Running… (") + std::to_string(index + 1) + "/" +
                                    std::to_string(entries.size()) + ")"),
         Field::runProgress);
  auto self = shared_from_this();
  const auto pauseThenNext = [self, entries, index] {
    self->backend_.after(pause, [self, entries, index] { self->runEntry(entries, index + 1); });
  };
  if (covered(next)) {
    sendSkill(next, [self, pauseThenNext](bool ok) {
      if (!ok) {
        self->finishRunAll();
        return;
      }
      pauseThenNext();
    });
    return;
  }
  backend_.toast(ToastTone::warn, localized("Skipped ") + next, localized("no covering feature yet"));
  pauseThenNext();
}

void IosBootstrapAuditModel::finishRunAll() {
  assign(runningAll_, false, Field::runningAll);
  assign(runProgress_, std::optional<std::string>(), Field::runProgress);
}

}  // namespace tw
