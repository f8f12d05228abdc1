#include "TWDomain/Privacy/PrivacyMarkerStore.hpp"

#include <ctime>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWPaths.hpp"
#include "TWDomain/Questionnaires/OrderedJSON.hpp"

namespace tw::PrivacyMarkerStore {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMarkerReadLimit = 1024 * 1024;

fs::path stateFolder(const fs::path& projectFolder) { return projectFolder / std::string(TWPaths::projectStateFolderName); }

std::string utcStamp(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

// Markers come from agents as well: any JSON type is read as leniently as it can be.
std::optional<std::string> lenientString(const JSONValue* value) {
  if (!value || value->isNull()) return std::nullopt;
  if (const std::string* text = value->stringPointer()) return text->empty() ? std::nullopt : std::optional(*text);
  if (const std::optional<bool> flag = value->boolValue()) return *flag ? std::optional<std::string>("true") : std::nullopt;
  if (const std::optional<std::int64_t> number = value->intValue())
    return *number == 0 ? std::nullopt : std::optional(std::to_string(*number));
  if (const std::optional<double> number = value->doubleValue()) {
    if (*number == 0) return std::nullopt;
  }
  std::string text = value->encoded();
  return text.empty() ? std::nullopt : std::optional(text);
}

}  // namespace

void write(const fs::path& projectFolder, const std::string& markdown, const std::string& locale,
           const std::string& language, const std::string& appName, const std::string& skill,
           std::chrono::system_clock::time_point time) {
  const fs::path folder = stateFolder(projectFolder);
  fs::create_directories(folder);
  AtomicFile::writeString(markdown, folder / "privacy-policy.md");
  const std::string marker = "{\"writtenAt\": " + OrderedJSON::quoted(utcStamp(time)) +
                             ", \"locale\": " + OrderedJSON::quoted(locale) +
                             ", \"language\": " + OrderedJSON::quoted(language) +
                             ", \"skill\": " + OrderedJSON::quoted(skill) +
                             ", \"appName\": " + OrderedJSON::quoted(appName) +
                             ", \"bytes\": " + std::to_string(markdown.size()) + "}";
  AtomicFile::writeString(marker, folder / "privacy-policy.done");
}

std::optional<PrivacyMarker> read(const fs::path& projectFolder) {
  const fs::path folder = stateFolder(projectFolder);
  std::error_code error;
  if (!fs::exists(folder / "privacy-policy.done", error) || !fs::exists(folder / "privacy-policy.md", error))
    return std::nullopt;
  JSONValue marker;
  std::string markdown;
  try {
    marker = JSONValue::parse(BoundedFileRead::read(folder / "privacy-policy.done", kMarkerReadLimit));
    // A policy over the limit fails the read and counts as no policy.
    markdown = BoundedFileRead::read(folder / "privacy-policy.md", maxMarkdownBytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!marker.objectValue() || !Regex::isValidUTF8(markdown)) return std::nullopt;
  PrivacyMarker result;
  const JSONValue* bytes = marker["bytes"];
  const std::optional<std::int64_t> declared = bytes ? bytes->intValue() : std::nullopt;
  result.bytes = declared && *declared >= 1 ? *declared : static_cast<std::int64_t>(markdown.size());
  result.writtenAt = lenientString(marker["writtenAt"]);
  result.locale = lenientString(marker["locale"]);
  result.language = lenientString(marker["language"]);
  result.skill = lenientString(marker["skill"]);
  result.appName = lenientString(marker["appName"]);
  result.markdown = std::move(markdown);
  return result;
}

void clear(const fs::path& projectFolder) {
  const fs::path folder = stateFolder(projectFolder);
  std::error_code ignored;
  for (const char* name : {"privacy-policy.done", "privacy-policy.md", "privacy-policy.done.tmp"})
    fs::remove(folder / name, ignored);
}

}  // namespace tw::PrivacyMarkerStore
