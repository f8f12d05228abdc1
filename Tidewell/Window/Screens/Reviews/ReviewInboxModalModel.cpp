#include "Tidewell/Window/Screens/Reviews/ReviewInboxModalModel.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>

#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Handoffs/SkillHandoff.hpp"
#include "TWDomain/Reviews/ReviewAccessHint.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string failureText(const std::exception& error) { return error.what(); }

// A staged inbox with drafts for the review ids it lists; the first entry of a repeated id counts.
std::map<std::string, const ReviewInboxItem*> stagedById(const ReviewInbox& staged, bool onlyDrafted) {
  std::map<std::string, const ReviewInboxItem*> byId;
  for (const auto& item : staged.reviews) {
    if (onlyDrafted && item.variations.empty()) continue;
    byId.emplace(item.reviewId, &item);
  }
  return byId;
}

}  // namespace

const std::map<std::string, std::int64_t, std::less<>>& ReviewInboxModalModel::replyCharCaps() {
  static const std::map<std::string, std::int64_t, std::less<>> caps{{"android", 350}, {"ios", 5970}};
  return caps;
}

const std::map<std::string, std::string, std::less<>>& ReviewInboxModalModel::storeLabels() {
  static const std::map<std::string, std::string, std::less<>> labels{{"android", "Play Store"}, {"ios", "App Store"}};
  return labels;
}

std::int64_t ReviewInboxModalModel::capFor(std::string_view platform) {
  const auto found = replyCharCaps().find(platform);
  return found == replyCharCaps().end() ? 350 : found->second;
}

std::int64_t ReviewInboxModalModel::replyLength(std::string_view text) {
  return ReviewReplyPushService::scalarCount(trimmingWhitespaceAndNewlines(text));
}

ReviewInboxModalModel::Deps ReviewInboxModalModel::liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui,
                                                            WindowScheduler after) {
  std::weak_ptr<AppServices> weak = services;
  auto app = [weak](const std::string& appId) -> std::optional<AppSummary> {
    const auto services = weak.lock();
    if (!services) return std::nullopt;
    const auto scan = services->scan();
    if (!scan) return std::nullopt;
    for (const auto& summary : scan->apps)
      if (summary.id == appId) return summary;
    return std::nullopt;
  };
  Deps deps;
  deps.app = app;
  deps.projectRoot = [app](const std::string& appId) -> std::optional<fs::path> {
    if (auto summary = app(appId)) return fs::path(summary->path);
    return std::nullopt;
  };
  deps.fetchInbox = [weak](const fs::path& root, const std::string& platform) {
    const auto services = weak.lock();
    if (!services || !services->reviewReplyPush) throw std::runtime_error(localized("the reviews service is not running"));
    return services->reviewReplyPush->fetchInbox(root, platform, std::chrono::system_clock::now());
  };
  deps.submitInbox = [weak](const fs::path& root, const std::string& appId, const std::string& platform,
                            const Items& items) {
    const auto services = weak.lock();
    if (!services || !services->reviewReplyPush) throw std::runtime_error(localized("the reviews service is not running"));
    return services->reviewReplyPush->submitInbox(root, appId, platform, items, std::chrono::system_clock::now());
  };
  deps.startHandoff = [weak](const HandoffService::Request& request, const std::optional<AppSummary>& summary,
                             const fs::path& root) {
    const auto services = weak.lock();
    if (!services) throw std::runtime_error(localized("the window is closing"));
    services->startHandoff(request, summary, root);
  };
  deps.toast = [weak](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
    if (const auto services = weak.lock(); services && services->toasts) services->toasts->show(tone, title, detail);
  };
  deps.agentName = [weak]() -> std::string {
    const auto services = weak.lock();
    const auto config = services ? services->config() : std::nullopt;
    return config && config->effectiveCodingAgent() == "codex" ? "Codex" : "Claude";
  };
  deps.offGui = std::move(offGui);
  deps.after = std::move(after);
  deps.now = [clock = HandoffClock::boot()] { return clock.now(); };
  return deps;
}

ReviewInboxModalModel::ReviewInboxModalModel(Deps deps, std::string appId, std::string platform,
                                             std::vector<ReviewInboxItem> reviews, std::optional<std::string> note)
    : deps_(std::move(deps)),
      appId_(std::move(appId)),
      platform_(std::move(platform)),
      reviews_(std::move(reviews)),
      note_(std::move(note)),
      phase_(reviews_.empty() ? Phase::idle : Phase::loaded) {}

ReviewInboxModalModel::~ReviewInboxModalModel() { cancelTasks(); }

std::uint64_t ReviewInboxModalModel::addObserver(Observer observer) {
  observers_.emplace(nextObserver_, std::move(observer));
  return nextObserver_++;
}

void ReviewInboxModalModel::removeObserver(std::uint64_t token) { observers_.erase(token); }

void ReviewInboxModalModel::notify(Field field, std::optional<std::string> reviewId) {
  const Change change{field, std::move(reviewId)};
  // An observer may remove itself or another one (a card that goes): only live ones are called.
  std::vector<std::uint64_t> tokens;
  for (const auto& entry : observers_) tokens.push_back(entry.first);
  for (const auto token : tokens) {
    const auto found = observers_.find(token);
    if (found == observers_.end()) continue;
    const Observer observer = found->second;
    observer(change);
  }
}

// ---- Derived values ----

std::optional<fs::path> ReviewInboxModalModel::projectRoot() const {
  return deps_.projectRoot ? deps_.projectRoot(appId_) : std::nullopt;
}

std::string ReviewInboxModalModel::replyText(const std::string& reviewId) const {
  if (const auto edit = edits_.find(reviewId); edit != edits_.end()) return edit->second;
  const auto pick = picked_.find(reviewId);
  if (pick == picked_.end() || pick->second < 0) return {};
  for (const auto& review : reviews_) {
    if (review.reviewId != reviewId) continue;
    const auto index = static_cast<std::size_t>(pick->second);
    return index < review.variations.size() ? review.variations[index] : std::string();
  }
  return {};
}

ReviewInboxModalModel::ReviewStatus ReviewInboxModalModel::status(const std::string& reviewId) const {
  const auto found = statuses_.find(reviewId);
  return found == statuses_.end() ? ReviewStatus::idle : found->second;
}

std::int64_t ReviewInboxModalModel::approvedCount() const {
  return std::count_if(reviews_.begin(), reviews_.end(),
                       [&](const ReviewInboxItem& review) { return status(review.reviewId) == ReviewStatus::approved; });
}

std::int64_t ReviewInboxModalModel::pushedCount() const {
  return std::count_if(statuses_.begin(), statuses_.end(), [](const auto& entry) { return entry.second == ReviewStatus::ok; });
}

std::int64_t ReviewInboxModalModel::failedCount() const {
  return std::count_if(statuses_.begin(), statuses_.end(),
                       [](const auto& entry) { return entry.second == ReviewStatus::error; });
}

bool ReviewInboxModalModel::hasUnsentWork() const {
  return std::any_of(reviews_.begin(), reviews_.end(), [&](const ReviewInboxItem& review) {
    const ReviewStatus state = status(review.reviewId);
    return state == ReviewStatus::approved || (edits_.count(review.reviewId) && state != ReviewStatus::ok);
  });
}

bool ReviewInboxModalModel::canClose() const {
  return phase_ != Phase::fetching && phase_ != Phase::injecting && phase_ != Phase::submitting;
}

std::optional<std::string> ReviewInboxModalModel::accessHint() const {
  if (!error_) return std::nullopt;
  return ReviewAccessHint::hint(*error_, platform_ == "android" ? ReviewAccessHint::Store::play
                                                                 : ReviewAccessHint::Store::appStore);
}

// ---- Setters that notify only on a change ----

void ReviewInboxModalModel::setPhase(Phase phase) {
  if (phase_ == phase) return;
  phase_ = phase;
  notify(Field::phase);
}

void ReviewInboxModalModel::setError(std::optional<std::string> error) {
  if (error_ == error) return;
  error_ = std::move(error);
  notify(Field::error);
}

void ReviewInboxModalModel::setReviews(std::vector<ReviewInboxItem> reviews) {
  if (reviews_ == reviews) return;
  reviews_ = std::move(reviews);
  notify(Field::reviews);
}

void ReviewInboxModalModel::setExistingDrafts(bool available) {
  if (existingDraftsAvailable_ == available) return;
  existingDraftsAvailable_ = available;
  notify(Field::existingDrafts);
}

void ReviewInboxModalModel::setElapsed(std::int64_t seconds) {
  if (elapsedSec_ == seconds) return;
  elapsedSec_ = seconds;
  notify(Field::elapsed);
}

void ReviewInboxModalModel::clearPerReviewMaps() {
  const std::pair<bool, Field> cleared[] = {{!picked_.empty(), Field::picked},
                                            {!edits_.empty(), Field::edits},
                                            {!statuses_.empty(), Field::statuses},
                                            {!submitErrors_.empty(), Field::submitErrors}};
  picked_.clear();
  edits_.clear();
  statuses_.clear();
  submitErrors_.clear();
  for (const auto& [changed, field] : cleared)
    if (changed) notify(field);
}

void ReviewInboxModalModel::pickFirstVariations() {
  std::map<std::string, std::int64_t> picks;
  for (const auto& review : reviews_)
    if (!review.variations.empty()) picks[review.reviewId] = 0;
  if (picks != picked_) {
    picked_ = std::move(picks);
    notify(Field::picked);
  }
}

std::vector<ReviewInboxItem> ReviewInboxModalModel::withStagedVariations(const ReviewInbox& staged) const {
  const auto byId = stagedById(staged, true);
  std::vector<ReviewInboxItem> merged = reviews_;
  for (auto& review : merged)
    if (const auto found = byId.find(review.reviewId); found != byId.end()) review.variations = found->second->variations;
  return merged;
}

void ReviewInboxModalModel::runOffGui(std::function<std::function<void()>(std::stop_token)> work) {
  deps_.offGui(std::move(work));
}

// ---- Fetch ----

void ReviewInboxModalModel::fetch() {
  const auto root = projectRoot();
  if (!root) {
    setError(localized("app root not found"));
    setPhase(Phase::error);
    return;
  }
  clearPerReviewMaps();
  setError(std::nullopt);
  setPhase(Phase::fetching);
  std::weak_ptr<int> life = life_;
  runOffGui([this, life, root = *root, fetchInbox = deps_.fetchInbox,
             platform = platform_](std::stop_token) -> std::function<void()> {
    std::optional<ReviewInboxFetchResponse> response;
    std::string failure;
    try {
      response = fetchInbox(root, platform);
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    return [this, life, response = std::move(response), failure] {
      if (life.expired()) return;
      if (!response) {
        setError(failure);
        setPhase(Phase::error);
        return;
      }
      setReviews(response->reviews);
      if (note_ != response->note) {
        note_ = response->note;
        notify(Field::note);
      }
      setPhase(Phase::loaded);
      refreshExistingDrafts();
      if (response->reviews.empty())
        deps_.toast(ToastTone::info, localized("No unanswered reviews"),
                    platform_ == "android"
                        ? localized("Google Play's API only returns production reviews with text from the last 7 days.")
                        : localized("No unanswered customer reviews in App Store Connect."));
    };
  });
}

// ---- Earlier drafts ----

void ReviewInboxModalModel::refreshExistingDrafts() {
  setExistingDrafts(false);
  const auto root = projectRoot();
  if (reviews_.empty() || !root) return;
  std::weak_ptr<int> life = life_;
  runOffGui([this, life, root = *root, platform = platform_](std::stop_token) -> std::function<void()> {
    Staged staged;
    try {
      const CSReviewInbox inbox(root);
      if (inbox.isDone()) staged = inbox.load();
    } catch (const std::exception&) {
      staged.reset();  // an unreadable inbox is no drafts
    }
    if (staged && staged->platform != platform) staged.reset();
    return [this, life, staged = std::move(staged)] {
      if (life.expired() || !staged) return;
      const auto byId = stagedById(*staged, true);
      setExistingDrafts(std::any_of(reviews_.begin(), reviews_.end(),
                                    [&](const ReviewInboxItem& review) { return byId.count(review.reviewId) > 0; }));
    };
  });
}

void ReviewInboxModalModel::loadDrafts() {
  const auto root = projectRoot();
  if (!root) return;
  std::weak_ptr<int> life = life_;
  runOffGui([this, life, root = *root](std::stop_token) -> std::function<void()> {
    Staged staged;
    try {
      staged = CSReviewInbox(root).load();
    } catch (const std::exception&) {
      staged.reset();
    }
    return [this, life, staged = std::move(staged)] {
      if (life.expired() || !staged) return;
      setReviews(withStagedVariations(*staged));
      pickFirstVariations();
      if (!edits_.empty()) {
        edits_.clear();
        notify(Field::edits);
      }
      setPhase(Phase::ready);
      setExistingDrafts(false);
    };
  });
}

// ---- Drafting with the agent ----

void ReviewInboxModalModel::generate() {
  const auto root = projectRoot();
  if (!root) {
    setError(localized("app root not found"));
    setPhase(Phase::error);
    return;
  }
  setError(std::nullopt);
  setElapsed(0);
  const Phase phaseBefore = phase_;
  const bool draftsBefore = existingDraftsAvailable_;
  setExistingDrafts(false);
  setPhase(Phase::injecting);

  JSONValue::Array encoded;
  for (const auto& review : reviews_) encoded.push_back(review.jsonValue());
  HandoffService::Request request;
  request.appId = appId_;
  request.portfolio = false;
  request.feature = "cs_review_inbox";
  request.params = {{"platform", JSONValue(platform_)}, {"reviews", JSONValue(std::move(encoded))}};
  request.inject = true;
  request.openPanel = true;
  request.restart = false;
  request.evict = true;

  std::weak_ptr<int> life = life_;
  runOffGui([this, life, request = std::move(request), root = *root, summary = deps_.app ? deps_.app(appId_) : std::nullopt,
             startHandoff = deps_.startHandoff, phaseBefore, draftsBefore](std::stop_token) -> std::function<void()> {
    enum class Result { started, declined, failed } result = Result::started;
    std::string failure;
    try {
      startHandoff(request, summary, root);
    } catch (const AppServices::HandoffTakeoverDeclined&) {
      result = Result::declined;
    } catch (const std::exception& error) {
      result = Result::failed;
      failure = failureText(error);
    }
    return [this, life, result, failure, root, phaseBefore, draftsBefore] {
      if (life.expired()) return;
      switch (result) {
        case Result::started:
          setPhase(Phase::drafting);
          startPolling(root);
          startTimer();
          return;
        case Result::declined:
          setPhase(phaseBefore);
          setExistingDrafts(draftsBefore);
          return;
        case Result::failed:
          setError(failure);
          setPhase(Phase::error);
          return;
      }
    };
  });
}

void ReviewInboxModalModel::startPolling(const fs::path& root) {
  const std::uint64_t generation = ++pollGeneration_;
  polling_ = true;
  pollOnce(root, generation, deps_.now());
}

void ReviewInboxModalModel::pollOnce(const fs::path& root, std::uint64_t generation, std::chrono::nanoseconds startedAt) {
  std::weak_ptr<int> life = life_;
  runOffGui([this, life, root, generation, startedAt](std::stop_token) -> std::function<void()> {
    Staged staged;
    try {
      const CSReviewInbox inbox(root);
      if (inbox.isDone()) staged = inbox.load();
    } catch (const std::exception&) {
      staged.reset();  // not there yet, or half written: the next look decides
    }
    return [this, life, root, generation, startedAt, staged = std::move(staged)] {
      if (life.expired() || generation != pollGeneration_) return;
      if (phase_ != Phase::drafting) {
        polling_ = false;
        return;
      }
      if (staged) {
        polling_ = false;
        draftsArrived(*staged);
        return;
      }
      if (deps_.now() - startedAt >= draftTimeout) {
        polling_ = false;
        setError(localized("Timed out waiting for the review drafts — check the ") + deps_.agentName() +
                 localized(" panel, then reopen the inbox."));
        setPhase(Phase::error);
        ++timerGeneration_;
        return;
      }
      deps_.after(pollInterval, [this, life, root, generation, startedAt] {
        if (life.expired() || generation != pollGeneration_) return;
        pollOnce(root, generation, startedAt);
      });
    };
  });
}

void ReviewInboxModalModel::draftsArrived(const ReviewInbox& staged) {
  // Only the reviews the user was shown, with the text they were shown, take drafts.
  setReviews(withStagedVariations(staged));
  pickFirstVariations();
  for (auto& [reviewId, state] : statuses_) {
    if (state != ReviewStatus::approved) continue;
    state = ReviewStatus::idle;
    notify(Field::statuses, reviewId);
  }
  if (!edits_.empty()) {
    edits_.clear();
    notify(Field::edits);
  }
  setPhase(Phase::ready);
  ++timerGeneration_;
}

void ReviewInboxModalModel::startTimer() {
  const std::uint64_t generation = ++timerGeneration_;
  std::weak_ptr<int> life = life_;
  deps_.after(std::chrono::seconds(1), [this, life, generation] {
    if (!life.expired()) tick(generation, 1);
  });
}

void ReviewInboxModalModel::tick(std::uint64_t generation, std::int64_t count) {
  if (generation != timerGeneration_ || (phase_ != Phase::drafting && phase_ != Phase::injecting)) return;
  setElapsed(count);
  std::weak_ptr<int> life = life_;
  deps_.after(std::chrono::seconds(1), [this, life, generation, count] {
    if (!life.expired()) tick(generation, count + 1);
  });
}

void ReviewInboxModalModel::cancelTasks() {
  ++pollGeneration_;
  ++timerGeneration_;
  polling_ = false;
}

// ---- Per-review choices ----

void ReviewInboxModalModel::pick(const std::string& reviewId, std::int64_t variation) {
  if (status(reviewId) == ReviewStatus::approved) return;
  if (auto found = picked_.find(reviewId); found == picked_.end() || found->second != variation) {
    picked_[reviewId] = variation;
    notify(Field::picked, reviewId);
  }
  if (edits_.erase(reviewId)) notify(Field::edits, reviewId);
}

void ReviewInboxModalModel::approve(const std::string& reviewId) {
  const std::int64_t length = replyLength(replyText(reviewId));
  if (length == 0 || length > cap()) return;
  setStatus(reviewId, ReviewStatus::approved);
  if (submitErrors_.erase(reviewId)) notify(Field::submitErrors, reviewId);
}

void ReviewInboxModalModel::setStatus(const std::string& reviewId, ReviewStatus status) {
  statuses_[reviewId] = status;
  notify(Field::statuses, reviewId);
}

void ReviewInboxModalModel::setEdit(const std::string& reviewId, const std::string& text) {
  edits_[reviewId] = text;
  notify(Field::edits, reviewId);
}

// ---- Submitting ----

void ReviewInboxModalModel::submitApproved() {
  const auto root = projectRoot();
  if (!root) return;
  Items batch;
  std::int64_t rejected = 0;
  const std::int64_t limit = cap();
  for (const auto& review : reviews_) {
    if (status(review.reviewId) != ReviewStatus::approved) continue;
    const std::string text = trimmingWhitespaceAndNewlines(replyText(review.reviewId));
    const std::int64_t length = ReviewReplyPushService::scalarCount(text);
    if (length > 0 && length <= limit) {
      batch.emplace_back(review.reviewId, text);
      continue;
    }
    setStatus(review.reviewId, ReviewStatus::idle);
    submitErrors_[review.reviewId] = length == 0 ? localized("empty reply — not sent")
                                                 : localized("over the ") + std::to_string(limit) +
                                                       localized("-character cap — not sent");
    notify(Field::submitErrors, review.reviewId);
    ++rejected;
  }
  if (rejected > 0)
    deps_.toast(ToastTone::warn,
                std::to_string(rejected) +
                    (rejected == 1 ? localized(" approved reply not sent") : localized(" approved replies not sent")),
                localized("Empty or over the cap — fix and approve again."));
  if (batch.empty()) {
    deps_.toast(ToastTone::warn, localized("Nothing to submit"), localized("Approve at least one reply first."));
    return;
  }
  setPhase(Phase::submitting);
  std::weak_ptr<int> life = life_;
  runOffGui([this, life, root = *root, batch, submitInbox = deps_.submitInbox, appId = appId_,
             platform = platform_](std::stop_token) -> std::function<void()> {
    std::optional<SubmitReviewInboxResponse> response;
    std::string failure;
    try {
      response = submitInbox(root, appId, platform, batch);
    } catch (const std::exception& error) {
      failure = failureText(error);
    }
    return [this, life, response = std::move(response), failure, sent = static_cast<std::int64_t>(batch.size())] {
      if (life.expired()) return;
      if (!response) {
        setError(failure);
        setPhase(Phase::error);
        return;
      }
      for (const auto& result : response->results) {
        setStatus(result.reviewId, result.ok ? ReviewStatus::ok : ReviewStatus::error);
        if (!result.ok && result.error) {
          submitErrors_[result.reviewId] = *result.error;
          notify(Field::submitErrors, result.reviewId);
        }
      }
      const std::int64_t failed = response->failed;
      setError(failed >= 1 ? std::optional<std::string>(std::to_string(failed) + localized(" of ") + std::to_string(sent) +
                                                        localized(" replies failed to submit — fix and approve again"))
                           : std::nullopt);
      setPhase(Phase::done);
      deps_.toast(failed == 0 ? ToastTone::ok : ToastTone::warn,
                  localized("Submitted ") + std::to_string(response->submitted) + "/" + std::to_string(sent),
                  failed == 0 ? localized("All approved replies pushed.") : std::to_string(failed) + localized(" failed"));
    };
  });
}

}  // namespace tw
