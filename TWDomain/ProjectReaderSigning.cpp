// Signing readiness of a project's two platforms, from its files alone.
#include "TWDomain/DomainText.hpp"
#include "TWDomain/IosSetupReadiness.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWDomain/XcodeBuildSettings.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// Lines split at every line break: LF, CR, VT, FF, NEL, LS, PS.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    std::size_t breakLength = 0;
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      breakLength = 1;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
      breakLength = 2;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      breakLength = 3;
    }
    if (breakLength) {
      lines.push_back(text.substr(start, i - start));
      i += breakLength;
      start = i;
    } else {
      ++i;
    }
  }
  lines.push_back(text.substr(start));
  return lines;
}

bool releaseSigningWired(const fs::path& project) {
  for (const char* file : {"android/app/build.gradle.kts", "android/app/build.gradle"}) {
    auto text = ProjectText::readText(project / file);
    if (text && ProjectReader::firstMatch(ProjectReader::releaseSigningPattern(), *text)) return true;
  }
  return false;
}

std::string withoutQuotes(std::string text) {
  std::size_t start = text.find_first_not_of('"');
  if (start == std::string::npos) return {};
  std::size_t end = text.find_last_not_of('"');
  return text.substr(start, end - start + 1);
}

}  // namespace

SigningStatus ProjectReader::androidSigningStatus(const Path& project) {
  SigningStatus status;
  status.platform = Platform::android;
  const fs::path keyProperties = project / "android/key.properties";
  bool present = ProjectText::exists(keyProperties);
  status.keyPropertiesPresent = present;
  status.releaseSigningWired = releaseSigningWired(project);
  if (!present) return status;

  std::string text = ProjectText::readText(keyProperties).value_or("");
  for (std::string_view raw : splitLines(text)) {
    std::string line = DomainText::trimWhitespaceAndNewlines(raw);
    if (DomainText::startsWith(line, "keyAlias=")) {
      status.alias = DomainText::trimWhitespace(std::string_view(line).substr(9));
    } else if (DomainText::startsWith(line, "storeFile=")) {
      std::string storePath = DomainText::trimWhitespace(std::string_view(line).substr(10));
      if (DomainText::startsWith(storePath, "/")) {
        status.storeFileResolvable = ProjectText::exists(fs::path(storePath).lexically_normal());
      } else {
        status.storeFileResolvable = ProjectText::exists((project / "android/app" / storePath).lexically_normal()) ||
                                     ProjectText::exists((project / "android" / storePath).lexically_normal());
      }
    }
  }
  return status;
}

std::optional<SigningStatus> ProjectReader::iosSigningStatus(const Path& project, bool keyConfigured,
                                                             bool useXcconfigTeam) {
  if (!ProjectText::isDirectory(project / "ios")) return std::nullopt;
  SigningStatus status;
  status.platform = Platform::ios;
  status.ascApiKeyConfigured = keyConfigured;
  if (!ProjectText::readText(project / "ios/Runner.xcodeproj/project.pbxproj")) return status;

  // Each value from the first Runner configuration that sets it, conditional settings included.
  const auto configurations = XcodeBuildSettings::runnerConfigurations(project);
  auto projectValue = [&](std::string_view name, const Regex& accepted) -> std::optional<std::string> {
    for (const auto& configuration : configurations) {
      auto value = XcodeBuildSettings::projectFileSetting(project, configuration, name);
      if (value.state == XcodeBuildSettings::Value::State::absent) continue;
      if (auto captured = firstCapture(accepted, std::string(name) + " = " + value.text)) return captured;
    }
    return std::nullopt;
  };
  if (auto id = XcodeBuildSettings::runnerBundleId(project); id.isResolved()) status.bundleId = withoutQuotes(id.text);
  if (auto team = projectValue("DEVELOPMENT_TEAM", developmentTeamPattern())) {
    status.teamId = DomainText::trimWhitespace(*team);
  } else if (useXcconfigTeam) {
    status.teamId = IosSetupReadiness::xcconfigTeam(project);
    if (!status.teamId)
      if (auto team = XcodeBuildSettings::runnerSetting(project, "DEVELOPMENT_TEAM"); team.isResolved())
        status.teamId = firstCapture(developmentTeamPattern(), "DEVELOPMENT_TEAM = " + team.text);
  }
  if (auto style = projectValue("CODE_SIGN_STYLE", codeSignStylePattern())) status.codeSignStyle = codeSignStyleFromString(*style);
  if (auto profile = projectValue("PROVISIONING_PROFILE_SPECIFIER", provisioningProfilePattern())) {
    std::string trimmed = DomainText::trimWhitespace(*profile);
    if (!trimmed.empty()) status.provisioningProfile = trimmed;
  }
  return status;
}

}  // namespace tw
