#include "TWDomain/Analytics/CrashStateStore.hpp"

#include <mutex>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Analytics/AppLinkFile.hpp"
#include "TWDomain/Analytics/LinkFileMember.hpp"

namespace tw {

namespace {

CrashStateEntry decodeCrashStateEntry(const JSONValue& value) {
  CrashStateEntry entry;
  entry.firebaseProjectId = LinkFile::member<std::string>(value, "firebase_project_id");
  entry.androidBundleId = LinkFile::member<std::string>(value, "android_bundle_id");
  entry.iosBundleId = LinkFile::member<std::string>(value, "ios_bundle_id");
  entry.hasAndroidDataset = LinkFile::member<bool>(value, "has_android_dataset");
  entry.hasIosDataset = LinkFile::member<bool>(value, "has_ios_dataset");
  entry.provisionedAt = LinkFile::member<double>(value, "provisioned_at");
  return entry;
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

constexpr LinkFile::AppEntryCodec<CrashStateEntry> crashStateCodec{decodeCrashStateEntry, crashStateEntryJSON};

}  // namespace

std::mutex& provisioningStateLock() {
  static auto* lock = new std::mutex;  // lives as long as the process
  return *lock;
}

std::optional<CrashStateEntry> CrashStateStore::read(const std::filesystem::path& folder, const std::string& appId) {
  return LinkFile::readAppEntry(folder / fileName, appId, crashStateCodec);
}

void CrashStateStore::write(const std::filesystem::path& folder, const std::string& appId, const CrashStateEntry& entry,
                            const std::function<double()>& clock) {
  LinkFile::writeAppEntry(folder, fileName, appId, entry, clock, crashStateCodec, provisioningStateLock());
}

}  // namespace tw
