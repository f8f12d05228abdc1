#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw {

class Regex;

// What one wiring operation did to a project's files.
struct WireReport {
  // A text, a flag or a list of texts.
  using Detail = std::variant<std::string, bool, std::vector<std::string>>;

  bool changed = false;
  std::string summary;
  std::optional<std::string> skippedReason;  // lower-case hyphenated code
  std::map<std::string, Detail> detail;
  bool operator==(const WireReport&) const = default;

  static WireReport skipped(std::string code, std::string summary);
};

// Edits a Flutter app's own files so that it builds and starts with Firebase. No Gradle, YAML or
// Dart parser: patterns, substring tests and brace counting decide. Files are read whole as UTF-8
// (missing or invalid counts as missing) and rewritten atomically, keeping their permission bits.
// Only a failed write throws.
namespace FirebaseWirer {

inline constexpr const char* healedGoogleServicesVersion = "4.4.2";

struct VersionTriple {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::int64_t patch = 0;
};

// The position of the brace that closes the one at `open`; braces in strings and comments count.
std::optional<std::size_t> matchingBraceIndex(std::string_view text, std::size_t open);
VersionTriple parseVersionTriple(std::string_view version);

struct GoogleServicesBump {
  std::string text;
  std::string before;
  std::string after;
};
std::optional<GoogleServicesBump> bumpGoogleServices(std::string_view text, const Regex& googleServices,
                                                     const Regex& crashlytics, std::size_t versionGroup);
// Raises google-services to 4.4.2 where a Crashlytics plugin of major 3 or later needs it.
WireReport healGoogleServicesVersion(const std::filesystem::path& projectRoot);

// The range [start, end) of pubspec.yaml's dependencies block.
std::optional<std::pair<std::size_t, std::size_t>> dependenciesBlockRange(std::string_view pubspec);
std::optional<std::pair<std::int64_t, std::int64_t>> parseMajorMinor(std::string_view version);

WireReport wirePubspec(const std::filesystem::path& projectRoot, bool includeCrashlytics);
WireReport wireAndroidMinSdk(const std::filesystem::path& projectRoot, std::int64_t floor);
WireReport wireIosPodfile(const std::filesystem::path& projectRoot, const std::string& floor);
WireReport wireMainDart(const std::filesystem::path& projectRoot);

// Adds the Google Services and Crashlytics Gradle plugins for the android folder's layout, then
// heals the google-services version.
WireReport wireAndroidGradle(const std::filesystem::path& projectRoot);
// "modern-kts", "modern-groovy", "legacy-kts", "legacy-groovy" or "unknown".
std::string detectGradleStyle(const std::filesystem::path& android);
WireReport wireModernKts(const std::filesystem::path& android);
WireReport wireKtsSettingsGroovyApp(const std::filesystem::path& appFile, const std::string& appText,
                                    const std::filesystem::path& settingsFile, const std::string& settingsText);
WireReport wireModernGroovy(const std::filesystem::path& android);
WireReport wireLegacyGroovy(const std::filesystem::path& android);
// The block (ending with its closing brace) with the lines inserted before that brace.
std::string appendBeforeClosingBrace(std::string_view block, const std::vector<std::string>& lines);

// Makes the Android release build run without R8 minification and resource shrinking unless the
// project turned them on itself ("explicit-minify-enabled").
WireReport healReleaseMinify(const std::filesystem::path& projectRoot);
// The indentation for lines inserted into the block between the two braces.
std::string innerIndent(std::string_view text, std::size_t open, std::size_t close);

// Shared file access of the wirers: none for a missing or non-UTF-8 file.
std::optional<std::string> readWiredFile(const std::filesystem::path& file);
void writeWiredFile(const std::filesystem::path& file, std::string_view text);

}  // namespace FirebaseWirer
}  // namespace tw
