#include "TWDomain/Analytics/CrashStateStore.hpp"

#include <map>
#include <stdexcept>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/StateStore.hpp"

namespace tw {

namespace {

using CrashStateMap = std::map<std::string, CrashStateEntry>;

// A member of the wrong type makes the whole file undecodable.
template <class Value>
std::optional<Value> linkFileMember(const JSONValue& entry, const char* key) {
  const JSONValue* value = entry[key];
  if (!value) return std::nullopt;
  std::optional<Value> read;
  if constexpr (std::is_same_v<Value, std::string>) read = value->stringValue();
  else if constexpr (std::is_same_v<Value, bool>) read = value->boolValue();
  else read = value->doubleValue();
  if (!read) throw JSONDecodeError(std::string(key) + ": wrong type");
  return read;
}

std::optional<CrashStateMap> readCrashStateMap(const std::filesystem::path& file) {
  const std::optional<std::string> bytes = detail::readStateFile(file);
  if (!bytes) return std::nullopt;
  try {
    const JSONValue json = JSONValue::parse(*bytes);
    const JSONValue::Object* apps = json.objectValue();
    if (!apps) return std::nullopt;
    CrashStateMap map;
    for (const auto& [appId, value] : *apps) {
      if (!value.objectValue()) return std::nullopt;
      CrashStateEntry entry;
      entry.firebaseProjectId = linkFileMember<std::string>(value, "firebase_project_id");
      entry.androidBundleId = linkFileMember<std::string>(value, "android_bundle_id");
      entry.iosBundleId = linkFileMember<std::string>(value, "ios_bundle_id");
      entry.hasAndroidDataset = linkFileMember<bool>(value, "has_android_dataset");
      entry.hasIosDataset = linkFileMember<bool>(value, "has_ios_dataset");
      entry.provisionedAt = linkFileMember<double>(value, "provisioned_at");
      map.emplace(appId, std::move(entry));
    }
    return map;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

JSONValue crashStateEntryJSON(const CrashStateEntry& entry) {
  JSONValue json = JSONValue::object();
  if (entry.firebaseProjectId) json.set("firebase_project_id", *entry.firebaseProjectId);
  if (entry.androidBundleId) json.set("android_bundle_id", *entry.androidBundleId);
  if (entry.iosBundleId) json.set("ios_bundle_id", *entry.iosBundleId);
  if (entry.hasAndroidDataset) json.set("has_android_dataset", *entry.hasAndroidDataset);
  if (entry.hasIosDataset) json.set("has_ios_dataset", *entry.hasIosDataset);
  if (entry.provisionedAt) json.set("provisioned_at", *entry.provisionedAt);
  return json;
}

}  // namespace

std::mutex& provisioningStateLock() {
  static auto* lock = new std::mutex;  // lives as long as the process
  return *lock;
}

std::optional<CrashStateEntry> CrashStateStore::read(const std::filesystem::path& folder, const std::string& appId) {
  auto map = readCrashStateMap(folder / fileName);
  if (!map) return std::nullopt;
  auto found = map->find(appId);
  if (found == map->end()) return std::nullopt;
  return found->second;
}

void CrashStateStore::write(const std::filesystem::path& folder, const std::string& appId, const CrashStateEntry& entry,
                            const std::function<double()>& clock) {
  std::lock_guard lock(provisioningStateLock());
  CrashStateMap map = readCrashStateMap(folder / fileName).value_or(CrashStateMap{});
  CrashStateEntry stamped = entry;
  stamped.provisionedAt = clock();
  map[appId] = stamped;
  JSONValue json = JSONValue::object();
  for (const auto& [id, value] : map) json.set(id, crashStateEntryJSON(value));
  std::filesystem::create_directories(folder);
  AtomicFile::write(AtomicFile::encodeJSON(json), folder / fileName);
}

}  // namespace tw
