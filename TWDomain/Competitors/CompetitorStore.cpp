#include "TWDomain/Competitors/CompetitorStore.hpp"

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWCore/TWPaths.hpp"
#include "TWDomain/ProjectJSONFile.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// The parsed file when it is a version-1 list; none when it is missing or holds anything else.
// A file that cannot be read throws ProjectJSONFile::Unreadable.
std::optional<JSONValue> versionOneList(const fs::path& file) {
  const std::optional<std::string> bytes = ProjectJSONFile::read(file, false);
  if (!bytes) return std::nullopt;
  JSONValue json;
  try {
    json = JSONValue::parse(*bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const JSONValue* version = json.objectValue() ? json["schema_version"] : nullptr;
  if (!version || version->intValue() != std::optional<std::int64_t>(1)) return std::nullopt;
  return json;
}

std::optional<std::string> listText(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  return value && value->stringPointer() ? std::optional<std::string>(*value->stringPointer()) : std::nullopt;
}

bool competitorFileExists(const fs::path& file) {
  std::error_code error;
  return fs::exists(fs::symlink_status(file, error));
}

}  // namespace

CompetitorStore::UnreadableFile::UnreadableFile(const std::string& path)
    : std::runtime_error(path + localized(" exists but can't be read — fix or move it away first, so your competitor "
                                          "list isn't overwritten.")),
      path(path) {}

fs::path CompetitorStore::fileURL(const fs::path& project) {
  const fs::path root = project / std::string(TWPaths::projectStateFolderName);
  return PathContainment::resolve(root, root / "competitors.json", "path escapes allowed root");
}

CompetitorConfig CompetitorStore::read(const fs::path& project) {
  CompetitorConfig config;
  fs::path file;
  try {
    file = fileURL(project);
  } catch (const std::exception&) {
    return config;
  }
  const std::optional<JSONValue> json = versionOneList(file);
  if (!json) return config;
  if (const JSONValue* items = (*json)["competitors"]; items && items->arrayValue()) {
    for (const auto& element : *items->arrayValue()) {
      try {
        config.competitors.push_back(CompetitorItem::fromJSON(element));
      } catch (const std::exception&) {
        // A bad entry is dropped; the others stay.
      }
    }
  }
  config.country = listText(*json, "country");
  config.lang = listText(*json, "lang");
  config.category = listText(*json, "category");
  return config;
}

CompetitorConfig CompetitorStore::readStrict(const fs::path& project) {
  const fs::path file = fileURL(project);
  if (!competitorFileExists(file)) return read(project);
  if (!versionOneList(file)) throw UnreadableFile(file.string());
  return read(project);
}

void CompetitorStore::write(const fs::path& project, const CompetitorConfig& config) {
  JSONValue::Array items;
  for (const auto& item : config.competitors) items.push_back(item.toJSON());
  JSONValue document = JSONValue::object({{"schema_version", 1}, {"competitors", JSONValue(std::move(items))}});
  if (config.country && !config.country->empty()) document.set("country", *config.country);
  if (config.lang && !config.lang->empty()) document.set("lang", *config.lang);
  if (config.category && !config.category->empty()) document.set("category", *config.category);
  const fs::path file = fileURL(project);
  fs::create_directories(file.parent_path());
  AtomicFile::write(document.encoded(true), file);
}

}  // namespace tw
