#include "TWDomain/Reviews/ReviewAggregatorState.hpp"

#include <set>
#include <stdexcept>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/TWLog.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxStateFileBytes = 64 * 1024 * 1024;

TWLog::Logger stateLog() { return TWLog::logger("Tidewell", "review-aggregator-state"); }

[[noreturn]] void refuseSnapshot(const std::string& rule) { throw std::runtime_error(rule); }

const JSONValue& requiredSnapshotMember(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object[key];
  if (!value) refuseSnapshot("missing key " + std::string(key));
  return *value;
}

std::string requiredSnapshotText(const JSONValue& object, std::string_view key) {
  const JSONValue& value = requiredSnapshotMember(object, key);
  if (!value.stringPointer()) refuseSnapshot(std::string(key) + " must be a string");
  return *value.stringPointer();
}

std::optional<std::string> optionalSnapshotText(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object[key];
  if (!value || value->isNull()) return std::nullopt;
  if (!value->stringPointer()) refuseSnapshot(std::string(key) + " must be a string or null");
  return *value->stringPointer();
}

std::int64_t requiredSnapshotInteger(const JSONValue& object, std::string_view key) {
  const JSONValue& value = requiredSnapshotMember(object, key);
  if (value.kind() != JSONValue::Kind::Int) refuseSnapshot(std::string(key) + " must be an integer");
  return *value.intValue();
}

const JSONValue::Array* optionalSnapshotArray(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object[key];
  if (!value) return nullptr;
  if (!value->arrayValue()) refuseSnapshot(std::string(key) + " must be an array");
  return value->arrayValue();
}

ReviewInboxItem snapshotItemFromJSON(const JSONValue& json) {
  if (!json.objectValue()) refuseSnapshot("review must be an object");
  ReviewInboxItem item;
  item.reviewId = requiredSnapshotText(json, "reviewId");
  if (item.reviewId.empty()) refuseSnapshot("reviewId min_length=1");
  item.author = optionalSnapshotText(json, "author");
  if (const JSONValue* rating = json["rating"]; rating && !rating->isNull()) {
    if (rating->kind() != JSONValue::Kind::Int) refuseSnapshot("rating must be an integer or null");
    if (*rating->intValue() < 1 || *rating->intValue() > 5) refuseSnapshot("rating ge=1 le=5");
    item.rating = *rating->intValue();
  }
  item.locale = optionalSnapshotText(json, "locale");
  item.body = requiredSnapshotText(json, "body");
  if (const JSONValue::Array* variations = optionalSnapshotArray(json, "variations")) {
    for (const auto& variation : *variations) {
      if (!variation.stringPointer()) refuseSnapshot("variations must hold strings");
      item.variations.push_back(*variation.stringPointer());
    }
  }
  return item;
}

std::vector<ReviewInboxItem> snapshotItemsFromJSON(const JSONValue& bucket, std::string_view key) {
  std::vector<ReviewInboxItem> items;
  if (const JSONValue::Array* list = optionalSnapshotArray(bucket, key))
    for (const auto& element : *list) items.push_back(snapshotItemFromJSON(element));
  return items;
}

JSONValue snapshotItemsJSON(const std::vector<ReviewInboxItem>& items) {
  JSONValue::Array list;
  for (const auto& item : items) list.push_back(item.jsonValue());
  return JSONValue(std::move(list));
}

JSONValue optionalSnapshotJSON(const std::optional<std::string>& text) { return text ? JSONValue(*text) : JSONValue(); }

std::int64_t countSnapshotReviews(const std::vector<AppReviewBucket>& buckets) {
  std::int64_t total = 0;
  for (const auto& bucket : buckets) total += static_cast<std::int64_t>(bucket.android.size() + bucket.ios.size());
  return total;
}

}  // namespace

JSONValue PortfolioReviewSnapshot::toJSON() const {
  JSONValue::Array buckets;
  for (const auto& bucket : apps) {
    buckets.push_back(JSONValue::object({{"appId", bucket.appId},
                                         {"android", snapshotItemsJSON(bucket.android)},
                                         {"ios", snapshotItemsJSON(bucket.ios)},
                                         {"androidError", optionalSnapshotJSON(bucket.androidError)},
                                         {"iosError", optionalSnapshotJSON(bucket.iosError)}}));
  }
  return JSONValue::object({{"schema_version", 1},
                            {"fetchedAt", fetchedAt ? JSONValue(ISODate::string(*fetchedAt)) : JSONValue()},
                            {"status", std::string(toString(status))},
                            {"totalUnanswered", static_cast<long long>(totalUnanswered)},
                            {"apps", JSONValue(std::move(buckets))}});
}

PortfolioReviewSnapshot PortfolioReviewSnapshot::fromJSON(const JSONValue& json) {
  PortfolioReviewSnapshot snapshot;
  snapshot.schemaVersion = requiredSnapshotInteger(json, "schema_version");
  if (const auto fetched = optionalSnapshotText(json, "fetchedAt")) {
    snapshot.fetchedAt = ISODate::parse(*fetched);
    if (!snapshot.fetchedAt) refuseSnapshot("unparseable fetchedAt");
  }
  const auto status = aggregatorStatusFromString(requiredSnapshotText(json, "status"));
  if (!status) refuseSnapshot("status must be fresh, stale, missing or fetching");
  snapshot.status = *status;
  snapshot.totalUnanswered = requiredSnapshotInteger(json, "totalUnanswered");
  if (snapshot.totalUnanswered < 0) refuseSnapshot("totalUnanswered ge=0");
  if (const JSONValue::Array* buckets = optionalSnapshotArray(json, "apps")) {
    for (const auto& element : *buckets) {
      if (!element.objectValue()) refuseSnapshot("bucket must be an object");
      AppReviewBucket bucket;
      bucket.appId = requiredSnapshotText(element, "appId");
      if (bucket.appId.empty()) refuseSnapshot("appId min_length=1");
      bucket.android = snapshotItemsFromJSON(element, "android");
      bucket.ios = snapshotItemsFromJSON(element, "ios");
      bucket.androidError = optionalSnapshotText(element, "androidError");
      bucket.iosError = optionalSnapshotText(element, "iosError");
      snapshot.apps.push_back(std::move(bucket));
    }
  }
  return snapshot;
}

std::mutex& ReviewAggregatorState::lock() {
  static std::mutex mutex;
  return mutex;
}

std::optional<PortfolioReviewSnapshot> ReviewAggregatorState::load(const fs::path& stateDir) {
  JSONValue json;
  try {
    json = JSONValue::parse(BoundedFileRead::read(stateDir / std::string(fileName), kMaxStateFileBytes));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!json.objectValue()) return std::nullopt;
  const JSONValue* version = json["schema_version"];
  if (!version || version->kind() != JSONValue::Kind::Int || *version->intValue() != 1) {
    stateLog()->info("review-aggregator-state: schema_version mismatch; treating as absent");
    return std::nullopt;
  }
  try {
    return PortfolioReviewSnapshot::fromJSON(json);
  } catch (const std::exception& error) {
    stateLog()->error("review-aggregator-state: validation failed: {}", error.what());
    return std::nullopt;
  }
}

void ReviewAggregatorState::save(const PortfolioReviewSnapshot& snapshot, const fs::path& stateDir) {
  fs::create_directories(stateDir);
  AtomicFile::write(snapshot.toJSON().encoded(), stateDir / std::string(fileName));
}

void ReviewAggregatorState::saveLocked(const PortfolioReviewSnapshot& snapshot, const fs::path& stateDir) {
  std::lock_guard guard(lock());
  save(snapshot, stateDir);
}

bool ReviewAggregatorState::reconcile(const fs::path& stateDir, const std::string& appId, const std::string& platform,
                                      const std::vector<std::string>& reviewIds) {
  if (reviewIds.empty()) return false;
  std::lock_guard guard(lock());
  std::optional<PortfolioReviewSnapshot> snapshot = load(stateDir);
  if (!snapshot || snapshot->apps.empty()) return false;
  const std::set<std::string> ids(reviewIds.begin(), reviewIds.end());
  bool changed = false;
  std::vector<AppReviewBucket> kept;
  for (auto& bucket : snapshot->apps) {
    if (bucket.appId != appId) {
      kept.push_back(std::move(bucket));
      continue;
    }
    auto& side = platform == "android" ? bucket.android : bucket.ios;
    const std::size_t before = side.size();
    std::erase_if(side, [&](const ReviewInboxItem& item) { return ids.contains(item.reviewId); });
    if (side.size() < before) {
      changed = true;
      if (bucket.android.empty() && bucket.ios.empty() && !bucket.androidError && !bucket.iosError) continue;
    }
    kept.push_back(std::move(bucket));
  }
  if (!changed) return false;
  snapshot->apps = std::move(kept);
  snapshot->totalUnanswered = countSnapshotReviews(snapshot->apps);
  try {
    save(*snapshot, stateDir);
  } catch (const std::exception& error) {
    stateLog()->error("review-aggregator-state: reconcile save failed: {}", error.what());
    return false;
  }
  return true;
}

void ReviewAggregatorState::reconcileAfterSubmit(
    const fs::path& stateDir, const std::string& appId, const std::string& platform,
    const std::vector<ReplyOutcome>& results,
    const std::function<void(const std::string& type, const std::string& ts)>& publish) {
  std::vector<std::string> ids;
  for (const auto& result : results)
    if (result.ok) ids.push_back(result.reviewId);
  if (ids.empty()) return;
  if (reconcile(stateDir, appId, platform, ids) && publish)
    publish(std::string(eventType), ISODate::string(std::chrono::system_clock::now()));
}

}  // namespace tw
