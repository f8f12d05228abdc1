#include "TWDomain/Health/SweepNotifications.hpp"

#include <algorithm>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWCore/TWLog.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

using IdSet = std::set<std::string>;

std::optional<JSONValue> previousNotifyState(const fs::path& folder) {
  try {
    JSONValue state = JSONValue::parse(SmallFileReader::read(folder / SweepNotifications::stateFileName));
    if (state.objectValue()) return state;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The value as a list of texts; none when it is anything else.
std::optional<std::vector<std::string>> textList(const JSONValue* value) {
  if (value == nullptr || !value->arrayValue()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& element : *value->arrayValue()) {
    const std::string* text = element.stringPointer();
    if (text == nullptr) return std::nullopt;
    texts.push_back(*text);
  }
  return texts;
}

IdSet idsIn(const std::optional<std::vector<std::string>>& texts) {
  return texts ? IdSet(texts->begin(), texts->end()) : IdSet{};
}

IdSet without(const IdSet& ids, const IdSet& seen) {
  IdSet left;
  std::set_difference(ids.begin(), ids.end(), seen.begin(), seen.end(), std::inserter(left, left.end()));
  return left;
}

JSONValue sortedArray(const IdSet& ids) {
  JSONValue::Array array(ids.begin(), ids.end());
  return JSONValue(std::move(array));
}

// Fills the product name and the count of a localized notification text.
std::string notificationText(const char* english, long long count) {
  std::string text = localized(english);
  if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, std::string(Brand::displayName));
  if (auto at = text.find("%lld"); at != std::string::npos) text.replace(at, 4, std::to_string(count));
  return text;
}

bool crashSideHadErrors(const std::optional<PortfolioCrashSnapshot>& snapshot) {
  if (!snapshot) return false;
  return std::any_of(snapshot->appErrors.begin(), snapshot->appErrors.end(), [](const AppCrashError& error) {
    if (error.status == AppCrashError::Status::needsReauth) return true;
    // A project without Firebase is a set-up state, not a failed read.
    return error.status == AppCrashError::Status::error &&
           !(error.detail && error.detail->rfind("No Firebase project found", 0) == 0);
  });
}

bool reviewSideHadErrors(const std::optional<PortfolioReviewSnapshot>& snapshot) {
  if (!snapshot) return false;
  return std::any_of(snapshot->apps.begin(), snapshot->apps.end(),
                     [](const AppReviewBucket& bucket) { return bucket.androidError || bucket.iosError; });
}

}  // namespace

IdSet SweepNotifications::crashIds(const std::optional<PortfolioCrashSnapshot>& snapshot) {
  IdSet ids;
  if (!snapshot) return ids;
  for (const auto& item : snapshot->topCrashes)
    if (!item.crash.issueId.empty()) ids.insert(item.crash.issueId);
  return ids;
}

std::map<std::string, IdSet> SweepNotifications::lowStarReviewIds(const std::optional<PortfolioReviewSnapshot>& snapshot) {
  std::map<std::string, IdSet> byPlatform;
  if (!snapshot) return byPlatform;
  byPlatform["android"];
  byPlatform["ios"];
  auto collect = [](IdSet& into, const std::vector<ReviewInboxItem>& reviews) {
    for (const auto& review : reviews)
      if (review.rating && *review.rating < 3 && !review.reviewId.empty()) into.insert(review.reviewId);
  };
  for (const auto& bucket : snapshot->apps) {
    collect(byPlatform["android"], bucket.android);
    collect(byPlatform["ios"], bucket.ios);
  }
  return byPlatform;
}

void SweepNotifications::run(const Notifier& notifier, const fs::path& folder,
                             const std::optional<SweepSources>& sources) {
  if (!notifier.gates().first) return;

  const std::optional<JSONValue> previous = previousNotifyState(folder);
  const IdSet watched = sources ? sources->reviewPlatforms : IdSet{"android", "ios"};
  const JSONValue* seenCrashValue = previous ? (*previous)["seen_crash_ids"] : nullptr;
  const JSONValue* seenReviewValue = previous ? (*previous)["seen_low_star_review_ids"] : nullptr;
  const IdSet seenCrashes = idsIn(textList(seenCrashValue));
  const IdSet seenReviews = idsIn(textList(seenReviewValue));

  std::optional<PortfolioCrashSnapshot> crashSnapshot;
  if (!sources || sources->crashes) crashSnapshot = CrashAggregatorState::read(folder);
  std::optional<PortfolioReviewSnapshot> reviewSnapshot;
  if (!watched.empty()) reviewSnapshot = ReviewAggregatorState::load(folder);

  const IdSet currentCrashes = crashSnapshot ? crashIds(crashSnapshot) : seenCrashes;
  const std::map<std::string, IdSet> reviewsByPlatform = lowStarReviewIds(reviewSnapshot);
  auto unionOver = [&](const IdSet& platforms) {
    IdSet ids;
    for (const auto& platform : platforms) {
      auto found = reviewsByPlatform.find(platform);
      if (found != reviewsByPlatform.end()) ids.insert(found->second.begin(), found->second.end());
    }
    return ids;
  };
  const IdSet currentReviews = reviewSnapshot ? unionOver(watched) : seenReviews;

  const std::optional<std::vector<std::string>> storedPlatformList =
      previous ? textList((*previous)["review_platforms"]) : std::nullopt;
  IdSet storedPlatforms = idsIn(storedPlatformList);
  if (!storedPlatformList && seenReviewValue) storedPlatforms = {"android", "ios"};

  if (previous) {
    const IdSet newCrashes = seenCrashValue ? without(currentCrashes, seenCrashes) : IdSet{};
    IdSet newReviews;
    if (reviewSnapshot && seenReviewValue) {
      IdSet armed;
      std::set_intersection(watched.begin(), watched.end(), storedPlatforms.begin(), storedPlatforms.end(),
                            std::inserter(armed, armed.end()));
      newReviews = without(unionOver(armed), seenReviews);
    }
    if (!newCrashes.empty()) {
      const auto count = static_cast<long long>(newCrashes.size());
      notifier.deliver(notificationText("%@ — new crashes", count),
                       count == 1 ? notificationText("%lld new crash across your portfolio", 1)
                                  : notificationText("%lld new crashes across your portfolio", count),
                       {{Notifier::UserInfoKey::kind, Notifier::NotificationKind::sweepCrashes}});
    }
    if (!newReviews.empty()) {
      const auto count = static_cast<long long>(newReviews.size());
      notifier.deliver(notificationText("%@ — new low-star reviews", count),
                       count == 1 ? notificationText("%lld new 1–2★ review", 1)
                                  : notificationText("%lld new 1–2★ reviews", count),
                       {{Notifier::UserInfoKey::kind, Notifier::NotificationKind::sweepReviews}});
    }
  }

  // A source that failed for some apps may have left their ids out: its seen list only grows.
  IdSet crashesToStore = currentCrashes;
  if (crashSideHadErrors(crashSnapshot)) crashesToStore.insert(seenCrashes.begin(), seenCrashes.end());
  IdSet reviewsToStore = currentReviews;
  if (reviewSideHadErrors(reviewSnapshot)) reviewsToStore.insert(seenReviews.begin(), seenReviews.end());

  JSONValue state = JSONValue::object();
  if (crashSnapshot || seenCrashValue) state.set("seen_crash_ids", sortedArray(crashesToStore));
  if (reviewSnapshot || seenReviewValue) state.set("seen_low_star_review_ids", sortedArray(reviewsToStore));
  if (reviewSnapshot) {
    state.set("review_platforms", sortedArray(watched));
  } else if (storedPlatformList) {
    JSONValue::Array kept(storedPlatformList->begin(), storedPlatformList->end());
    state.set("review_platforms", JSONValue(std::move(kept)));
  }
  try {
    fs::create_directories(folder);
    AtomicFile::write(state.encoded(true), folder / stateFileName);
  } catch (const std::exception& error) {
    TWLog::logger("Tidewell", "notifier")->error("run_sweep_notifications failed to persist state: {}", error.what());
  }
}

}  // namespace tw
