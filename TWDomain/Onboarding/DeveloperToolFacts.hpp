#pragma once
// Which developer tools that publishing Flutter apps needs are present.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tw {

class ToolLocator;

namespace SetupChecklist {

struct ToolFacts {
  bool homebrew = false;
  bool flutter = false;
  bool xcode = false;
  bool xcodeNotSelected = false;
  bool androidSDK = false;
  bool java = false;
  bool fastlane = false;
  bool cocoapods = false;
  bool operator==(const ToolFacts&) const = default;

  using KeytoolFinder = std::function<std::optional<std::string>()>;
  using XcodeSelect = std::function<std::optional<std::string>()>;
  // Never fails: a probe that finds nothing counts as the tool being absent.
  static ToolFacts detect(ToolLocator& locator, const KeytoolFinder& keytool = {}, const XcodeSelect& xcodeSelect = {},
                          const std::filesystem::path& xcodeApplication = "/Applications/Xcode.app");
};

// The developer directory `xcode-select -p` reports; none when it cannot run, fails or hangs
// (always none where the tool does not exist, as on Linux).
std::optional<std::string> xcodeSelectPath();

}  // namespace SetupChecklist
}  // namespace tw
