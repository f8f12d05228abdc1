#pragma once
// The fastlane child environment's tool lookups that the deploy checks share with the lane runner.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct FastlaneEnvironment {
  FastlaneEnvironment() = delete;

  // The first executable regular file named `tool` in the colon-separated folders of `path`.
  static std::optional<std::string> locateExecutable(std::string_view tool, const std::optional<std::string>& path);
  // The folders joined with ":", empty entries and repeats dropped (the first occurrence kept).
  static std::string joinPath(const std::vector<std::string>& folders);
  static std::vector<std::string> splitPath(std::string_view path);
  // Why fastlane cannot run for want of a usable Bundler on `path` as the lane runner extends it,
  // or nothing when one is found.
  static std::optional<std::string> rubyCheck(const std::optional<std::string>& path);
};

}  // namespace tw
