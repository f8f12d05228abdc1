#include "TWDomain/Analytics/DauStateStore.hpp"

#include <map>
#include <mutex>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/StateStore.hpp"
#include "TWDomain/Analytics/CrashStateStore.hpp"
#include "TWDomain/Analytics/LinkFileMember.hpp"

namespace tw {

namespace {

using DauStateMap = std::map<std::string, DauStateEntry>;

std::optional<DauStateMap> readDauStateMap(const std::filesystem::path& file) {
  const std::optional<std::string> bytes = detail::readStateFile(file);
  if (!bytes) return std::nullopt;
  try {
    const JSONValue json = JSONValue::parse(*bytes);
    const JSONValue::Object* apps = json.objectValue();
    if (!apps) return std::nullopt;
    DauStateMap map;
    for (const auto& [appId, value] : *apps) {
      if (!value.objectValue()) return std::nullopt;
      DauStateEntry entry;
      entry.firebaseProjectId = LinkFile::member<std::string>(value, "firebase_project_id");
      entry.ga4PropertyId = LinkFile::member<std::string>(value, "ga4_property_id");
      entry.provisionedAt = LinkFile::member<double>(value, "provisioned_at");
      map.emplace(appId, std::move(entry));
    }
    return map;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

JSONValue dauStateEntryJSON(const DauStateEntry& entry) {
  JSONValue json = JSONValue::object();
  LinkFile::setMember(json, "firebase_project_id", entry.firebaseProjectId);
  LinkFile::setMember(json, "ga4_property_id", entry.ga4PropertyId);
  LinkFile::setMember(json, "provisioned_at", entry.provisionedAt);
  return json;
}

}  // namespace

std::optional<DauStateEntry> DauStateStore::read(const std::filesystem::path& folder, const std::string& appId) {
  auto map = readDauStateMap(folder / fileName);
  if (!map) return std::nullopt;
  auto found = map->find(appId);
  if (found == map->end()) return std::nullopt;
  return found->second;
}

void DauStateStore::write(const std::filesystem::path& folder, const std::string& appId, const DauStateEntry& entry,
                          const std::function<double()>& clock) {
  std::lock_guard lock(provisioningStateLock());
  DauStateMap map = readDauStateMap(folder / fileName).value_or(DauStateMap{});
  DauStateEntry stamped = entry;
  stamped.provisionedAt = clock();
  map[appId] = stamped;
  JSONValue json = JSONValue::object();
  for (const auto& [id, value] : map) json.set(id, dauStateEntryJSON(value));
  std::filesystem::create_directories(folder);
  AtomicFile::write(AtomicFile::encodeJSON(json), folder / fileName);
}

}  // namespace tw
