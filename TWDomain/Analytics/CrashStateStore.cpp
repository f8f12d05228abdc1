#include "TWDomain/Analytics/CrashStateStore.hpp"

#include <map>
#include <stdexcept>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/StateStore.hpp"
#include "TWDomain/Analytics/LinkFileMember.hpp"

namespace tw {

namespace {

using CrashStateMap = std::map<std::string, CrashStateEntry>;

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
      entry.firebaseProjectId = LinkFile::member<std::string>(value, "firebase_project_id");
      entry.androidBundleId = LinkFile::member<std::string>(value, "android_bundle_id");
      entry.iosBundleId = LinkFile::member<std::string>(value, "ios_bundle_id");
      entry.hasAndroidDataset = LinkFile::member<bool>(value, "has_android_dataset");
      entry.hasIosDataset = LinkFile::member<bool>(value, "has_ios_dataset");
      entry.provisionedAt = LinkFile::member<double>(value, "provisioned_at");
      map.emplace(appId, std::move(entry));
    }
    return map;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

JSONValue crashStateEntryJSON(const CrashStateEntry& entry) {
  JSONValue json = JSONValue::object();
  LinkFile::setMember(json, "firebase_project_id", entry.firebaseProjectId);
  LinkFile::setMember(json, "android_bundle_id", entry.androidBundleId);
  LinkFile::setMember(json, "ios_bundle_id", entry.iosBundleId);
  LinkFile::setMember(json, "has_android_dataset", entry.hasAndroidDataset);
  LinkFile::setMember(json, "has_ios_dataset", entry.hasIosDataset);
  LinkFile::setMember(json, "provisioned_at", entry.provisionedAt);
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
