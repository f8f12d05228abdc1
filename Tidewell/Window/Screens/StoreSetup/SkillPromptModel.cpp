#include "Tidewell/Window/Screens/StoreSetup/SkillPromptModel.hpp"

#include <exception>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/StoreSetup/AdUnitRow.hpp"

namespace tw {

SkillPromptModel::Backend SkillPromptModel::Backend::over(const std::shared_ptr<AppServices>& services) {
  Backend backend;
  std::weak_ptr<AppServices> weak = services;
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

SkillPromptModel::SkillPromptModel(Backend backend, AppSummary app, std::string feature)
    : backend_(std::move(backend)), app_(std::move(app)), feature_(std::move(feature)) {}

std::uint64_t SkillPromptModel::addObserver(Observer observer) {
  const auto token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void SkillPromptModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void SkillPromptModel::notify(Field field) {
  const auto observers = observers_;
  for (const auto& [token, observer] : observers) observer(field);
}

void SkillPromptModel::setSubmitting(bool submitting) {
  if (submitting_ == submitting) return;
  submitting_ = submitting;
  notify(Field::submitting);
}

void SkillPromptModel::setError(std::optional<std::string> error) {
  if (error_ == error) return;
  error_ = std::move(error);
  notify(Field::error);
}

HandoffService::Request SkillPromptModel::request(const std::string& appID, const std::string& feature,
                                                  const std::optional<std::string>& contextBlock) {
  HandoffService::Request request;
  request.appId = appID;
  request.portfolio = false;
  request.feature = feature;
  if (contextBlock && !AdmobAnswers::trimmed(*contextBlock).empty())
    request.params.emplace("contextBlock", JSONValue(*contextBlock));
  request.inject = true;
  request.agent = std::nullopt;
  request.model = std::nullopt;
  request.openPanel = true;
  request.restart = false;
  request.evict = true;
  return request;
}

void SkillPromptModel::submit(const std::optional<std::string>& contextBlock, std::function<void()> onDone) {
  if (submitting_) return;
  setSubmitting(true);
  setError(std::nullopt);
  // The task holds the model: the hand-off reports even when the sheet has gone meanwhile.
  backend_.background([self = shared_from_this(), request = request(app_.id, feature_, contextBlock),
                       onDone = std::move(onDone)](std::stop_token) {
    std::optional<std::string> failure;
    try {
      self->backend_.start(request, self->app_);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    self->backend_.toMain([self, failure, onDone] {
      if (failure) {
        self->setError(localized("Failed to inject prompt: ") + *failure);
        self->setSubmitting(false);
        return;
      }
      self->backend_.toast(ToastTone::ok, localized("Sent to ") + self->backend_.agentName(), self->feature_);
      if (onDone) onDone();
    });
  });
}

}  // namespace tw
