#include "Tidewell/Container/StoreTargetsStore.hpp"

#include <algorithm>
#include <stdexcept>

#include "TWCore/Localization.hpp"

namespace tw {

std::string_view toString(StoreTargets targets) {
  switch (targets) {
    case StoreTargets::both:
      return "both";
    case StoreTargets::androidOnly:
      return "android";
    case StoreTargets::iosOnly:
      return "ios";
  }
  return "both";
}

std::optional<StoreTargets> storeTargetsFromString(std::string_view text) {
  if (text == "both") return StoreTargets::both;
  if (text == "android") return StoreTargets::androidOnly;
  if (text == "ios") return StoreTargets::iosOnly;
  return std::nullopt;
}

std::string storeTargetsLabel(StoreTargets targets) {
  switch (targets) {
    case StoreTargets::both:
      return TW_L("Android + iOS", "Store targets: the app ships to both stores");
    case StoreTargets::androidOnly:
      return TW_L("Android only", "Store targets: ships to Google Play only");
    case StoreTargets::iosOnly:
      return TW_L("iOS only", "Store targets: ships to the App Store only");
  }
  return {};
}

bool storeTargetsAllow(StoreTargets targets, std::string_view platform) {
  switch (targets) {
    case StoreTargets::both:
      return platform == "android" || platform == "ios";
    case StoreTargets::androidOnly:
      return platform == "android";
    case StoreTargets::iosOnly:
      return platform == "ios";
  }
  return false;
}

std::vector<std::string> storeTargetsAllowedPlatforms(StoreTargets targets, const std::vector<std::string>& platforms) {
  std::vector<std::string> allowed;
  for (const auto& platform : platforms)
    if (storeTargetsAllow(targets, platform)) allowed.push_back(platform);
  return allowed;
}

JSONValue StoreTargetsFile::toJSON() const {
  JSONValue::Array entries;
  for (const auto& entry : apps)
    entries.push_back(JSONValue::object({{"app_id", entry.appId}, {"targets", std::string(toString(entry.targets))}}));
  return JSONValue::object({{"schema_version", schemaVersion}, {"apps", JSONValue(std::move(entries))}});
}

StoreTargetsFile StoreTargetsFile::fromJSON(const JSONValue& json) {
  auto fail = [](const char* what) { throw std::runtime_error(std::string("store-targets.json: ") + what); };
  if (json.objectValue() == nullptr) fail("not an object");
  StoreTargetsFile file;
  const JSONValue* version = json["schema_version"];
  if (version == nullptr || !version->intValue()) fail("schema_version");
  file.schemaVersion = *version->intValue();
  const JSONValue* apps = json["apps"];
  if (apps == nullptr || apps->arrayValue() == nullptr) fail("apps");
  for (const auto& item : *apps->arrayValue()) {
    const JSONValue* appId = item["app_id"];
    const JSONValue* targets = item["targets"];
    if (appId == nullptr || !appId->stringValue()) fail("app_id");
    if (targets == nullptr || !targets->stringValue()) fail("targets");
    auto value = storeTargetsFromString(*targets->stringValue());
    if (!value) fail("targets");
    file.apps.push_back({*appId->stringValue(), *value});
  }
  return file;
}

StoreTargetsStore StoreTargetsStore::live(const TWPaths& paths) { return StoreTargetsStore(paths.stateFile(fileName)); }

StoreTargetsStore::StoreTargetsStore(std::filesystem::path url)
    : store_(std::make_shared<StateStore<StoreTargetsFile>>(std::move(url))) {}

std::map<std::string, StoreTargets> StoreTargetsStore::mapOf(const StoreTargetsFile& file) {
  std::map<std::string, StoreTargets> map;
  for (const auto& entry : file.apps) map[entry.appId] = entry.targets;
  return map;
}

std::map<std::string, StoreTargets> StoreTargetsStore::loadAll() const {
  auto file = store_->load();
  return file ? mapOf(*file) : std::map<std::string, StoreTargets>{};
}

std::map<std::string, StoreTargets> StoreTargetsStore::set(StoreTargets targets, const std::string& appId) const {
  StoreTargetsFile updated = store_->update(StoreTargetsFile{}, [&](StoreTargetsFile& file) {
    file.schemaVersion = StoreTargetsFile::currentSchemaVersion;
    std::erase_if(file.apps, [&](const StoreTargetsFile::Entry& entry) { return entry.appId == appId; });
    if (targets != StoreTargets::both) {
      file.apps.push_back({appId, targets});
      std::stable_sort(file.apps.begin(), file.apps.end(),
                       [](const auto& a, const auto& b) { return a.appId < b.appId; });
    }
  });
  return mapOf(updated);
}

}  // namespace tw
