#include "TWDomain/Admob/AdmobStateStore.hpp"

#include "TWCore/AtomicFile.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/StateStore.hpp"
#include "TWDomain/Analytics/LinkFileMember.hpp"

namespace tw {

namespace {

// Lenient: a missing, null or wrongly typed member is absent.
std::optional<std::string> admobStateText(const JSONValue& json, const char* key) {
  const JSONValue* value = json[key];
  return value ? value->stringValue() : std::nullopt;
}

std::optional<double> admobStateNumber(const JSONValue& json, const char* key) {
  const JSONValue* value = json[key];
  return value ? value->doubleValue() : std::nullopt;
}

// Strict per key: null or missing is absent, another type fails the entry.
template <class Value>
std::optional<Value> admobEntryMember(const JSONValue& entry, const char* key) {
  const JSONValue* value = entry[key];
  if (!value || value->isNull()) return std::nullopt;
  return LinkFile::member<Value>(entry, key);
}

std::map<std::string, AdmobAppEntry> decodeAdmobApps(const JSONValue* apps) {
  std::map<std::string, AdmobAppEntry> decoded;
  if (!apps || !apps->objectValue()) return decoded;
  try {
    for (const auto& [appId, value] : *apps->objectValue()) {
      if (!value.objectValue()) return {};
      decoded[appId] = {admobEntryMember<std::string>(value, "admob_app_id"),
                        admobEntryMember<std::string>(value, "admob_app_internal_id"),
                        admobEntryMember<std::string>(value, "detected_from"),
                        admobEntryMember<double>(value, "provisioned_at")};
    }
  } catch (const std::exception&) {
    return {};  // one damaged entry drops every link
  }
  return decoded;
}

}  // namespace

AdmobState AdmobStateStore::load(const std::filesystem::path& runtimeDir) {
  const std::optional<std::string> bytes = detail::readStateFile(runtimeDir / fileName);
  if (!bytes) return {};
  try {
    const JSONValue json = JSONValue::parse(*bytes);
    if (!json.objectValue()) return {};
    AdmobState state;
    if (const JSONValue* version = json["schema_version"]; version && version->kind() == JSONValue::Kind::Int)
      state.schemaVersion = version->intValue();
    if (state.schemaVersion != schemaVersion) return {};
    state.accountName = admobStateText(json, "account_name");
    state.currencyCode = admobStateText(json, "currency_code");
    state.timeZone = admobStateText(json, "time_zone");
    state.provisionedAt = admobStateNumber(json, "provisioned_at");
    state.apps = decodeAdmobApps(json["apps"]);
    return state;
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<AdmobAppEntry> AdmobStateStore::entry(const std::filesystem::path& runtimeDir, const std::string& appId) {
  const AdmobState state = load(runtimeDir);
  auto found = state.apps.find(appId);
  if (found == state.apps.end()) return std::nullopt;
  return found->second;
}

void AdmobStateStore::write(const std::filesystem::path& runtimeDir, const std::string& accountName,
                            const std::map<std::string, AdmobAppEntry>& apps, const std::string& currencyCode,
                            const std::string& timeZone, const std::function<double()>& now) {
  const double stamp = now();
  AdmobState state;
  state.accountName = accountName;
  state.currencyCode = currencyCode;
  state.timeZone = timeZone;
  state.provisionedAt = stamp;
  for (const auto& [appId, entry] : apps) {
    AdmobAppEntry stamped = entry;
    stamped.provisionedAt = stamp;
    state.apps[appId] = stamped;
  }
  save(runtimeDir, state);
}

void AdmobStateStore::recordAccount(const std::filesystem::path& runtimeDir, const std::string& accountName,
                                    const std::function<double()>& now) {
  AdmobState state = load(runtimeDir);
  state.accountName = accountName;
  state.provisionedAt = now();
  save(runtimeDir, state);
}

void AdmobStateStore::save(const std::filesystem::path& runtimeDir, const AdmobState& state) {
  JSONValue apps = JSONValue::object();
  for (const auto& [appId, entry] : state.apps) {
    JSONValue json = JSONValue::object();
    LinkFile::setMember(json, "admob_app_id", entry.admobAppId);
    LinkFile::setMember(json, "admob_app_internal_id", entry.admobAppInternalId);
    LinkFile::setMember(json, "detected_from", entry.detectedFrom);
    LinkFile::setMember(json, "provisioned_at", entry.provisionedAt);
    apps.set(appId, std::move(json));
  }
  JSONValue json = JSONValue::object({{"schema_version", schemaVersion}, {"apps", std::move(apps)}});
  LinkFile::setMember(json, "account_name", state.accountName);
  LinkFile::setMember(json, "currency_code", state.currencyCode);
  LinkFile::setMember(json, "time_zone", state.timeZone);
  LinkFile::setMember(json, "provisioned_at", state.provisionedAt);
  std::filesystem::create_directories(runtimeDir);
  AtomicFile::write(AtomicFile::encodeJSON(json), runtimeDir / fileName);
}

}  // namespace tw
