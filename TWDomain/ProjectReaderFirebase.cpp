// Where a project keeps its Firebase configuration, one file per flavor included.
#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "TWDomain/Analytics/CrashlyticsProvisioning.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// `file` in `plain`, then in each sub-folder of `flavors`, those in name order.
std::vector<fs::path> configPerFlavor(const fs::path& plain, const fs::path& flavorFolders, const std::string& file) {
  std::vector<fs::path> found;
  if (ProjectText::isRegularFile(plain / file)) found.push_back(plain / file);
  std::vector<fs::path> flavors;
  std::error_code ec;
  for (fs::directory_iterator it(flavorFolders, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code statusError;
    if (it->is_directory(statusError) && ProjectText::isRegularFile(it->path() / file))
      flavors.push_back(it->path() / file);
  }
  std::sort(flavors.begin(), flavors.end());
  found.insert(found.end(), flavors.begin(), flavors.end());
  return found;
}

std::optional<std::string> googleServicesProjectId(const fs::path& file) {
  auto bytes = ProjectText::readBytes(file);
  if (!bytes) return std::nullopt;
  try {
    const JSONValue json = JSONValue::parse(*bytes);
    const JSONValue* info = json.objectValue() ? json["project_info"] : nullptr;
    const JSONValue* id = info && info->objectValue() ? (*info)["project_id"] : nullptr;
    return id ? id->stringValue() : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}


std::optional<std::string> firebasercDefault(const fs::path& project) {
  auto bytes = ProjectText::readBytes(project / ".firebaserc");
  if (!bytes) return std::nullopt;
  try {
    JSONValue json = JSONValue::parse(*bytes);
    const JSONValue* projects = json["projects"];
    const JSONValue* fallback = projects ? (*projects)["default"] : nullptr;
    auto text = fallback ? fallback->stringValue() : std::nullopt;
    if (!text) return std::nullopt;
    std::string trimmed = DomainText::trimWhitespaceAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::vector<ProjectReader::Path> ProjectReader::androidFirebaseConfigs(const Path& project) {
  return configPerFlavor(project / "android/app", project / "android/app/src", "google-services.json");
}

std::vector<ProjectReader::Path> ProjectReader::iosFirebaseConfigs(const Path& project) {
  return configPerFlavor(project / "ios/Runner", project / "ios/Runner", "GoogleService-Info.plist");
}

std::optional<std::string> ProjectReader::firebaseProjectId(const Path& project) {
  if (auto id = firebasercDefault(project)) return id;
  for (const Path& file : androidFirebaseConfigs(project))
    if (auto id = googleServicesProjectId(file); id && isPlausibleProjectID(*id)) return id;
  for (const Path& file : iosFirebaseConfigs(project))
    if (auto id = googleServiceInfoProjectId(file); id && isPlausibleProjectID(*id)) return id;
  return std::nullopt;
}

std::optional<std::string> ProjectReader::googleServiceInfoProjectId(const Path& file) {
  auto bytes = ProjectText::readBytes(file);
  if (!bytes || bytes->empty()) return std::nullopt;
  plist_t raw = nullptr;
  plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &raw);
  std::unique_ptr<void, decltype(&plist_free)> root(raw, &plist_free);
  if (!raw || plist_get_node_type(raw) != PLIST_DICT) return std::nullopt;
  plist_t node = plist_dict_get_item(raw, "PROJECT_ID");
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_get_string_val(node, &value);
  std::optional<std::string> text;
  if (value) text = value;
  std::free(value);
  return text;
}

}  // namespace tw
