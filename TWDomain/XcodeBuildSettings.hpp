#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The Runner target's build settings as Xcode would see them: the build configurations of the
// project file, with $(NAME) and ${NAME} taken from the configuration itself and from the
// .xcconfig files it is based on. Judged from files only; never fails.
struct XcodeBuildSettings {
  XcodeBuildSettings() = delete;
  using Path = std::filesystem::path;
  using Variables = std::map<std::string, std::string, std::less<>>;

  // How far the includes of .xcconfig files are followed, and how many files are read at most.
  static constexpr int maxIncludeDepth = 8;
  static constexpr int maxXcconfigFiles = 32;

  // One build configuration of the Runner target, with the project-wide configuration of the
  // same name that it builds on (Xcode's order: the target's settings, its .xcconfig, the
  // project's settings, the project's .xcconfig).
  struct RunnerConfiguration {
    std::string name;                  // "Debug", "Release", ... (empty when the file does not say)
    Variables settings;                // its buildSettings; conditional keys as written, "NAME[sdk=iphoneos*]"
    std::optional<Path> baseXcconfig;  // the .xcconfig it is based on, inside the project's ios/ folder
    Variables projectSettings;
    std::optional<Path> projectBaseXcconfig;
  };

  // One build setting after its references were replaced.
  struct Value {
    enum class State { absent, resolved, unresolved };
    State state = State::absent;
    std::string text;  // resolved: the value; unresolved: the setting as written

    bool isResolved() const { return state == State::resolved; }
    bool operator==(const Value&) const = default;
  };

  // The build configurations of the Runner target, in file order. A project file that cannot be
  // read as a whole (or names no app target) falls back to the configurations whose INFOPLIST_FILE
  // is Runner/Info.plist or one of its variants (Runner/Info-$(CONFIGURATION).plist).
  static std::vector<RunnerConfiguration> runnerConfigurations(const Path& project);

  // The settings a configuration's .xcconfig files make, includes followed (bounded, inside ios/;
  // an include not found beside its file is looked up from ios/, as Xcode does for "Pods/...").
  // Without a base file, ios/Flutter/<name>.xcconfig stands in, then ios/Flutter/Release.xcconfig.
  static Variables xcconfigVariables(const Path& project, const RunnerConfiguration& configuration);

  // Replaces $(NAME) and ${NAME} through `lookup`, nested references included; a name it does
  // not know, a modifier such as $(NAME:rfc1034identifier) or a cycle leaves the value unresolved.
  static Value resolve(std::string_view raw,
                       const std::function<std::optional<std::string>(std::string_view)>& lookup);

  // A setting name, with any conditions after it: NAME, NAME[sdk=iphoneos*][arch=*].
  static bool isSettingName(std::string_view key);

  // The value of `name` in one settings level: a key with a condition that holds for a device
  // build of this configuration ("NAME[sdk=iphoneos*]", "NAME[config=Release]") before the plain key.
  static std::optional<std::string> levelValue(const Variables& settings, std::string_view name,
                                               std::string_view configuration);

  // A setting of one configuration, resolved through the levels above, then the few values Xcode
  // itself supplies (CONFIGURATION, TARGET_NAME, SRCROOT).
  static Value setting(const Path& project, const RunnerConfiguration& configuration, std::string_view name);
  // The same from the project file alone, without the .xcconfig levels.
  static Value projectFileSetting(const Path& project, const RunnerConfiguration& configuration,
                                  std::string_view name);

  // PRODUCT_BUNDLE_IDENTIFIER of the first Runner configuration that sets one.
  static Value runnerBundleId(const Path& project);

  // A setting of the Runner target as a release build sees it: the Release configuration's value,
  // else the first other configuration's that resolves; absent when none sets it.
  static Value runnerSetting(const Path& project, std::string_view name);

  // The Runner target's Info.plist: the file the Release (or first) Runner configuration names,
  // when it resolves to a file inside ios/; else ios/Runner/Info.plist.
  static Path runnerInfoPlist(const Path& project);
};

}  // namespace tw
