#include "TWDomain/Analytics/DauStateStore.hpp"

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Analytics/AppLinkFile.hpp"
#include "TWDomain/Analytics/CrashStateStore.hpp"
#include "TWDomain/Analytics/LinkFileMember.hpp"

namespace tw {

namespace {

DauStateEntry decodeDauStateEntry(const JSONValue& value) {
  DauStateEntry entry;
  entry.firebaseProjectId = LinkFile::member<std::string>(value, "firebase_project_id");
  entry.ga4PropertyId = LinkFile::member<std::string>(value, "ga4_property_id");
  entry.provisionedAt = LinkFile::member<double>(value, "provisioned_at");
  return entry;
}

JSONValue dauStateEntryJSON(const DauStateEntry& entry) {
  JSONValue json = JSONValue::object();
  LinkFile::setMember(json, "firebase_project_id", entry.firebaseProjectId);
  LinkFile::setMember(json, "ga4_property_id", entry.ga4PropertyId);
  LinkFile::setMember(json, "provisioned_at", entry.provisionedAt);
  return json;
}

constexpr LinkFile::AppEntryCodec<DauStateEntry> dauStateCodec{decodeDauStateEntry, dauStateEntryJSON};

}  // namespace

std::optional<DauStateEntry> DauStateStore::read(const std::filesystem::path& folder, const std::string& appId) {
  return LinkFile::readAppEntry(folder / fileName, appId, dauStateCodec);
}

void DauStateStore::write(const std::filesystem::path& folder, const std::string& appId, const DauStateEntry& entry,
                          const std::function<double()>& clock) {
  LinkFile::writeAppEntry(folder, fileName, appId, entry, clock, dauStateCodec, provisioningStateLock());
}

}  // namespace tw
