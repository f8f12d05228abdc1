#pragma once
// The child environment of a fastlane lane: what passes from the application's own environment,
// the login shell's PATH, Ruby, Gradle and Flutter, and the lane's command line.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw::LaneEnvironment {

using Environment = std::map<std::string, std::string>;

// The inherited variables that may reach a lane (secrets dropped), LANG/LC_ALL in English, then
// the lane variables over them.
Environment sanitizedEnvironment(const Environment& laneVariables, const Environment& inherited);
Environment withLoginShell(Environment environment, const std::optional<std::string>& loginPATH,
                           const Environment& loginEnvironment);
Environment ensureRubyOnPath(Environment environment, const std::vector<std::string>& rubyFolders);
Environment disableGradleDaemon(Environment environment);
std::vector<std::string> flutterBinDirs(const std::filesystem::path& projectRoot, const Environment& child,
                                        const Environment& inherited);
Environment withFlutterOnPath(Environment environment, const std::vector<std::string>& flutterFolders);
bool laneNeedsFlutter(const std::string& lane, const Environment& laneVariables);
std::string flutterMissingMessage(const std::string& lane, const std::filesystem::path& projectRoot);

// "%g" of the rollout for the production lanes on Android, else nothing.
std::optional<std::string> rolloutArgument(const std::string& platform, const std::string& lane,
                                           std::optional<double> rollout);
std::vector<std::string> laneCommand(const std::string& platform, const std::string& lane,
                                     std::optional<double> rollout);
std::string shellQuote(const std::string& text);

// Well-known Ruby tool folders outside the system's own (Homebrew, rbenv, asdf, mise, rvm, the
// user's gem bin folders).
std::vector<std::string> knownRubyFolders(const std::string& home);

}  // namespace tw::LaneEnvironment
