#include <charconv>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Firebase/FirebaseWirer.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace {

struct VersionPatterns {
  Regex googleServicesCall{R"re((id\(\s*["']com\.google\.gms\.google-services["']\s*\)\s*version\s*\(?\s*["'])(\d+(?:\.\d+){1,2})(["']\s*\)?))re"};
  Regex crashlyticsCall{R"re(id\(\s*["']com\.google\.firebase\.crashlytics["']\s*\)\s*version\s*\(?\s*["'](\d+(?:\.\d+){1,2})["'])re"};
  Regex googleServicesGroovy{R"re((id\s+["']com\.google\.gms\.google-services["']\s+version\s+["'])(\d+(?:\.\d+){1,2})(["']))re"};
  Regex crashlyticsGroovy{R"re(id\s+["']com\.google\.firebase\.crashlytics["']\s+version\s+["'](\d+(?:\.\d+){1,2})["'])re"};
  Regex googleServicesClasspath{R"re((classpath\s+["']com\.google\.gms:google-services:)(\d+(?:\.\d+){1,2})(["']))re"};
  Regex crashlyticsClasspath{R"re(classpath\s+["']com\.google\.firebase:firebase-crashlytics-gradle:(\d+(?:\.\d+){1,2})["'])re"};
};

const VersionPatterns& versionPatterns() {
  static const VersionPatterns patterns;  // built once, thread-safe
  return patterns;
}

// google-services below 4.4.1?
bool needsNewerGoogleServices(const FirebaseWirer::VersionTriple& version) {
  if (version.major != 4) return version.major < 4;
  if (version.minor != 4) return version.minor < 4;
  return version.patch <= 0;
}

}  // namespace

WireReport WireReport::skipped(std::string code, std::string summary) {
  WireReport report;
  report.skippedReason = std::move(code);
  report.summary = std::move(summary);
  return report;
}

namespace FirebaseWirer {

std::optional<std::string> readWiredFile(const std::filesystem::path& file) {
  auto bytes = ProjectText::readBytes(file);
  if (!bytes || !Regex::isValidUTF8(*bytes)) return std::nullopt;
  return bytes;
}

void writeWiredFile(const std::filesystem::path& file, std::string_view text) { AtomicFile::writeString(text, file); }

std::optional<std::size_t> matchingBraceIndex(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t index = open; index < text.size(); ++index) {
    if (text[index] == '{') {
      ++depth;
    } else if (text[index] == '}') {
      if (depth == 1) return index;
      --depth;
    }
  }
  return std::nullopt;
}

VersionTriple parseVersionTriple(std::string_view version) {
  std::vector<std::int64_t> parts;
  std::size_t start = 0;
  while (start <= version.size()) {
    const std::size_t dot = version.find('.', start);
    const std::string_view part = version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!part.empty()) {
      std::int64_t value = 0;
      const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
      parts.push_back(error == std::errc() && end == part.data() + part.size() ? value : 0);
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  parts.resize(std::max<std::size_t>(parts.size(), 3), 0);
  return {parts[0], parts[1], parts[2]};
}

std::optional<GoogleServicesBump> bumpGoogleServices(std::string_view text, const Regex& googleServices,
                                                     const Regex& crashlytics, std::size_t versionGroup) {
  const auto services = googleServices.search(text);
  const auto crash = crashlytics.search(text);
  if (!services || !crash) return std::nullopt;
  const auto crashVersion = crash->group(text, 1);
  const auto servicesRange = services->groups.at(versionGroup);
  if (!crashVersion || !servicesRange) return std::nullopt;
  const std::string before(text.substr(servicesRange->first, servicesRange->second - servicesRange->first));
  if (parseVersionTriple(*crashVersion).major < 3 || !needsNewerGoogleServices(parseVersionTriple(before)))
    return std::nullopt;
  std::string changed(text.substr(0, servicesRange->first));
  changed += healedGoogleServicesVersion;
  changed += text.substr(servicesRange->second);
  return GoogleServicesBump{std::move(changed), before, healedGoogleServicesVersion};
}

WireReport healGoogleServicesVersion(const std::filesystem::path& projectRoot) {
  const std::filesystem::path android = projectRoot / "android";
  std::error_code error;
  if (!std::filesystem::is_directory(android, error)) return WireReport::skipped("no-android-dir", "skipped — no android/ directory");
  const VersionPatterns& patterns = versionPatterns();
  const struct {
    const char* file;
    const Regex& googleServices;
    const Regex& crashlytics;
  } candidates[] = {
      {"settings.gradle.kts", patterns.googleServicesCall, patterns.crashlyticsCall},
      {"settings.gradle", patterns.googleServicesCall, patterns.crashlyticsCall},
      {"settings.gradle", patterns.googleServicesGroovy, patterns.crashlyticsGroovy},
      {"build.gradle", patterns.googleServicesClasspath, patterns.crashlyticsClasspath},
  };
  for (const auto& candidate : candidates) {
    const auto text = readWiredFile(android / candidate.file);
    if (!text) continue;
    const auto bump = bumpGoogleServices(*text, candidate.googleServices, candidate.crashlytics, 2);
    if (!bump) continue;
    writeWiredFile(android / candidate.file, bump->text);
    WireReport report;
    report.changed = true;
    report.summary = "google-services " + bump->before + " → " + bump->after + " (required by crashlytics gradle plugin v3)";
    report.detail = {{"file", std::string("android/") + candidate.file}, {"before", bump->before}, {"after", bump->after}};
    return report;
  }
  WireReport report;
  report.summary = "google-services / crashlytics versions compatible";
  return report;
}

}  // namespace FirebaseWirer
}  // namespace tw
