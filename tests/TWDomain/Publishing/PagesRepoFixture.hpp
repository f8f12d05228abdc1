#pragma once
// A GitHub Pages site for tests: a bare repository standing in for GitHub and a clone of it, with
// HOME pointing at a folder whose git identity the commits use.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TWExecution/BoundedProcess.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::testsupport {

struct GitRunOutput {
  int rc = 0;
  std::string out;
  std::string err;
};

inline GitRunOutput gitIn(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"/usr/bin/git", "-C", folder.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::map<std::string, std::string> environment{{"PATH", "/usr/bin:/bin"}, {"HOME", std::getenv("HOME")}};
  const BoundedProcess::Result result = BoundedProcess::run(argv, std::nullopt, environment, 60);
  return {result.exitCode, result.stdoutData, result.stderrData};
}

class PagesSite {
 public:
  PagesSite() : folder_("tw-pages", TempFolder::Home::redirect) {
    writeText(folder_.home() / ".gitconfig",
              "[user]\n\tname = Test\n\temail = test@example.com\n[init]\n\tdefaultBranch = main\n");
    std::filesystem::create_directories(remote());
    gitIn(remote(), {"init", "-q", "--bare"});
    gitIn(folder_.root(), {"clone", "-q", remote().string(), clone().string()});
    writeText(clone() / "index.html", "<h1>site</h1>\n");
    gitIn(clone(), {"add", "index.html"});
    gitIn(clone(), {"commit", "-q", "-m", "site"});
    gitIn(clone(), {"push", "-q", "-u", "origin", "main"});
  }
  std::filesystem::path remote() const { return folder_.root() / "remote.git"; }
  std::filesystem::path clone() const { return folder_.root() / "site"; }
  std::filesystem::path root() const { return folder_.root(); }
  // A project folder with Android listing locales.
  std::filesystem::path project(const std::string& name, const std::vector<std::string>& locales = {}) const {
    const std::filesystem::path folder = folder_.root() / name;
    writeText(folder / "pubspec.yaml", "name: " + name + "\ndependencies:\n  flutter:\n    sdk: flutter\n");
    for (const std::string& locale : locales)
      std::filesystem::create_directories(folder / "android/fastlane/metadata/android" / locale);
    return folder;
  }
  // Another developer's clone, to move the remote on behind our back.
  std::filesystem::path otherClone() const {
    const std::filesystem::path other = folder_.root() / "other";
    if (!std::filesystem::exists(other)) gitIn(folder_.root(), {"clone", "-q", remote().string(), other.string()});
    return other;
  }
  std::string remoteLog() const { return gitIn(remote(), {"log", "--format=%s", "main"}).out; }

 private:
  TempFolder folder_;
};

}  // namespace tw::testsupport
