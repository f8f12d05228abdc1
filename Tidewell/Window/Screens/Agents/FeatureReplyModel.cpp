#include "Tidewell/Window/Screens/Agents/FeatureReplyModel.hpp"

#include <exception>
#include <stdexcept>

#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Handoffs/SkillHandoff.hpp"
#include "TWDomain/Reviews/ReviewReplyPushService.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

namespace fs = std::filesystem;
using PhaseKind = CSHandoffPhase::Kind;

FeatureReplyModel::Deps FeatureReplyModel::liveDeps(const std::shared_ptr<AppServices>& services,
                                                    ReviewReplyModel::OffGui offGui,
                                                    std::function<void(std::function<void()>)> background,
                                                    WindowScheduler after,
                                                    std::function<void(const std::string&)> copyToClipboard) {
  Deps deps = ReviewReplyModel::liveDeps(services, std::move(offGui), std::move(background), std::move(after),
                                         std::move(copyToClipboard));
  std::weak_ptr<AppServices> weak = services;
  deps.recentStart = [weak](const fs::path& root) -> std::optional<Instant> {
    const auto services = weak.lock();
    if (!services || !services->handoffs) return std::nullopt;
    const auto entry = services->handoffs->recentStart(feature, {}, root);
    if (!entry) return std::nullopt;
    return entry->startedAt;
  };
  return deps;
}

std::pair<std::string, std::string> FeatureReplyModel::split(const std::string& output) {
  const auto at = output.find(separator);
  if (at == std::string::npos) {
    return {localized("(skill did not emit a feasibility memo)"), trimmingWhitespaceAndNewlines(output)};
  }
  return {trimmingWhitespaceAndNewlines(output.substr(0, at)),
          trimmingWhitespaceAndNewlines(output.substr(at + std::string(separator).size()))};
}

FeatureReplyModel::FeatureReplyModel(Deps deps, AppSummary app)
    : deps_(std::move(deps)), app_(std::move(app)), store_{fs::path(app_.path)} {}

FeatureReplyModel::~FeatureReplyModel() { cancelTasks(); }

std::uint64_t FeatureReplyModel::addObserver(Observer observer) {
  observers_.emplace(nextObserver_, std::move(observer));
  return nextObserver_++;
}

void FeatureReplyModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void FeatureReplyModel::notify(Field field) {
  std::vector<std::uint64_t> tokens;
  for (const auto& entry : observers_) tokens.push_back(entry.first);
  for (const auto token : tokens) {
    const auto found = observers_.find(token);
    if (found == observers_.end()) continue;
    const Observer observer = found->second;
    observer(field);
  }
}

void FeatureReplyModel::setEmailBody(std::string text) {
  if (emailBody_ == text) return;
  emailBody_ = std::move(text);
  notify(Field::emailBody);
}

void FeatureReplyModel::setSenderName(std::string name) {
  if (senderName_ == name) return;
  senderName_ = std::move(name);
  notify(Field::senderName);
}

void FeatureReplyModel::setManualText(std::string text) {
  if (manualText_ == text) return;
  manualText_ = std::move(text);
  notify(Field::manualText);
}

void FeatureReplyModel::setPhase(CSHandoffPhase phase) {
  if (phase_ == phase) return;
  phase_ = std::move(phase);
  notify(Field::phase);
}

void FeatureReplyModel::setOutput(std::string memo, std::string email) {
  if (memo_ == memo && email_ == email) return;
  memo_ = std::move(memo);
  email_ = std::move(email);
  notify(Field::output);
}

void FeatureReplyModel::setElapsed(std::int64_t seconds) {
  if (elapsedSec_ == seconds) return;
  elapsedSec_ = seconds;
  notify(Field::elapsed);
}

void FeatureReplyModel::setValidation(std::optional<std::string> message) {
  if (validationMessage_ == message) return;
  validationMessage_ = std::move(message);
  notify(Field::validation);
}

void FeatureReplyModel::setStarting(bool starting) {
  if (starting_ == starting) return;
  starting_ = starting;
  notify(Field::starting);
}

void FeatureReplyModel::loadHistory() {
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, store = store_](std::stop_token) -> std::function<void()> {
    auto entries = store.history(CSMarkerKind::featureReply, historyLimit);
    return [this, life, entries = std::move(entries)] {
      if (life.expired()) return;
      if (history_ == entries && historyLoaded_) return;
      history_ = entries;
      historyLoaded_ = true;
      notify(Field::history);
    };
  });
}

void FeatureReplyModel::start() {
  if (starting_) return;
  const std::string text = trimmingWhitespaceAndNewlines(emailBody_);
  if (text.empty()) {
    setValidation(localized("Paste the feature-request email first."));
    return;
  }
  setValidation(std::nullopt);
  setOutput({}, {});
  setManualText({});
  setElapsed(0);
  HandoffService::Request request;
  request.appId = app_.id;
  request.portfolio = false;
  request.feature = feature;
  request.params = HandoffService::Params{{"text", JSONValue(text)}, {"senderName", JSONValue(senderName_)}};
  request.inject = true;
  request.openPanel = true;
  request.restart = false;
  request.evict = true;
  setStarting(true);

  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, request = std::move(request), app = app_,
                startHandoff = deps_.startHandoff](std::stop_token) -> std::function<void()> {
    enum class Result { started, declined, failed } result = Result::started;
    std::string failure;
    try {
      startHandoff(request, app, fs::path(app.path));
    } catch (const AppServices::HandoffTakeoverDeclined&) {
      result = Result::declined;
    } catch (const std::exception& error) {
      result = Result::failed;
      failure = error.what();
    }
    return [this, life, result, failure] {
      if (life.expired()) return;
      setStarting(false);
      if (result == Result::declined) return;
      if (result == Result::failed) return setPhase(CSHandoffPhase::error(failure));
      myStart_ = deps_.recentStart(fs::path(app_.path));
      setPhase({PhaseKind::waiting, {}});
      startTicking();
      startWatching();
    };
  });
}

void FeatureReplyModel::startWatching() {
  const std::uint64_t generation = ++watchGeneration_;
  watching_ = true;
  look(generation, deps_.now());
}

void FeatureReplyModel::look(std::uint64_t generation, std::chrono::nanoseconds startedAt) {
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, generation, startedAt, store = store_](std::stop_token) -> std::function<void()> {
    bool done = false;
    bool unresolvable = false;
    try {
      done = store.isDone(CSMarkerKind::featureReply);
    } catch (const std::exception&) {
      unresolvable = true;
    }
    return [this, life, generation, startedAt, done, unresolvable] {
      if (life.expired() || generation != watchGeneration_) return;
      if (done) return readMarker(generation, 0);
      if (unresolvable || deps_.now() - startedAt >= timeout) {
        watching_ = false;
        return setPhase(CSHandoffPhase::error(
            localized("Timed out waiting for the reply — copy it from the terminal and paste it below.")));
      }
      deps_.after(pollInterval, [this, life, generation, startedAt] {
        if (!life.expired() && generation == watchGeneration_) look(generation, startedAt);
      });
    };
  });
}

void FeatureReplyModel::readMarker(std::uint64_t generation, int attempt) {
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, generation, attempt, store = store_](std::stop_token) -> std::function<void()> {
    std::optional<CSMarker> marker;
    try {
      marker = store.read(CSMarkerKind::featureReply);
    } catch (const std::exception&) {
      marker.reset();
    }
    return [this, life, generation, attempt, marker = std::move(marker)] {
      if (life.expired() || generation != watchGeneration_) return;
      if (!marker && attempt < rereads) {
        deps_.after(rereadInterval, [this, life, generation, attempt] {
          if (!life.expired() && generation == watchGeneration_) readMarker(generation, attempt + 1);
        });
        return;
      }
      watching_ = false;
      if (!marker) {
        return setPhase(CSHandoffPhase::error(
            localized("The done marker landed but latest.md could not be read (oversized output or an unparsable "
                      "marker) — copy the reply from the terminal and paste it below.")));
      }
      applyOutput(marker->markdown);
    };
  });
}

void FeatureReplyModel::startTicking() {
  const std::uint64_t generation = ++tickGeneration_;
  std::weak_ptr<int> life = life_;
  deps_.after(std::chrono::seconds(1), [this, life, generation] {
    if (!life.expired()) tick(generation, 1);
  });
}

void FeatureReplyModel::tick(std::uint64_t generation, std::int64_t count) {
  if (generation != tickGeneration_ || phase_.kind != PhaseKind::waiting) return;
  setElapsed(count);
  std::weak_ptr<int> life = life_;
  deps_.after(std::chrono::seconds(1), [this, life, generation, count] {
    if (!life.expired()) tick(generation, count + 1);
  });
}

void FeatureReplyModel::applyOutput(const std::string& text) {
  auto [memo, email] = split(text);
  setOutput(std::move(memo), std::move(email));
  setPhase({PhaseKind::ready, {}});
  loadHistory();
}

void FeatureReplyModel::cancelTasks() {
  ++watchGeneration_;
  ++tickGeneration_;
  watching_ = false;
}

void FeatureReplyModel::useManualOutput() {
  const std::string text = trimmingWhitespaceAndNewlines(manualText_);
  if (text.empty()) return setPhase(CSHandoffPhase::error(localized("Paste the output from the terminal first.")));
  ++watchGeneration_;
  watching_ = false;
  applyOutput(text);
}

void FeatureReplyModel::copyEmail() {
  if (deps_.copyToClipboard) deps_.copyToClipboard(email_);
  deps_.toast(ToastTone::ok, localized("Copied email reply"),
              std::to_string(ReviewReplyPushService::scalarCount(email_)) + localized(" chars"));
}

void FeatureReplyModel::reset() {
  cancelTasks();
  setOutput({}, {});
  setManualText({});
  setEmailBody({});
  setSenderName({});
  setElapsed(0);
  setPhase({PhaseKind::input, {}});
}

void FeatureReplyModel::backToInput() {
  cancelTasks();
  setPhase({PhaseKind::input, {}});
}

void FeatureReplyModel::teardown() {
  cancelTasks();
  if (!myStart_ || deps_.recentStart(fs::path(app_.path)) != myStart_) return;
  deps_.background([store = store_] {
    try {
      store.clear(CSMarkerKind::featureReply);
    } catch (const std::exception&) {
      // the folder left the project: nothing of ours to remove
    }
  });
}

}  // namespace tw
