#include "TWDomain/IosSetupReadiness.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "TWCore/Graphemes.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/PathGlob.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWConfig.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"
#include "TWDomain/XcodeBuildSettings.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string missingAppfileKeys() {
  return TW_L("missing app_identifier / apple_id / team_id", "iOS setup: the Appfile lacks one of its keys");
}

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      if (i > start) lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

IosSetupReadiness::Component judgeKey(const std::optional<std::string>& glob) {
  auto path = IosSetupReadiness::resolveKeyPath(glob);
  if (!path) return IosSetupReadiness::Component::missing();
  // A file that is there but is no key wrapper is as unusable to a deploy as no file.
  try {
    (void)P8Keystore::describeKey(*path);
  } catch (const std::exception& error) {
    std::string reason = error.what();
    if (auto clipped = graphemePrefix(reason, 80)) reason = *clipped;
    return IosSetupReadiness::Component::invalid("unreadable (" + reason + ")");
  }
  return IosSetupReadiness::Component::ok();
}

struct Labelled {
  const IosSetupReadiness::Component* component;
  std::string missingText;
  std::string label;
};

}  // namespace

std::optional<std::string> IosSetupReadiness::resolveKeyPath(const std::optional<std::string>& glob) {
  if (!glob || DomainText::trimBlanks(*glob).empty()) return std::nullopt;
  auto matches = PathGlob::matches(TWConfig::expandingTilde(*glob));
  if (matches.empty()) return std::nullopt;
  return matches.front();
}

std::optional<std::string> IosSetupReadiness::parseTeamLine(std::string_view line) {
  line = line.substr(0, line.find('/'));
  std::size_t equals = line.find('=');
  std::vector<std::string> pieces;
  if (equals == std::string_view::npos) {
    if (!line.empty()) pieces.emplace_back(line);
  } else {
    if (equals > 0) pieces.emplace_back(line.substr(0, equals));
    if (equals + 1 < line.size()) pieces.emplace_back(line.substr(equals + 1));
  }
  if (pieces.size() != 2) return std::nullopt;
  std::string key = DomainText::trimBlanks(pieces[0]);
  std::string value = DomainText::trimBlanks(pieces[1]);
  if (key != "DEVELOPMENT_TEAM" || value.size() != 10) return std::nullopt;
  for (char c : value)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
  return value;
}

std::optional<std::string> IosSetupReadiness::xcconfigTeam(const fs::path& projectRoot) {
  auto text = ProjectText::readText(projectRoot / "ios/Flutter/Release.xcconfig");
  if (!text) return std::nullopt;
  for (std::string_view line : nonEmptyLines(*text))
    if (auto team = parseTeamLine(line)) return team;
  return std::nullopt;
}

IosSetupReadiness IosSetupReadiness::evaluate(const fs::path& projectRoot, const std::optional<std::string>& ascKeyGlob) {
  return evaluate(projectRoot, judgeKey(ascKeyGlob));
}

IosSetupReadiness IosSetupReadiness::evaluate(const fs::path& projectRoot, bool keyConfigured) {
  return evaluate(projectRoot, keyConfigured ? Component::ok() : Component::missing());
}

IosSetupReadiness IosSetupReadiness::evaluate(const fs::path& projectRoot, Component ascKey) {
  IosSetupReadiness readiness;
  readiness.ascKey = std::move(ascKey);

  // Xcode project
  std::optional<std::string> xcodeBundle;
  if (auto status = ProjectReader::iosSigningStatus(projectRoot, readiness.ascKey.isOk(), true)) {
    if (status->bundleId) xcodeBundle = DomainText::trimBlanks(*status->bundleId);
    readiness.pbxprojBundle = xcodeBundle && !xcodeBundle->empty() ? Component::ok() : Component::missing();
    if (!xcodeBundle) {
      if (auto id = XcodeBuildSettings::runnerBundleId(projectRoot); id.state == XcodeBuildSettings::Value::State::unresolved)
        readiness.pbxprojBundle = Component::invalid(DomainText::fill(
            TW_L("unknown — %@ is not set in the project's .xcconfig files", "iOS setup: an unresolved bundle id"),
            {id.text}));
    }
    bool team = status->teamId && !DomainText::trimBlanks(*status->teamId).empty();
    readiness.pbxprojTeam = team ? Component::ok() : Component::missing();
  }

  // Appfile
  if (auto identity = Appfile::load(projectRoot)) {
    // An identifier taken from the environment is only known to the run.
    if (xcodeBundle && !xcodeBundle->empty() && !identity->fromEnvironment.count("app_identifier") &&
        *xcodeBundle != identity->appIdentifier)
      readiness.appfile = Component::invalid("bundle id '" + identity->appIdentifier + "' ≠ pbxproj '" +
                                             *xcodeBundle + "'");
    else
      readiness.appfile = Component::ok();
  } else if (ProjectText::exists(projectRoot / "ios/fastlane/Appfile")) {
    readiness.appfile = Component::invalid(missingAppfileKeys());
  }

  // Fastfile
  if (ProjectText::exists(projectRoot / "ios/fastlane/Fastfile")) {
    auto version = ProjectReader::iosFastfileVersion(projectRoot);
    if (!version) {
      readiness.fastfile = Component::invalid(
          TW_L("Fastfile declares no contract version", "iOS setup: the Fastfile has no version stamp"));
    } else if (*version != requiredFastfileVersion) {
      readiness.fastfileVersion = version;
      readiness.fastfile = Component::invalid(
          localizedFormat("Fastfile v%lld (needs v%lld)", {static_cast<long long>(*version), requiredFastfileVersion}));
    } else {
      readiness.fastfileVersion = version;
      auto lanes = ProjectReader::iosLanes(projectRoot);
      std::vector<std::string> missing;
      for (auto lane : requiredLanes)
        if (std::find(lanes.begin(), lanes.end(), lane) == lanes.end()) missing.emplace_back(lane);
      if (missing.size() == 1) {
        readiness.fastfile =
            Component::invalid(TW_L("Fastfile lacks lane ", "iOS setup: one lane name follows") + missing.front());
      } else if (!missing.empty()) {
        std::string joined;
        for (const auto& lane : missing) joined += (joined.empty() ? "" : ", ") + lane;
        readiness.fastfile =
            Component::invalid(TW_L("Fastfile lacks lanes ", "iOS setup: lane names follow") + joined);
      } else {
        readiness.fastfile = Component::ok();
      }
    }
  }

  // Gemfile: the first readable one decides.
  auto gemfile = ProjectText::readText(projectRoot / "ios/Gemfile");
  if (!gemfile) gemfile = ProjectText::readText(projectRoot / "Gemfile");
  if (gemfile) {
    static const Regex gemLine(R"re(^gem\s+["']fastlane["'])re");
    bool found = false;
    for (std::string_view line : nonEmptyLines(*gemfile)) {
      std::string trimmed = DomainText::trimBlanks(line);
      if (DomainText::startsWith(trimmed, "#")) continue;
      if (ProjectReader::firstMatch(gemLine, trimmed)) {
        found = true;
        break;
      }
    }
    readiness.gemfile = found ? Component::ok()
                              : Component::invalid(TW_L("Gemfile lacks gem \"fastlane\"",
                                                        "iOS setup: the Gemfile does not bring in fastlane"));
  }
  return readiness;
}

bool IosSetupReadiness::signingOk() const {
  return pbxprojTeam.isOk() && pbxprojBundle.isOk() && appfile.isOk() && ascKey.isOk();
}
bool IosSetupReadiness::fastlaneOk() const { return fastfile.isOk() && gemfile.isOk(); }
bool IosSetupReadiness::allOk() const { return signingOk() && fastlaneOk(); }

std::optional<std::string> IosSetupReadiness::signingProblem() const {
  const Labelled order[] = {
      {&pbxprojBundle, TW_L("bundle id missing in pbxproj", "iOS setup problem"), TW_L("bundle id in pbxproj", "iOS setup label")},
      {&pbxprojTeam, TW_L("team id missing in pbxproj", "iOS setup problem"), TW_L("team id in pbxproj", "iOS setup label")},
      {&appfile, TW_L("Appfile missing", "iOS setup problem"), TW_L("Appfile", "iOS setup label")},
      {&ascKey, TW_L("ASC key not configured", "iOS setup problem"), TW_L("ASC key", "iOS setup label")},
  };
  for (const auto& entry : order) {
    if (entry.component->isOk()) continue;
    if (entry.component->kind == Component::Kind::missing) return entry.missingText;
    return entry.label + ": " + entry.component->detail;
  }
  return std::nullopt;
}

std::optional<std::string> IosSetupReadiness::fastlaneProblem() const {
  const Labelled order[] = {
      {&fastfile, TW_L("Fastfile missing", "iOS setup problem"), TW_L("Fastfile", "iOS setup label")},
      {&gemfile, TW_L("Gemfile missing", "iOS setup problem"), TW_L("Gemfile", "iOS setup label")},
  };
  for (const auto& entry : order) {
    if (entry.component->isOk()) continue;
    if (entry.component->kind == Component::Kind::missing) return entry.missingText;
    if (DomainText::startsWith(entry.component->detail, entry.label)) return entry.component->detail;
    return entry.label + ": " + entry.component->detail;
  }
  return std::nullopt;
}

std::string IosSetupReadiness::summaryLine() const {
  if (auto problem = signingProblem()) return *problem;
  if (auto problem = fastlaneProblem()) return *problem;
  return localizedFormat("signing wired · fastlane v%lld", {fastfileVersion.value_or(requiredFastfileVersion)});
}

bool IosSetupReadiness::setupMissing() const {
  for (const Component* component : {&pbxprojBundle, &pbxprojTeam, &appfile, &ascKey, &fastfile, &gemfile}) {
    if (component->isOk()) continue;
    if (component->kind == Component::Kind::missing) return true;
    return component->detail == missingAppfileKeys();
  }
  return false;
}

}  // namespace tw
