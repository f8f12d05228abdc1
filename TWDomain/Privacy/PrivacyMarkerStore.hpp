#pragma once
// The hand-over files of a generated privacy policy in the project's state folder: the Markdown
// first, then a one-line JSON marker that says it is complete.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace tw {

struct PrivacyMarker {
  std::optional<std::string> writtenAt;
  std::optional<std::string> locale;
  std::optional<std::string> language;
  std::optional<std::string> skill;
  std::optional<std::string> appName;
  std::int64_t bytes = 0;
  std::string markdown;
  bool operator==(const PrivacyMarker&) const = default;
};

namespace PrivacyMarkerStore {

inline constexpr const char* deterministicSkill = "tovrik-deterministic";
inline constexpr std::size_t maxMarkdownBytes = 200000;

// Throws the folder or file error unchanged.
void write(const std::filesystem::path& projectFolder, const std::string& markdown, const std::string& locale,
           const std::string& language, const std::string& appName, const std::string& skill,
           std::chrono::system_clock::time_point time);
std::optional<PrivacyMarker> read(const std::filesystem::path& projectFolder);
void clear(const std::filesystem::path& projectFolder);

}  // namespace PrivacyMarkerStore

}  // namespace tw
