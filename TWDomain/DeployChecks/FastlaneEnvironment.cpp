#include "TWDomain/DeployChecks/FastlaneEnvironment.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

bool isExecutableRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The Ruby folders the lane runner puts before the login PATH (Homebrew's Ruby first).
const std::vector<std::string>& rubyFolders() {
  static const std::vector<std::string> folders{"/opt/homebrew/opt/ruby/bin", "/usr/local/opt/ruby/bin"};
  return folders;
}

}  // namespace

std::vector<std::string> FastlaneEnvironment::splitPath(std::string_view path) {
  std::vector<std::string> folders;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) folders.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

std::optional<std::string> FastlaneEnvironment::locateExecutable(std::string_view tool,
                                                                 const std::optional<std::string>& path) {
  if (!path || tool.empty() || tool.find('/') != std::string_view::npos) return std::nullopt;
  for (const std::string& folder : splitPath(*path)) {
    std::string candidate = folder + "/" + std::string(tool);
    if (isExecutableRegularFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string FastlaneEnvironment::joinPath(const std::vector<std::string>& folders) {
  std::set<std::string> seen;
  std::string joined;
  for (const std::string& folder : folders) {
    if (folder.empty() || !seen.insert(folder).second) continue;
    if (!joined.empty()) joined += ':';
    joined += folder;
  }
  return joined;
}

std::optional<std::string> FastlaneEnvironment::rubyCheck(const std::optional<std::string>& path) {
  std::vector<std::string> folders = rubyFolders();
  if (path) {
    std::vector<std::string> more = splitPath(*path);
    folders.insert(folders.end(), more.begin(), more.end());
  }
  const std::optional<std::string> bundle = locateExecutable("bundle", joinPath(folders));
  if (!bundle) {
    return TW_L("No Ruby Bundler found — fastlane needs Homebrew's Ruby (`brew install ruby`).",
                "preflight: no bundler");
  }
#ifdef __APPLE__
  // macOS's own Ruby 2.6 ships a Bundler that fastlane cannot use.
  if (*bundle == "/usr/bin/bundle") {
    return TW_L("Only macOS's built-in Ruby 2.6 was found, which fastlane can't use. Install Homebrew's Ruby "
                "(`brew install ruby`); Tidewell picks it up automatically.",
                "preflight: system ruby only");
  }
#endif
  return std::nullopt;
}

}  // namespace tw
