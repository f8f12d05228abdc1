#include "TWDomain/Analytics/PortfolioCrashSnapshot.hpp"

#include <array>
#include <mutex>
#include <utility>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/StateStore.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Analytics/CrashJSONReading.hpp"

namespace tw {

namespace {

constexpr std::array<std::pair<AppCrashError::Status, const char*>, 4> appCrashErrorStatusTexts{{
    {AppCrashError::Status::needsCrashlyticsExport, "needs_crashlytics_export"},
    {AppCrashError::Status::awaitingFirstEvent, "awaiting_first_event"},
    {AppCrashError::Status::needsReauth, "needs_reauth"},
    {AppCrashError::Status::error, "error"},
}};

template <class Enum, std::size_t N>
std::string crashWireText(const std::array<std::pair<Enum, const char*>, N>& table, Enum value) {
  for (const auto& [entry, text] : table)
    if (entry == value) return text;
  return "";
}

template <class Enum, std::size_t N>
std::optional<Enum> crashWireValue(const std::array<std::pair<Enum, const char*>, N>& table, std::string_view text) {
  for (const auto& [entry, wire] : table)
    if (text == wire) return entry;
  return std::nullopt;
}

std::mutex& crashAggregatorStateWriteLock() {
  static std::mutex lock;
  return lock;
}

TWLog::Logger crashAggregatorStateLog() { return TWLog::logger(Brand::appName, "crash-aggregator-state"); }

}  // namespace

std::string toString(AppCrashError::Status status) { return crashWireText(appCrashErrorStatusTexts, status); }

std::optional<AppCrashError::Status> appCrashErrorStatusFromString(std::string_view text) {
  return crashWireValue(appCrashErrorStatusTexts, text);
}



std::optional<std::string> AppCrashError::displayMessage(const std::optional<std::string>& detail) {
  if (detail && detail->starts_with("No Firebase project found"))
    return TW_L("No Firebase project found in .firebaserc / google-services.json / GoogleService-Info.plist",
                "Crash sweep: an app without a Firebase project");
  return detail;
}

JSONValue AppCrashError::toJSON() const {
  return JSONValue::object({
      {"appId", appId},
      {"appName", appName},
      {"status", toString(status)},
      {"detail", CrashJSONReading::optionalToJSON(detail)},
  });
}

AppCrashError AppCrashError::fromJSON(const JSONValue& json) {
  if (!json.objectValue()) throw JSONDecodeError("app error: expected an object");
  AppCrashError error;
  error.appId = CrashJSONReading::requiredText(json, "appId");
  error.appName = CrashJSONReading::requiredText(json, "appName");
  if (error.appId.empty() || error.appName.empty()) throw JSONDecodeError("appId/appName min_length=1");
  const std::string statusText = CrashJSONReading::requiredText(json, "status");
  auto status = appCrashErrorStatusFromString(statusText);
  if (!status) throw JSONDecodeError("status: unknown value " + statusText);
  error.status = *status;
  error.detail = CrashJSONReading::optionalText(json, "detail");
  return error;
}

JSONValue PortfolioCrashSnapshot::toJSON() const {
  JSONValue json = JSONValue::object();
  if (schemaVersion) json.set("schema_version", static_cast<long long>(*schemaVersion));
  json.set("fetchedAt", fetchedAt ? JSONValue(ISODate::string(*fetchedAt)) : JSONValue());
  json.set("status", toString(status));
  json.set("totalUrgent", static_cast<long long>(totalUrgent));
  if (totalUrgentAll) json.set("totalUrgentAll", static_cast<long long>(*totalUrgentAll));
  JSONValue::Array crashes;
  for (const AggregatedCrashItem& item : topCrashes) crashes.push_back(item.toJSON());
  json.set("topCrashes", std::move(crashes));
  JSONValue::Array errors;
  for (const AppCrashError& error : appErrors) errors.push_back(error.toJSON());
  json.set("appErrors", std::move(errors));
  return json;
}

namespace {
template <class Record>
std::vector<Record> snapshotRecordList(const JSONValue& json, std::string_view key) {
  std::vector<Record> records;
  const JSONValue* value = json[key];
  if (!value || value->isNull()) return records;
  const JSONValue::Array* list = value->arrayValue();
  if (!list) throw JSONDecodeError(std::string(key) + ": expected a list");
  for (const JSONValue& entry : *list) records.push_back(Record::fromJSON(entry));
  return records;
}
}  // namespace

PortfolioCrashSnapshot PortfolioCrashSnapshot::fromJSON(const JSONValue& json) {
  if (!json.objectValue()) throw JSONDecodeError("snapshot: expected an object");
  PortfolioCrashSnapshot snapshot;
  if (const JSONValue* version = json["schema_version"]) snapshot.schemaVersion = version->intValue();
  if (const JSONValue* fetched = json["fetchedAt"]; fetched && !fetched->isNull()) {
    auto text = fetched->stringValue();
    auto instant = text ? ISODate::parse(*text) : std::nullopt;
    if (!instant) throw JSONDecodeError("unparseable fetchedAt");
    snapshot.fetchedAt = instant;
  }
  const std::string statusText = CrashJSONReading::requiredText(json, "status");
  auto status = aggregatorStatusFromString(statusText);
  if (!status) throw JSONDecodeError("status: unknown value " + statusText);
  snapshot.status = *status;
  snapshot.totalUrgent = CrashJSONReading::requiredInt(json, "totalUrgent");
  if (snapshot.totalUrgent < 0) throw JSONDecodeError("totalUrgent ge=0");
  if (const JSONValue* all = json["totalUrgentAll"]) snapshot.totalUrgentAll = all->intValue();
  snapshot.topCrashes = snapshotRecordList<AggregatedCrashItem>(json, "topCrashes");
  snapshot.appErrors = snapshotRecordList<AppCrashError>(json, "appErrors");
  return snapshot;
}

std::optional<PortfolioCrashSnapshot> CrashAggregatorState::read(const std::filesystem::path& folder) {
  const std::optional<std::string> bytes = detail::readStateFile(folder / fileName);
  if (!bytes) return std::nullopt;
  JSONValue json;
  try {
    json = JSONValue::parse(*bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!json.objectValue()) return std::nullopt;
  const JSONValue* version = json["schema_version"];
  if (!version || version->kind() != JSONValue::Kind::Int || version->intValue() != 1) {
    crashAggregatorStateLog()->info("crash-aggregator-state: schema_version mismatch; treating as absent");
    return std::nullopt;
  }
  try {
    return PortfolioCrashSnapshot::fromJSON(json);
  } catch (const std::exception& error) {
    crashAggregatorStateLog()->error("crash-aggregator-state: validation failed: {}", error.what());
    return std::nullopt;
  }
}

void CrashAggregatorState::write(const std::filesystem::path& folder, const PortfolioCrashSnapshot& snapshot) {
  PortfolioCrashSnapshot versioned = snapshot;
  versioned.schemaVersion = 1;
  std::filesystem::create_directories(folder);
  AtomicFile::write(versioned.toJSON().encoded(false), folder / fileName);
}

void CrashAggregatorState::save(const std::filesystem::path& folder, const PortfolioCrashSnapshot& snapshot) {
  std::lock_guard lock(crashAggregatorStateWriteLock());
  write(folder, snapshot);
}

}  // namespace tw
