#include "TWCore/TWPaths.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TWCore/Brand.hpp"
#include "TWCore/TWLog.hpp"
#include "tests/support/TestFiles.hpp"

namespace fs = std::filesystem;
using tw::TWPaths;

namespace {

constexpr uid_t kNobody = 65534;

using tw::testsupport::TempDir;

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (saved_) ::setenv(name_, saved_->c_str(), 1); else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

struct ScopedUmask {
  mode_t saved;
  explicit ScopedUmask(mode_t mask) : saved(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved); }
};

}  // namespace

TEST(TWPaths, DefaultRootFollowsXDGDataHome) {
  TempDir tmp;
  {
    ScopedEnv xdg("XDG_DATA_HOME", tmp.path.c_str());
    TWPaths paths = TWPaths::defaultRoot();
    EXPECT_EQ(paths.root(), tmp.path / "Tidewell");
    EXPECT_EQ(TWPaths::legacyToolDirectory(), tmp.path / "tovrik");
    EXPECT_FALSE(fs::exists(paths.root()));  // naming touches nothing
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "relative/ignored");
    ScopedEnv home("HOME", tmp.path.c_str());
    EXPECT_EQ(TWPaths::defaultRoot().root(), tmp.path / ".local/share/Tidewell");
  }
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", tmp.path.c_str());
  const TWPaths paths = TWPaths::defaultRoot();
  EXPECT_TRUE(paths.stateFile("quota-state.json").string().ends_with("/.local/share/Tidewell/state/quota-state.json"));
  EXPECT_TRUE(paths.agentSocket().string().ends_with("Tidewell/run/agent.sock"));
}

TEST(TWPaths, LayoutUnderTheRoot) {
  const TWPaths p(fs::path("/data/TW"));
  const std::pair<fs::path, const char*> layout[] = {
      {p.configFile(), "/data/TW/config.json"},
      {p.instanceLockFile(), "/data/TW/tw.lock"},
      {p.stateDirectory(), "/data/TW/state"},
      {p.jobsDirectory(), "/data/TW/jobs"},
      {p.locksDirectory(), "/data/TW/locks"},
      {p.cachesDirectory(), "/data/TW/caches"},
      {p.uploadsTempDirectory(), "/data/TW/uploads-tmp"},
      {p.runDirectory(), "/data/TW/run"},
      {p.agentSocket(), "/data/TW/run/agent.sock"},
      {p.logsDirectory(), "/data/TW/logs"},
      {p.keysDirectory(), "/data/TW/keys"},
      {p.appStoreConnectKeysDirectory(), "/data/TW/keys/AppStoreConnect"},
      {p.androidKeysDirectory(), "/data/TW/keys/Android"},
      {p.googlePlayKeysDirectory(), "/data/TW/keys/GooglePlay"},
      {p.cacheDirectory("asc-pull"), "/data/TW/caches/asc-pull"},
      {p.stateFile("quota-state.json"), "/data/TW/state/quota-state.json"},
  };
  for (const auto& [path, expected] : layout) EXPECT_EQ(path.string(), expected);
  EXPECT_EQ(TWPaths::projectStateFolderName, ".tovrik");
  EXPECT_EQ(tw::LegacyMarker::stateFile, ".tovrik-state.json");
  EXPECT_EQ(tw::Brand::bundleIdentifier, "com.quorlin.tidewell");
}

TEST(TWPaths, EnsureDirectoriesCreatesTheFoldersAndAPrivateRunFolder) {
  TempDir tmp;
  ScopedUmask mask(022);
  const TWPaths paths(tmp.path / "nested/Tidewell");
  paths.ensureDirectories();
  for (const auto& folder : {paths.stateDirectory(), paths.jobsDirectory(), paths.locksDirectory(),
                             paths.cachesDirectory(), paths.uploadsTempDirectory(), paths.runDirectory()}) {
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  }
  EXPECT_EQ(modeOf(paths.root()), 0700u);
  EXPECT_EQ(modeOf(paths.runDirectory()), 0700u);
  EXPECT_EQ(modeOf(paths.stateDirectory()), 0700u);
  EXPECT_FALSE(fs::exists(paths.logsDirectory()));
  EXPECT_FALSE(fs::exists(paths.keysDirectory()));
  EXPECT_EQ(paths.runDirectoryProblem(), std::nullopt);

  // A second run is fine and tightens a loosened run/.
  fs::permissions(paths.runDirectory(), fs::perms(0755));
  EXPECT_TRUE(paths.runDirectoryProblem().has_value());
  paths.ensureDirectories();
  EXPECT_EQ(modeOf(paths.runDirectory()), 0700u);
  EXPECT_EQ(paths.runDirectoryProblem(), std::nullopt);
}

TEST(TWPaths, ARootOfOursIsTightenedAndNewFoldersArePrivateWhateverTheUmask) {
  TempDir tmp;
  ScopedUmask mask(0);
  const TWPaths paths(tmp.path / "Tidewell");
  fs::create_directory(paths.root());
  fs::permissions(paths.root(), fs::perms(0755));
  fs::create_directory(paths.cachesDirectory());
  fs::permissions(paths.cachesDirectory(), fs::perms(0755));
  paths.ensureDirectories();
  EXPECT_EQ(modeOf(paths.root()), 0700u);
  for (const auto& folder : {paths.stateDirectory(), paths.jobsDirectory(), paths.locksDirectory(),
                             paths.uploadsTempDirectory(), paths.runDirectory()}) {
    EXPECT_EQ(modeOf(folder), 0700u) << folder;
  }
  EXPECT_EQ(modeOf(paths.cachesDirectory()), 0755u);  // unreachable through the root now

  // Another user's root is not ours to change.
  const TWPaths shared(tmp.path / "Shared");
  fs::create_directory(shared.root());
  fs::permissions(shared.root(), fs::perms(0755));
  ASSERT_EQ(::chown(shared.root().c_str(), kNobody, kNobody), 0);
  shared.ensureDirectories();
  EXPECT_EQ(modeOf(shared.root()), 0755u);
}

TEST(TWPaths, EnsureDirectoriesStopsAtTheFirstFolderItCannotCreate) {
  TempDir tmp;
  const TWPaths paths(tmp.path / "Tidewell");
  fs::create_directory(paths.root());
  std::ofstream(paths.stateDirectory()) << "not a folder";
  EXPECT_THROW(paths.ensureDirectories(), fs::filesystem_error);
  for (const auto& later : {paths.jobsDirectory(), paths.locksDirectory(), paths.cachesDirectory(),
                            paths.uploadsTempDirectory(), paths.runDirectory()}) {
    EXPECT_FALSE(fs::exists(later)) << later;
  }
}

TEST(TWPaths, RunFolderThatIsNotOursIsReportedNotIgnored) {
  TempDir tmp;
  const TWPaths paths(tmp.path / "Tidewell");
  fs::create_directories(paths.root());

  // A link planted as run/ is neither followed by the chmod nor accepted.
  fs::create_directory(tmp.path / "elsewhere");
  fs::permissions(tmp.path / "elsewhere", fs::perms(0755));
  fs::create_directory_symlink(tmp.path / "elsewhere", paths.runDirectory());
  EXPECT_NO_THROW(paths.ensureDirectories());
  EXPECT_EQ(modeOf(tmp.path / "elsewhere"), 0755u);
  ASSERT_TRUE(paths.runDirectoryProblem().has_value());
  EXPECT_NE(paths.runDirectoryProblem()->find("symbolic link"), std::string::npos);
  fs::remove(paths.runDirectory());

  // run/ owned by another user: ensureDirectories still succeeds, as that user we see the problem.
  fs::create_directory(paths.runDirectory());
  ASSERT_EQ(::chown(paths.runDirectory().c_str(), 0, 0), 0);
  fs::permissions(paths.runDirectory(), fs::perms(0777));
  ASSERT_EQ(::chown(tmp.path.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(paths.root().c_str(), kNobody, kNobody), 0);
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(10);
    try {
      paths.ensureDirectories();
    } catch (...) {
      ::_exit(11);
    }
    auto problem = paths.runDirectoryProblem();
    ::_exit(problem && problem->find("another user") != std::string::npos ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TWPaths, PrivateKeyFoldersAreTightened) {
  TempDir tmp;
  ScopedUmask mask(022);
  const TWPaths paths(tmp.path / "Tidewell");
  fs::create_directories(paths.keysDirectory());
  fs::permissions(paths.keysDirectory(), fs::perms(0755));

  paths.ensurePrivateDirectory(paths.androidKeysDirectory());
  EXPECT_EQ(modeOf(paths.keysDirectory()), 0700u);
  EXPECT_EQ(modeOf(paths.androidKeysDirectory()), 0700u);

  fs::create_directory(paths.appStoreConnectKeysDirectory());
  fs::permissions(paths.appStoreConnectKeysDirectory(), fs::perms(0775));
  EXPECT_EQ(paths.ascKeysDirectory(), paths.appStoreConnectKeysDirectory());
  EXPECT_EQ(modeOf(paths.appStoreConnectKeysDirectory()), 0700u);

  EXPECT_EQ(paths.ensureGooglePlayKeysDirectory(), paths.googlePlayKeysDirectory());
  EXPECT_EQ(modeOf(paths.googlePlayKeysDirectory()), 0700u);

  std::ofstream(tmp.path / "blocker") << "x";
  const TWPaths blocked(tmp.path / "blocker");
  EXPECT_THROW(blocked.ascKeysDirectory(), fs::filesystem_error);
}

TEST(TWLog, ChannelsAreNamedSubsystemSlashCategory) {
  auto channel = tw::TWLog::logger("asc-client");
  EXPECT_EQ(channel->name(), "com.quorlin.tidewell/asc-client");
  EXPECT_EQ(tw::TWLog::logger("asc-client"), channel);  // asking twice never throws
  auto other = tw::TWLog::logger(tw::Brand::appName, "sweep-daemon");
  EXPECT_EQ(other->name(), "Tidewell/sweep-daemon");
  channel->debug("written without error");
}
