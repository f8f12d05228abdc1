#include "Tidewell/Window/Screens/Reviews/ReviewReplyModel.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Handoffs/SkillHandoff.hpp"
#include "TWDomain/Reviews/ReviewReplyPushService.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

namespace fs = std::filesystem;
using Kind = CSHandoffPhase::Kind;

ReviewReplyModel::Deps ReviewReplyModel::liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui,
                                                  std::function<void(std::function<void()>)> background,
                                                  WindowScheduler after,
                                                  std::function<void(const std::string&)> copyToClipboard) {
  std::weak_ptr<AppServices> weak = services;
  Deps deps;
  deps.startHandoff = [weak](const HandoffService::Request& request, const AppSummary& app, const fs::path& root) {
    const auto services = weak.lock();
    if (!services) throw std::runtime_error(localized("the window is closing"));
    services->startHandoff(request, app, root);
  };
  deps.recentStart = [weak](const fs::path& root) -> std::optional<Instant> {
    const auto services = weak.lock();
    if (!services || !services->handoffs) return std::nullopt;
    const auto entry = services->handoffs->recentStart("cs_review_reply", {}, root);
    if (!entry) return std::nullopt;
    return entry->startedAt;
  };
  deps.toast = [weak](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
    if (const auto services = weak.lock(); services && services->toasts) services->toasts->show(tone, title, detail);
  };
  deps.copyToClipboard = std::move(copyToClipboard);
  deps.offGui = std::move(offGui);
  deps.background = std::move(background);
  deps.after = std::move(after);
  deps.now = [clock = HandoffClock::boot()] { return clock.now(); };
  return deps;
}

ReviewReplyModel::ReviewReplyModel(Deps deps, AppSummary app, std::optional<Platform> platform)
    : deps_(std::move(deps)), app_(std::move(app)), store_{fs::path(app_.path)} {
  const auto& platforms = app_.platforms;
  if (platform && std::find(platforms.begin(), platforms.end(), *platform) != platforms.end()) {
    platform_ = *platform;
  } else if (!platforms.empty()) {
    platform_ = platforms.front();
  }
}

ReviewReplyModel::~ReviewReplyModel() { cancelTasks(); }

std::uint64_t ReviewReplyModel::addObserver(Observer observer) {
  observers_.emplace(nextObserver_, std::move(observer));
  return nextObserver_++;
}

void ReviewReplyModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void ReviewReplyModel::notify(Field field) {
  // An observer may remove itself or another one (a card that goes): only live ones are called.
  std::vector<std::uint64_t> tokens;
  for (const auto& entry : observers_) tokens.push_back(entry.first);
  for (const auto token : tokens) {
    const auto found = observers_.find(token);
    if (found == observers_.end()) continue;
    const Observer observer = found->second;
    observer(field);
  }
}

bool ReviewReplyModel::isOverCap() const { return ReviewReplyPushService::scalarCount(reply_) > capFor(platform_); }

// ---- Bindings and setters that notify only on a change ----

void ReviewReplyModel::setPlatform(Platform platform) {
  if (platform_ == platform) return;
  platform_ = platform;
  notify(Field::platform);
  setReviewId(std::nullopt);
}

void ReviewReplyModel::setReviewText(std::string text) {
  if (reviewText_ == text) return;
  reviewText_ = std::move(text);
  notify(Field::reviewText);
}

void ReviewReplyModel::setRating(std::optional<std::int64_t> rating) {
  if (rating_ == rating) return;
  rating_ = rating;
  notify(Field::rating);
}

void ReviewReplyModel::setReviewerName(std::string name) {
  if (reviewerName_ == name) return;
  reviewerName_ = std::move(name);
  notify(Field::reviewerName);
}

void ReviewReplyModel::setReviewId(std::optional<std::string> reviewId) {
  if (reviewId_ == reviewId) return;
  reviewId_ = std::move(reviewId);
  notify(Field::reviewId);
}

void ReviewReplyModel::setManualText(std::string text) {
  if (manualText_ == text) return;
  manualText_ = std::move(text);
  notify(Field::manualText);
}

void ReviewReplyModel::setPhase(CSHandoffPhase phase) {
  if (phase_ == phase) return;
  phase_ = std::move(phase);
  notify(Field::phase);
}

void ReviewReplyModel::setReply(std::string reply) {
  if (reply_ == reply) return;
  reply_ = std::move(reply);
  notify(Field::reply);
}

void ReviewReplyModel::setElapsed(std::int64_t seconds) {
  if (elapsedSec_ == seconds) return;
  elapsedSec_ = seconds;
  notify(Field::elapsed);
}

void ReviewReplyModel::setValidation(std::optional<std::string> message) {
  if (validationMessage_ == message) return;
  validationMessage_ = std::move(message);
  notify(Field::validation);
}

void ReviewReplyModel::setStarting(bool starting) {
  if (starting_ == starting) return;
  starting_ = starting;
  notify(Field::starting);
}

// ---- History ----

void ReviewReplyModel::loadHistory() {
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, store = store_](std::stop_token) -> std::function<void()> {
    auto entries = store.history(CSMarkerKind::reviewReply, historyLimit);
    return [this, life, entries = std::move(entries)] {
      if (life.expired()) return;
      if (history_ == entries && historyLoaded_) return;
      history_ = entries;
      historyLoaded_ = true;
      notify(Field::history);
    };
  });
}

// ---- The hand-off ----

void ReviewReplyModel::start() {
  if (starting_) return;
  const std::string text = trimmingWhitespaceAndNewlines(reviewText_);
  if (text.empty()) {
    setValidation(localized("Paste a review first."));
    return;
  }
  setValidation(std::nullopt);
  setReply({});
  setManualText({});
  setElapsed(0);

  HandoffService::Params params{{"text", JSONValue(text)},
                                {"platform", JSONValue(platform_ == Platform::ios ? "ios" : "android")}};
  if (reviewId_ && !reviewId_->empty()) params["reviewId"] = JSONValue(*reviewId_);
  if (rating_) params["rating"] = JSONValue(static_cast<long long>(*rating_));
  if (const std::string name = trimmingWhitespace(reviewerName_); !name.empty()) params["reviewerName"] = JSONValue(name);
  HandoffService::Request request;
  request.appId = app_.id;
  request.portfolio = false;
  request.feature = "cs_review_reply";
  request.params = std::move(params);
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
      setPhase({Kind::waiting, {}});
      startTicking();
      startWatching();
    };
  });
}

void ReviewReplyModel::startWatching() {
  const std::uint64_t generation = ++watchGeneration_;
  watching_ = true;
  look(generation, deps_.now());
}

void ReviewReplyModel::look(std::uint64_t generation, std::chrono::nanoseconds startedAt) {
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, generation, startedAt, store = store_](std::stop_token) -> std::function<void()> {
    bool done = false;
    try {
      done = store.isDone(CSMarkerKind::reviewReply);
    } catch (const std::exception&) {
      done = false;
    }
    return [this, life, generation, startedAt, done] {
      if (life.expired() || generation != watchGeneration_) return;
      if (done) return readMarker(generation, 0);
      if (deps_.now() - startedAt >= timeout) {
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

void ReviewReplyModel::readMarker(std::uint64_t generation, int attempt) {
  std::weak_ptr<int> life = life_;
  deps_.offGui([this, life, generation, attempt, store = store_](std::stop_token) -> std::function<void()> {
    std::optional<CSMarker> marker;
    try {
      marker = store.read(CSMarkerKind::reviewReply);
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
      if (!marker)
        return setPhase(CSHandoffPhase::error(
            localized("The done marker landed but latest.md could not be read (oversized output or an unparsable "
                      "marker) — copy the reply from the terminal and paste it below.")));
      // A later hand-off of the project restaged the files: the reply there is not this sheet's.
      if (myStart_ && deps_.recentStart(fs::path(app_.path)) != myStart_)
        return setPhase(CSHandoffPhase::error(localized("another review-reply hand-off took over")));
      acceptReply(marker->markdown);
    };
  });
}

void ReviewReplyModel::startTicking() {
  const std::uint64_t generation = ++tickGeneration_;
  std::weak_ptr<int> life = life_;
  deps_.after(std::chrono::seconds(1), [this, life, generation] {
    if (!life.expired()) tick(generation, 1);
  });
}

void ReviewReplyModel::tick(std::uint64_t generation, std::int64_t count) {
  if (generation != tickGeneration_ || phase_.kind != Kind::waiting) return;
  setElapsed(count);
  std::weak_ptr<int> life = life_;
  deps_.after(std::chrono::seconds(1), [this, life, generation, count] {
    if (!life.expired()) tick(generation, count + 1);
  });
}

void ReviewReplyModel::acceptReply(const std::string& text) {
  setReply(trimmingWhitespaceAndNewlines(text));
  setPhase({Kind::ready, {}});
  loadHistory();
}

void ReviewReplyModel::cancelTasks() {
  ++watchGeneration_;
  ++tickGeneration_;
  watching_ = false;
}

// ---- The sheet's actions ----

void ReviewReplyModel::useManualReply() {
  const std::string text = trimmingWhitespaceAndNewlines(manualText_);
  if (text.empty()) return setPhase(CSHandoffPhase::error(localized("Paste the reply from the terminal first.")));
  ++watchGeneration_;
  watching_ = false;
  acceptReply(text);
}

void ReviewReplyModel::copyReply() {
  if (deps_.copyToClipboard) deps_.copyToClipboard(reply_);
  deps_.toast(ToastTone::ok, localized("Copied to clipboard"),
              std::to_string(ReviewReplyPushService::scalarCount(reply_)) + localized(" chars"));
}

void ReviewReplyModel::reset() {
  cancelTasks();
  setReply({});
  setManualText({});
  setReviewText({});
  setRating(std::nullopt);
  setReviewerName({});
  setReviewId(std::nullopt);
  setElapsed(0);
  setPhase({Kind::input, {}});
}

void ReviewReplyModel::backToInput() {
  cancelTasks();
  setPhase({Kind::input, {}});
}

void ReviewReplyModel::close() {
  cancelTasks();
  if (!myStart_ || deps_.recentStart(fs::path(app_.path)) != myStart_) return;
  deps_.background([store = store_] {
    try {
      store.clear(CSMarkerKind::reviewReply);
    } catch (const std::exception&) {
      // the folder left the project: nothing of ours to remove
    }
  });
}

}  // namespace tw
