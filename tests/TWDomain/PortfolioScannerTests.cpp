#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <functional>

#include "DomainTestSupport.hpp"
#include "TWCore/TWError.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "tests/support/LogCapture.hpp"

using namespace tw;
using tw::test::TempDir;
using tw::test::writeFile;

namespace {

void makeApp(const std::filesystem::path& folder, const std::string& name = "app") {
  writeFile(folder / "pubspec.yaml", "name: " + name + "\nversion: 1.0.0+1\n");
  std::filesystem::create_directories(folder / "android");
}

struct Fixture {
  TempDir dir;
  std::atomic<int> contextCalls{0};
  PortfolioScanner scanner{nullptr, [this] {
                             ++contextCalls;
                             return ProjectReader::ScanContext{std::nullopt, dir / "asc", dir / "play"};
                           }};
  std::vector<std::string> appIDs(const ScanResult& result) {
    std::vector<std::string> ids;
    for (const auto& app : result.apps) ids.push_back(app.id);
    return ids;
  }
};

}  // namespace

TEST(PortfolioScanner, ListsAppsWithWarningsInOrder) {
  Fixture f;
  const auto a = f.dir / "rootA", b = f.dir / "rootB";
  makeApp(a / "zeta");
  makeApp(a / "alpha");
  writeFile(a / "library/pubspec.yaml", "name: library\n");  // indexed, not listed
  makeApp(a / ".hidden");
  makeApp(a / "node_modules");
  writeFile(a / "plain.txt", "x");
  makeApp(a / "my app");
  makeApp(b / "alpha");
  writeFile(b / "library/pubspec.yaml", "name: library\n");
  writeFile(f.dir / "notafolder", "x");

  ScanResult result = f.scanner.scan({{a.string(), "Work"}, {(f.dir / "notafolder").string(), "Gone"}, {b.string(), "Side"}},
                                     {"node_modules"});
  EXPECT_EQ(f.appIDs(result), (std::vector<std::string>{"alpha", "my app", "zeta"}));
  EXPECT_TRUE(result.missingRoot);
  ASSERT_EQ(result.warnings.size(), 4u);
  EXPECT_EQ(result.warnings[0],
            "'my app' in root 'Work' has a folder name Tidewell can't use as an app ID — rename the folder using only "
            "letters, digits, '-' and '_' (for example my_app).");
  EXPECT_EQ(result.warnings[1], "portfolio root 'Gone' does not exist: " + (f.dir / "notafolder").string());
  EXPECT_EQ(result.warnings[2], "App slug 'alpha' exists in roots 'Work' and 'Side' — using 'Work'; rename one folder "
                                "to disambiguate.");
  EXPECT_EQ(result.warnings[3], "App slug 'library' exists in roots 'Work' and 'Side' — using 'Work'; rename one "
                                "folder to disambiguate.");
  for (const auto& app : result.apps) {
    EXPECT_EQ(app.rootId, PortfolioScanner::rootId(a.string()));
    EXPECT_EQ(app.rootLabel, "Work");
  }
  EXPECT_TRUE(f.scanner.scannedApp("library"));
  EXPECT_EQ(f.scanner.resolveApp("library"), std::filesystem::canonical(a / "library"));
  EXPECT_EQ(f.scanner.scannedApps().size(), 4u);
  EXPECT_EQ(f.scanner.scan({}, {}), ScanResult{});
}

TEST(PortfolioScanner, RootThatIsAnAppAndSymlinks) {
  Fixture f;
  const auto root = f.dir / "root";
  makeApp(root);
  makeApp(root / "inner");
  makeApp(f.dir / "elsewhere/outside");
  std::filesystem::create_directory_symlink(f.dir / "elsewhere/outside", root / "linked_out");
  std::filesystem::create_directory_symlink(root / "inner", root / "linked_in");
  ScanResult result = f.scanner.scan({{root.string(), "R"}}, {});
  ASSERT_EQ(result.warnings.size(), 2u);
  EXPECT_EQ(result.warnings[0], "'R' is itself a Flutter app — Tidewell lists the apps inside the folder you choose. "
                                "Use the folder that contains it (" + f.dir.str() + ") instead, in Settings → Portfolio Roots.");
  EXPECT_EQ(result.warnings[1], "'linked_out' in root 'R' is a symlink to " +
                                    std::filesystem::canonical(f.dir / "elsewhere/outside").string() +
                                    ", which lives outside the root — skipping. Add the real target as its own "
                                    "portfolio folder if you want it to show up.");
  // The link inside the root is indexed under its own name and read from its target.
  EXPECT_EQ(f.appIDs(result), (std::vector<std::string>{"inner", "inner"}));
  EXPECT_EQ(f.scanner.scannedApp("linked_in")->projectPath, std::filesystem::canonical(root / "inner"));
}

TEST(PortfolioScanner, SignatureReusesTheResultUntilSomethingChanges) {
  Fixture f;
  const auto root = f.dir / "root";
  makeApp(root / "one");
  std::filesystem::create_directories(f.dir / "play");
  const std::vector<PortfolioScanner::Root> roots = {{root.string(), "R"}};
  ScanResult first = f.scanner.scan(roots, {});
  ASSERT_EQ(first.apps.size(), 1u);

  // A change inside the project that leaves the folder's own time alone is not seen...
  writeFile(root / "one/pubspec.yaml", "name: renamed\n");
  EXPECT_EQ(f.scanner.scan(roots, {}), first);
  EXPECT_EQ(f.contextCalls.load(), 2);
  // ...until a sidecar changes, or readApp is asked.
  writeFile(f.dir / "play/com.x.json", "{}");
  EXPECT_EQ(f.scanner.scan(roots, {}).apps.at(0).name, "renamed");

  writeFile(root / "one/pubspec.yaml", "name: again\n");
  auto reread = f.scanner.readApp({"one"});
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->apps.at(0).name, "again");
  EXPECT_EQ(reread->apps.at(0).rootLabel, "R");
  EXPECT_EQ(f.scanner.lastResult(), reread);

  makeApp(root / "two");
  EXPECT_EQ(f.scanner.scan(roots, {}).apps.size(), 2u);
  EXPECT_EQ(f.scanner.scan({{root.string(), "Renamed"}}, {}).apps.at(0).rootLabel, "Renamed");
}

TEST(PortfolioScanner, ReadAppNeedsAFullScanWhenTheShapeChanged) {
  Fixture f;
  const auto root = f.dir / "root";
  makeApp(root / "one");
  writeFile(root / "lib_only/pubspec.yaml", "name: lib_only\n");
  EXPECT_EQ(f.scanner.readApp({"one"}), std::nullopt);  // nothing kept yet
  ScanResult result = f.scanner.scan({{root.string(), "R"}}, {});
  EXPECT_EQ(f.scanner.readApp({}), result);
  EXPECT_EQ(f.scanner.readApp({"missing"}), std::nullopt);
  EXPECT_EQ(f.scanner.readApp({"lib_only"}), result);  // still not an app: passed over
  std::filesystem::create_directories(root / "lib_only/ios");
  EXPECT_EQ(f.scanner.readApp({"lib_only"}), std::nullopt);
}

TEST(PortfolioScanner, ResolveApp) {
  Fixture f;
  const auto root = f.dir / "root";
  makeApp(root / "one");
  EXPECT_THROW(f.scanner.resolveApp("bad id"), TWError);
  try {
    f.scanner.resolveApp("__portfolio__");
    FAIL();
  } catch (const TWError& error) {
    EXPECT_EQ(error.kind(), TWError::Kind::appNotFound);
    EXPECT_EQ(std::string(error.what()), "app not found: __portfolio__");
  }
  f.scanner.scan({{root.string(), "R"}}, {});
  f.scanner.invalidate();
  EXPECT_EQ(f.scanner.scannedApp("one"), std::nullopt);
  EXPECT_EQ(f.scanner.lastResult(), std::nullopt);
  EXPECT_EQ(f.scanner.resolveApp("one"), std::filesystem::canonical(root / "one"));  // scans again

  std::filesystem::remove(root / "one/pubspec.yaml");
  try {
    f.scanner.resolveApp("one");
    FAIL();
  } catch (const TWError& error) {
    EXPECT_EQ(error.kind(), TWError::Kind::appNotFound);
  }
}

TEST(PortfolioScanner, UnreadableRootBecomesAWarning) {
  Fixture f;
  ::chmod(f.dir.path().c_str(), 0755);
  const auto root = f.dir / "locked";
  makeApp(root / "one");
  ::chmod(root.c_str(), 0311);
  int status = tw::test::runUnprivileged([&] {
    PortfolioScanner scanner(nullptr, [] { return ProjectReader::ScanContext{}; });
    ScanResult result = scanner.scan({{root.string(), "L"}}, {});
    if (result.warnings.size() != 1) return 1;
    if (result.warnings[0] != "portfolio root 'L' could not be read: " + root.string() + " (permission denied)") return 2;
    if (!result.apps.empty() || result.missingRoot) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(PortfolioScanner, RootIdMatchesTheConfiguredRoot) {
  EXPECT_EQ(PortfolioScanner::rootId("/"), "42099b4a");  // SHA-1 of "/" begins 42099b4a
  EXPECT_EQ(PortfolioScanner::rootId("abc"), "a9993e36");
}

namespace {

// A scanner whose folder watches all fail as at the per-user inotify limit, when asked.
struct WatchedFixture {
  explicit WatchedFixture(bool atWatchLimit)
      : scanner(nullptr, [this] { return ProjectReader::ScanContext{std::nullopt, dir / "asc", dir / "play"}; },
                [atWatchLimit](int fd, const std::string& path, std::uint32_t mask) {
                  if (!atWatchLimit) return FolderChangeMonitor::systemAddWatch()(fd, path, mask);
                  errno = ENOSPC;
                  return -1;
                }) {}
  TempDir dir;
  PortfolioScanner scanner;
};

void setTimeAhead(const std::filesystem::path& path) {
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
}

}  // namespace

// Between scans the scanner trusts its folder watches instead of the signature: every change the
// signature would see must still make the next scan read again, with watches and without.
TEST(PortfolioScanner, ChangesTheSignatureSeesAreSeenBetweenScans) {
  namespace fs = std::filesystem;
  const std::vector<std::pair<std::string, std::function<void(const fs::path&, const fs::path&)>>> changes = {
      {"file added in an app folder", [](const fs::path& root, const fs::path&) { writeFile(root / "one/x", ""); }},
      {"app folder time set", [](const fs::path& root, const fs::path&) { setTimeAhead(root / "one"); }},
      {"app folder added", [](const fs::path& root, const fs::path&) { makeApp(root / "two"); }},
      {"app folder removed", [](const fs::path& root, const fs::path&) { fs::remove_all(root / "zed"); }},
      {"sidecar rewritten", [](const fs::path&, const fs::path& base) { setTimeAhead(base / "play/com.x.json"); }},
      {"sidecar folder made", [](const fs::path&, const fs::path& base) { writeFile(base / "asc/com.x.json", "{}"); }},
      {"root replaced",
       [](const fs::path& root, const fs::path& base) {
         fs::rename(root, base / "old");
         makeApp(root / "one", "renamed");
       }},
  };
  for (bool atWatchLimit : {false, true}) {
    for (const auto& [name, change] : changes) {
      SCOPED_TRACE(name + (atWatchLimit ? " (at the watch limit)" : ""));
      WatchedFixture f(atWatchLimit);
      const auto root = f.dir / "root";
      makeApp(root / "one");
      makeApp(root / "zed");
      writeFile(f.dir / "play/com.x.json", "{}");
      const std::vector<PortfolioScanner::Root> roots = {{root.string(), "R"}};
      const ScanResult first = f.scanner.scan(roots, {});
      writeFile(root / "one/pubspec.yaml", "name: renamed\n");
      EXPECT_EQ(f.scanner.scan(roots, {}), first);  // not seen by the signature

      change(root, f.dir.path());
      const auto again = f.scanner.scanShared(roots, {});
      EXPECT_NE(*again, first);
      EXPECT_EQ(again->apps.at(0).name, "renamed");
      EXPECT_EQ(f.scanner.scanShared(roots, {}), again);  // kept, not copied
    }
  }
}

TEST(PortfolioScanner, WatchLimitIsLoggedOnce) {
  testsupport::LogCapture logs;
  WatchedFixture f(true);
  const auto root = f.dir / "root";
  makeApp(root / "one");
  for (int i = 0; i < 3; ++i) {
    f.scanner.invalidate();
    EXPECT_EQ(f.scanner.scan({{root.string(), "R"}}, {}).apps.size(), 1u);
  }
  const std::string text = logs.text();
  const std::string line = "inotify watch limit reached";
  ASSERT_NE(text.find(line), std::string::npos);
  EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
}
