#include "TWDomain/Legacy/LegacyRuntimeImporter.hpp"

#include <map>
#include <optional>
#include <set>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/Analytics/CrashStateStore.hpp"
#include "TWDomain/DeployChecks/CertWatchdog.hpp"
#include "TWDomain/Reviews/ReviewAggregatorState.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

using Outcome = LegacyRuntimeImporter::Outcome;
using Row = LegacyRuntimeImporter::Row;

constexpr std::size_t kLegacyFileLimit = 32 * 1024 * 1024;
const Instant kDistantPast = std::chrono::system_clock::time_point::min();

// A lock the owner lends, or one of the import's own when it lends none.
class LentLock {
 public:
  explicit LentLock(std::mutex* lent) : mutex_(lent ? *lent : own_) {}
  std::unique_lock<std::mutex> hold() { return std::unique_lock(mutex_); }

 private:
  std::mutex own_;
  std::mutex& mutex_;
};

std::optional<std::string> readLegacyFile(const fs::path& file) {
  try {
    return BoundedFileRead::read(file, kLegacyFileLimit, false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<JSONValue> jsonObjectOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  try {
    JSONValue value = JSONValue::parse(*text);
    if (value.objectValue()) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::int64_t schemaVersionOf(const JSONValue& object) {
  const JSONValue* version = object["schema_version"];
  return version && version->kind() == JSONValue::Kind::Int ? *version->intValue() : 0;
}

Row mismatch(const std::string& file, std::int64_t found, std::int64_t expected) {
  return {file, Outcome::skippedSchemaMismatch,
          "schema_version " + std::to_string(found) + " \u2260 " + std::to_string(expected)};
}

Row notAnObject(const std::string& file) { return {file, Outcome::skippedCorrupt, localized("not a JSON object")}; }

double secondsOf(const JSONValue* value) { return value && value->doubleValue() ? *value->doubleValue() : 0; }

Instant instantOf(const JSONValue* value) {
  if (!value || !value->stringPointer()) return kDistantPast;
  return ISODate::parse(*value->stringPointer()).value_or(kDistantPast);
}

void writeStateFile(const fs::path& file, const JSONValue& value) {
  fs::create_directories(file.parent_path());
  AtomicFile::write(AtomicFile::encodeJSON(value), file);
}

std::set<std::string> stringSet(const JSONValue& object, const char* key) {
  std::set<std::string> ids;
  if (const JSONValue* list = object[key]; list && list->arrayValue())
    for (const JSONValue& id : *list->arrayValue())
      if (id.stringPointer()) ids.insert(*id.stringPointer());
  return ids;
}

Row importNotifyState(const fs::path& source, const fs::path& target, LentLock& lock) {
  const std::string file = "notify-state.json";
  const std::optional<std::string> text = readLegacyFile(source / file);
  if (!text) return {file, Outcome::absent, ""};
  const std::optional<JSONValue> legacy = jsonObjectOf(text);
  if (!legacy) return notAnObject(file);
  auto held = lock.hold();
  const std::optional<JSONValue> current = jsonObjectOf(readLegacyFile(target / file));
  // The notifier's other keys (review_platforms among them) stay as they are.
  JSONValue merged = current.value_or(JSONValue::object());
  std::size_t gained = 0;
  for (const char* key : {"seen_crash_ids", "seen_low_star_review_ids"}) {
    std::set<std::string> ids = current ? stringSet(*current, key) : std::set<std::string>{};
    const std::size_t before = ids.size();
    for (const std::string& id : stringSet(*legacy, key)) ids.insert(id);
    gained += ids.size() - before;
    JSONValue list = JSONValue::array();
    for (const std::string& id : ids) list.push(id);
    merged.set(key, std::move(list));
  }
  if (current && gained == 0) return {file, Outcome::unchanged, localized("already a superset")};
  try {
    writeStateFile(target / file, merged);
  } catch (const std::exception& error) {
    return {file, Outcome::failed, error.what()};
  }
  return {file, Outcome::imported, std::to_string(gained) + localized(" new seen-ids merged")};
}

// The crash snapshot is validated as far as its shape goes and re-encoded whole.
Row importCrashSnapshot(const fs::path& source, const fs::path& target, LentLock& lock, bool& updated) {
  const std::string file = "crash-aggregator-state.json";
  const std::optional<std::string> text = readLegacyFile(source / file);
  if (!text) return {file, Outcome::absent, ""};
  const std::optional<JSONValue> legacy = jsonObjectOf(text);
  if (!legacy) return notAnObject(file);
  if (schemaVersionOf(*legacy) != 1) return mismatch(file, schemaVersionOf(*legacy), 1);
  const Instant legacyTime = instantOf((*legacy)["fetchedAt"]);
  auto held = lock.hold();
  if (const std::optional<JSONValue> current = jsonObjectOf(readLegacyFile(target / file));
      current && schemaVersionOf(*current) == 1 && legacyTime <= instantOf((*current)["fetchedAt"]))
    return {file, Outcome::unchanged, localized("TW snapshot is newer or same")};
  try {
    writeStateFile(target / file, *legacy);
  } catch (const std::exception& error) {
    return {file, Outcome::failed, error.what()};
  }
  updated = true;
  return {file, Outcome::imported, localized("snapshot from ") + ISODate::string(legacyTime)};
}

Row importReviewSnapshot(const fs::path& source, const fs::path& target, bool& updated) {
  const std::string file(ReviewAggregatorState::fileName);
  const std::optional<std::string> text = readLegacyFile(source / file);
  if (!text) return {file, Outcome::absent, ""};
  const std::optional<JSONValue> legacy = jsonObjectOf(text);
  if (!legacy) return notAnObject(file);
  if (schemaVersionOf(*legacy) != 1) return mismatch(file, schemaVersionOf(*legacy), 1);
  const std::optional<PortfolioReviewSnapshot> snapshot = ReviewAggregatorState::load(source);
  if (!snapshot) return {file, Outcome::skippedCorrupt, localized("failed validation")};
  const Instant legacyTime = snapshot->fetchedAt.value_or(kDistantPast);
  std::lock_guard held(ReviewAggregatorState::lock());
  if (const std::optional<PortfolioReviewSnapshot> current = ReviewAggregatorState::load(target);
      current && legacyTime <= current->fetchedAt.value_or(kDistantPast))
    return {file, Outcome::unchanged, localized("TW snapshot is newer or same")};
  try {
    ReviewAggregatorState::saveLocked(*snapshot, target);
  } catch (const std::exception& error) {
    return {file, Outcome::failed, error.what()};
  }
  updated = true;
  return {file, Outcome::imported, localized("snapshot from ") + ISODate::string(legacyTime)};
}

// dau-state.json and crash-state.json: {app id: entry}, merged entry by entry.
Row importProvisioningMap(const std::string& file, const fs::path& source, const fs::path& target) {
  const std::optional<std::string> text = readLegacyFile(source / file);
  if (!text) return {file, Outcome::absent, ""};
  const auto entriesOf = [](const std::optional<JSONValue>& map) -> std::optional<JSONValue::Object> {
    if (!map) return std::nullopt;
    for (const auto& [app, entry] : *map->objectValue())
      if (!entry.objectValue()) return std::nullopt;
    return *map->objectValue();
  };
  const std::optional<JSONValue::Object> legacy = entriesOf(jsonObjectOf(text));
  if (!legacy) return {file, Outcome::skippedCorrupt, localized("not a {app: entry} map")};
  if (legacy->empty()) return {file, Outcome::unchanged, localized("source map empty")};
  std::lock_guard held(provisioningStateLock());
  JSONValue::Object merged = entriesOf(jsonObjectOf(readLegacyFile(target / file))).value_or(JSONValue::Object{});
  std::size_t adopted = 0;
  for (const auto& [app, entry] : *legacy) {
    auto found = merged.find(app);
    const bool newer = found == merged.end() ||
                       (secondsOf(entry["provisioned_at"]) > secondsOf(found->second["provisioned_at"]) && entry != found->second);
    if (!newer) continue;
    merged[app] = entry;
    ++adopted;
  }
  if (adopted == 0) return {file, Outcome::unchanged, localized("TW entries newer or equal")};
  try {
    writeStateFile(target / file, JSONValue(std::move(merged)));
  } catch (const std::exception& error) {
    return {file, Outcome::failed, error.what()};
  }
  return {file, Outcome::imported, std::to_string(adopted) + localized(" app entries adopted")};
}

Row importAdmobState(const fs::path& source, const fs::path& target, LentLock& lock) {
  const std::string file = "admob-state.json";
  const std::optional<std::string> text = readLegacyFile(source / file);
  if (!text) return {file, Outcome::absent, ""};
  const std::optional<JSONValue> legacy = jsonObjectOf(text);
  if (!legacy) return notAnObject(file);
  if (schemaVersionOf(*legacy) != 2) return mismatch(file, schemaVersionOf(*legacy), 2);
  const auto hasContent = [](const JSONValue& state) {
    const JSONValue* account = state["account_name"];
    const JSONValue* apps = state["apps"];
    return (account && account->stringPointer()) || (apps && apps->objectValue() && !apps->objectValue()->empty());
  };
  if (!hasContent(*legacy)) return {file, Outcome::unchanged, localized("source has no account/apps")};
  auto held = lock.hold();
  if (const std::optional<JSONValue> current = jsonObjectOf(readLegacyFile(target / file));
      current && schemaVersionOf(*current) == 2 && hasContent(*current) &&
      secondsOf((*legacy)["provisioned_at"]) <= secondsOf((*current)["provisioned_at"]))
    return {file, Outcome::unchanged, localized("TW state newer or same")};
  try {
    writeStateFile(target / file, *legacy);
  } catch (const std::exception& error) {
    return {file, Outcome::failed, error.what()};
  }
  const JSONValue* apps = (*legacy)["apps"];
  const JSONValue* account = (*legacy)["account_name"];
  const std::size_t count = apps && apps->objectValue() ? apps->objectValue()->size() : 0;
  return {file, Outcome::imported,
          std::to_string(count) + localized(" linked apps (") +
              (account && account->stringPointer() ? *account->stringPointer() : localized("no account")) + ")"};
}

Row importPlayInsightsState(const fs::path& source, const fs::path& target, LentLock& lock) {
  const std::string file = "play-insights-state.json";
  const std::optional<std::string> text = readLegacyFile(source / file);
  if (!text) return {file, Outcome::absent, ""};
  const std::optional<JSONValue> legacy = jsonObjectOf(text);
  if (!legacy) return notAnObject(file);
  if (schemaVersionOf(*legacy) != 1) return mismatch(file, schemaVersionOf(*legacy), 1);
  auto held = lock.hold();
  if (const std::optional<JSONValue> current = jsonObjectOf(readLegacyFile(target / file));
      current && schemaVersionOf(*current) == 1 &&
      secondsOf((*legacy)["last_validated_at"]) <= secondsOf((*current)["last_validated_at"]))
    return {file, Outcome::unchanged, localized("TW state newer or same")};
  JSONValue record = JSONValue::object({{"schema_version", 1}});
  for (const char* key : {"bucket_uri", "developer_account_id", "last_validated_at"})
    if (const JSONValue* value = (*legacy)[key]) record.set(key, *value);
  try {
    writeStateFile(target / file, record);
  } catch (const std::exception& error) {
    return {file, Outcome::failed, error.what()};
  }
  const JSONValue* bucket = (*legacy)["bucket_uri"];
  return {file, Outcome::imported,
          bucket && bucket->stringPointer() ? localized("bucket ") + *bucket->stringPointer() : localized("bucket recorded")};
}

Row importCertState(const fs::path& source, const fs::path& target, LentLock& lock) {
  const std::string file(CertWatchdog::stateFileName);
  const std::optional<std::string> text = readLegacyFile(source / file);
  if (!text) return {file, Outcome::absent, ""};
  const std::optional<JSONValue> legacy = jsonObjectOf(text);
  if (!legacy) return notAnObject(file);
  if (schemaVersionOf(*legacy) != 1) return mismatch(file, schemaVersionOf(*legacy), 1);
  const std::optional<CertWatchdog::CertState> state = CertWatchdog::load(source);
  if (!state) return {file, Outcome::skippedCorrupt, localized("failed validation")};
  const Instant legacyTime = ISODate::parse(state->checkedAt).value_or(kDistantPast);
  auto held = lock.hold();
  if (const std::optional<CertWatchdog::CertState> current = CertWatchdog::load(target);
      current && legacyTime <= ISODate::parse(current->checkedAt).value_or(kDistantPast))
    return {file, Outcome::unchanged, localized("TW state newer or same")};
  try {
    CertWatchdog::save(target, state->items, legacyTime == kDistantPast ? std::chrono::system_clock::now() : legacyTime);
  } catch (const std::exception& error) {
    return {file, Outcome::failed, error.what()};
  }
  return {file, Outcome::imported, std::to_string(state->items.size()) + localized(" tracked items")};
}

Row importQuotaState(const fs::path& source, const LegacyRuntimeImporter::Deps& deps) {
  const std::string file = "quota-state.json";
  const std::optional<std::string> text = readLegacyFile(source / file);
  if (!text) return {file, Outcome::absent, ""};
  const std::optional<APICounter::QuotaFilePayload> payload = APICounter::QuotaFilePayload::parse(*text);
  if (!payload) return notAnObject(file);
  bool raised = false;
  try {
    raised = deps.mergeQuota && deps.mergeQuota(*payload);
  } catch (const std::exception& error) {
    return {file, Outcome::failed, error.what()};
  }
  if (!raised) return {file, Outcome::unchanged, localized("TW counters already \u2265 tovrik's")};
  return {file, Outcome::imported,
          localized("lifetime play ") + std::to_string(payload->playLifetime) + " \u00b7 asc " +
              std::to_string(payload->ascLifetime)};
}

}  // namespace

const std::vector<std::string>& LegacyRuntimeImporter::files() {
  static const std::vector<std::string> names{
      "notify-state.json", "crash-aggregator-state.json", "review-aggregator-state.json", "dau-state.json",
      "crash-state.json",  "admob-state.json",            "play-insights-state.json",     "cert-state.json",
      "quota-state.json"};
  return names;
}

std::string_view LegacyRuntimeImporter::toString(Outcome outcome) {
  switch (outcome) {
    case Outcome::imported: return "imported";
    case Outcome::unchanged: return "unchanged";
    case Outcome::absent: return "absent";
    case Outcome::skippedSchemaMismatch: return "skippedSchemaMismatch";
    case Outcome::skippedCorrupt: return "skippedCorrupt";
    case Outcome::failed: return "failed";
  }
  return "failed";
}

LegacyRuntimeImporter::Report LegacyRuntimeImporter::importAll(const fs::path& source, const fs::path& target,
                                                               const Deps& deps) {
  LentLock notifyLock(deps.notifyStateLock), crashLock(deps.crashSnapshotLock), admobLock(deps.admobStateLock),
      playLock(deps.playInsightsLock), certLock(deps.certStateLock);
  Report report;
  bool crashUpdated = false, reviewUpdated = false;
  report.rows.push_back(importNotifyState(source, target, notifyLock));
  report.rows.push_back(importCrashSnapshot(source, target, crashLock, crashUpdated));
  report.rows.push_back(importReviewSnapshot(source, target, reviewUpdated));
  report.rows.push_back(importProvisioningMap("dau-state.json", source, target));
  report.rows.push_back(importProvisioningMap("crash-state.json", source, target));
  report.rows.push_back(importAdmobState(source, target, admobLock));
  report.rows.push_back(importPlayInsightsState(source, target, playLock));
  report.rows.push_back(importCertState(source, target, certLock));
  report.rows.push_back(importQuotaState(source, deps));
  if (crashUpdated) report.updatedAggregators.emplace_back("crash-aggregator:snapshot-updated");
  if (reviewUpdated) report.updatedAggregators.emplace_back(ReviewAggregatorState::eventType);
  return report;
}

JSONValue LegacyRuntimeImporter::Report::toJSON() const {
  JSONValue rowList = JSONValue::array();
  for (const Row& row : rows)
    rowList.push(JSONValue::object({{"file", row.file}, {"outcome", std::string(LegacyRuntimeImporter::toString(row.outcome))},
                                    {"detail", row.detail}}));
  JSONValue aggregators = JSONValue::array();
  for (const std::string& name : updatedAggregators) aggregators.push(name);
  return JSONValue::object({{"rows", std::move(rowList)}, {"updatedAggregators", std::move(aggregators)}});
}

}  // namespace tw
