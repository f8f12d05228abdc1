#include "TWDomain/FastlaneRunner/LaneEnvironment.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "TWCore/Brand.hpp"
#include "TWCore/ChildLocale.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/DeployChecks/FastlaneEnvironment.hpp"

namespace tw::LaneEnvironment {

namespace fs = std::filesystem;

namespace {

const std::set<std::string>& inheritedNames() {
  static const std::set<std::string> names{"PATH",         "HOME",          "USER",      "LANG",
                                           "LC_ALL",       "TMPDIR",        "SHELL",     "JAVA_HOME",
                                           "ANDROID_HOME", "ANDROID_SDK_ROOT", "GRADLE_OPTS", "GRADLE_USER_HOME"};
  return names;
}

bool hasAllowedPrefix(const std::string& name) {
  for (const char* prefix : {"FASTLANE_", "SUPPLY_", "ASC_", "PILOT_", "DELIVER_", "GYM_"})
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

bool namesSecret(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* word : {"PASSWORD", "SECRET", "TOKEN", "SESSION", "_KEY_DATA"})
    if (name.find(word) != std::string::npos) return true;
  return false;
}

bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> pathEntries(const Environment& environment) {
  auto found = environment.find("PATH");
  return FastlaneEnvironment::splitPath(found == environment.end() ? std::string() : found->second);
}

Environment withFoldersFirst(Environment environment, const std::vector<std::string>& folders) {
  std::vector<std::string> entries = folders;
  for (const std::string& entry : pathEntries(environment)) entries.push_back(entry);
  environment["PATH"] = FastlaneEnvironment::joinPath(entries);
  return environment;
}

std::string homeOf(const Environment& environment) {
  auto found = environment.find("HOME");
  return found == environment.end() ? std::string() : found->second;
}

}  // namespace

Environment sanitizedEnvironment(const Environment& laneVariables, const Environment& inherited) {
  Environment result;
  for (const auto& [name, value] : inherited)
    if ((inheritedNames().count(name) || hasAllowedPrefix(name)) && !namesSecret(name)) result[name] = value;
  ChildLocale::apply(result, inherited);
  for (const auto& [name, value] : laneVariables) result[name] = value;
  return result;
}

Environment withLoginShell(Environment environment, const std::optional<std::string>& loginPATH,
                           const Environment& loginEnvironment) {
  if (loginPATH && !loginPATH->empty()) {
    std::vector<std::string> entries = FastlaneEnvironment::splitPath(*loginPATH);
    for (const std::string& entry : pathEntries(environment)) entries.push_back(entry);
    environment["PATH"] = FastlaneEnvironment::joinPath(entries);
  }
  for (const auto& [name, value] : loginEnvironment)
    if (inheritedNames().count(name) && !environment.count(name)) environment[name] = value;
  return environment;
}

std::vector<std::string> knownRubyFolders(const std::string& home) {
  std::vector<std::string> folders{"/opt/homebrew/opt/ruby/bin", "/usr/local/opt/ruby/bin"};
  if (!home.empty()) {
    for (const char* relative : {"/.rbenv/shims", "/.asdf/shims", "/.local/share/mise/shims", "/.rvm/bin"})
      folders.push_back(home + relative);
    std::error_code error;
    const fs::path gems = fs::path(home) / ".local/share/gem/ruby";
    std::vector<std::string> versions;
    for (fs::directory_iterator it(gems, error), end; !error && it != end; it.increment(error))
      versions.push_back((it->path() / "bin").string());
    std::sort(versions.rbegin(), versions.rend());
    folders.insert(folders.end(), versions.begin(), versions.end());
  }
  return folders;
}

Environment ensureRubyOnPath(Environment environment, const std::vector<std::string>& rubyFolders) {
  auto path = environment.find("PATH");
  const std::optional<std::string> bundle =
      FastlaneEnvironment::locateExecutable("bundle", path == environment.end() ? std::nullopt
                                                                                : std::optional(path->second));
  // Debian's own Ruby is a normal one; only a missing bundle sends us looking.
  if (bundle) return environment;
  for (const std::string& folder : rubyFolders) {
    if (isExecutableFile(fs::path(folder) / "ruby") && isExecutableFile(fs::path(folder) / "gem") &&
        isExecutableFile(fs::path(folder) / "bundle"))
      return withFoldersFirst(std::move(environment), {folder});
  }
  return environment;
}

Environment disableGradleDaemon(Environment environment) {
  std::istringstream tokens(environment.count("GRADLE_OPTS") ? environment["GRADLE_OPTS"] : std::string());
  std::string kept;
  for (std::string token; tokens >> token;) {
    if (token == "-Dorg.gradle.daemon" || token.rfind("-Dorg.gradle.daemon=", 0) == 0) continue;
    kept += token + " ";
  }
  environment["GRADLE_OPTS"] = kept + "-Dorg.gradle.daemon=false";
  return environment;
}

std::vector<std::string> flutterBinDirs(const fs::path& projectRoot, const Environment& child,
                                        const Environment& inherited) {
  std::vector<std::string> candidates;
  std::string flutterRoot = child.count("FLUTTER_ROOT") ? child.at("FLUTTER_ROOT") : std::string();
  if (flutterRoot.empty() && inherited.count("FLUTTER_ROOT")) flutterRoot = inherited.at("FLUTTER_ROOT");
  if (!flutterRoot.empty()) candidates.push_back(flutterRoot + "/bin");
  candidates.push_back((projectRoot / ".fvm/flutter_sdk/bin").string());
  const std::string home = homeOf(child).empty() ? homeOf(inherited) : homeOf(child);
  if (!home.empty())
    for (const char* relative : {"/flutter/bin", "/development/flutter/bin", "/Developer/flutter/bin", "/fvm/default/bin"})
      candidates.push_back(home + relative);
  for (const std::string& entry : pathEntries(child)) candidates.push_back(entry);
  std::vector<std::string> found;
  for (const std::string& folder : candidates)
    if (isExecutableFile(fs::path(folder) / "flutter") &&
        std::find(found.begin(), found.end(), folder) == found.end())
      found.push_back(folder);
  return found;
}

Environment withFlutterOnPath(Environment environment, const std::vector<std::string>& flutterFolders) {
  return withFoldersFirst(std::move(environment), flutterFolders);
}

bool laneNeedsFlutter(const std::string& lane, const Environment& laneVariables) {
  static const std::set<std::string> building{"build_aab",    "first_release",  "internal",      "beta",
                                              "production",   "ios_build_ipa",  "ios_testflight", "ios_app_store"};
  if (!building.count(lane)) return false;
  if (lane != "build_aab" && lane.rfind("ios_", 0) != 0) {
    auto skip = laneVariables.find("TOVRIK_SKIP_BUILD_AAB");
    if (skip != laneVariables.end()) {
      std::string value = trimmingWhitespaceAndNewlines(skip->second);
      for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (value == "1" || value == "true" || value == "yes" || value == "on") return false;
    }
  }
  return true;
}

std::string flutterMissingMessage(const std::string& lane, const fs::path& projectRoot) {
  const std::string shortName(Brand::shortTag);
  return "lane `" + lane + "` builds with Flutter, but no Flutter SDK was found. " + shortName +
         " looked at $FLUTTER_ROOT, " + (projectRoot / ".fvm").string() +
         ", ~/flutter/bin, ~/development/flutter/bin, ~/Developer/flutter/bin, ~/fvm/default/bin and every directory "
         "on the recovered login-shell PATH — none of them contains an executable `flutter`. Note that " +
         shortName +
         " is a GUI app: it recovers PATH by running a login shell, so a PATH export that lives only in an "
         "interactive rc file may not be visible. Install the SDK at ~/flutter, set FLUTTER_ROOT, or move the export "
         "into ~/.zshenv or ~/.zprofile.";
}

std::optional<std::string> rolloutArgument(const std::string& platform, const std::string& lane,
                                           std::optional<double> rollout) {
  if (platform != "android" || !rollout || (lane != "production" && lane != "promote_to_production"))
    return std::nullopt;
  // %g of the C library, independent of the locale Qt may have set.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", *rollout);
  std::string text(buffer);
  std::replace(text.begin(), text.end(), ',', '.');
  return "rollout:" + text;
}

std::vector<std::string> laneCommand(const std::string& platform, const std::string& lane,
                                     std::optional<double> rollout) {
  std::vector<std::string> command{"bundle", "exec", "fastlane", lane};
  if (auto argument = rolloutArgument(platform, lane, rollout)) command.push_back(*argument);
  return command;
}

std::string shellQuote(const std::string& text) {
  if (text.empty()) return "''";
  bool plain = true;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c >= 0x80 || std::string_view("/._-+,:@%=~").find(static_cast<char>(c)) != std::string_view::npos)
      continue;
    plain = false;
    break;
  }
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace tw::LaneEnvironment
