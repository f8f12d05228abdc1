#include "TWDomain/Updates/AppUpdateStore.hpp"

#include "TWCore/AtomicFile.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWCore/TWPaths.hpp"

namespace tw {

namespace {

const JSONValue* presentMember(const JSONValue& json, const char* key) {
  const JSONValue* value = json[key];
  return value && !value->isNull() ? value : nullptr;
}

std::optional<std::int64_t> optionalRecordInteger(const JSONValue& json, const char* key) {
  const JSONValue* value = presentMember(json, key);
  if (!value) return std::nullopt;
  if (!value->intValue()) throw JSONDecodeError(std::string("expected an integer for ") + key);
  return value->intValue();
}

std::optional<AppUpdateRecord::Time> optionalRecordTime(const JSONValue& json, const char* key) {
  const JSONValue* value = presentMember(json, key);
  if (!value) return std::nullopt;
  return ISODate::decodePlainJSON(*value);
}

void setRecordInteger(JSONValue& json, const char* key, const std::optional<std::int64_t>& value) {
  if (value) json.set(key, static_cast<long long>(*value));
}

void setRecordTime(JSONValue& json, const char* key, const std::optional<AppUpdateRecord::Time>& value) {
  if (value) json.set(key, ISODate::encodePlainJSON(*value));
}

}  // namespace

JSONValue AppUpdateRecord::toJSON() const {
  JSONValue json = JSONValue::object();
  if (lastKnownRelease) json.set("lastKnownRelease", lastKnownRelease->toStoredJSON());
  setRecordInteger(json, "notifiedBuild", notifiedBuild);
  setRecordTime(json, "notifiedAt", notifiedAt);
  setRecordInteger(json, "snoozedBuild", snoozedBuild);
  setRecordTime(json, "snoozedUntil", snoozedUntil);
  setRecordInteger(json, "lastRunBuild", lastRunBuild);
  return json;
}

AppUpdateRecord AppUpdateRecord::fromJSON(const JSONValue& json) {
  if (!json.objectValue()) throw JSONDecodeError("expected an object");
  AppUpdateRecord record;
  if (const JSONValue* release = presentMember(json, "lastKnownRelease"))
    record.lastKnownRelease = UpdateRelease::fromStoredJSON(*release);
  record.notifiedBuild = optionalRecordInteger(json, "notifiedBuild");
  record.notifiedAt = optionalRecordTime(json, "notifiedAt");
  record.snoozedBuild = optionalRecordInteger(json, "snoozedBuild");
  record.snoozedUntil = optionalRecordTime(json, "snoozedUntil");
  record.lastRunBuild = optionalRecordInteger(json, "lastRunBuild");
  return record;
}

AppUpdateStore::AppUpdateStore(const TWPaths& paths) : url_(paths.root() / "state" / "app-update.json") {}

AppUpdateRecord AppUpdateStore::load() const {
  std::lock_guard guard(lock_);
  try {
    return AppUpdateRecord::fromJSON(JSONValue::parse(SmallFileReader::read(url_)));
  } catch (const std::exception&) {
    return {};
  }
}

void AppUpdateStore::save(const AppUpdateRecord& record) const {
  std::lock_guard guard(lock_);
  AtomicFile::write(AtomicFile::encodeJSON(record.toJSON()), url_);
}

}  // namespace tw
