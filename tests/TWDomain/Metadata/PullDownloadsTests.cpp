#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <clocale>
#include <thread>

#include "MetadataTestSupport.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Metadata/PullDownloads.hpp"

using namespace tw;
using namespace tw::test;
namespace fs = std::filesystem;
using Environment = PullDownloads::Environment;

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void writeScript(const fs::path& path, const std::string& body) {
  writeFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

// A fake fastlane: records its arguments and some of its environment, and writes what a real
// download writes into the metadata (or screenshots) path it was given.
const char* kFakeFastlane = R"(
printf '%s\n' "$@" > "$FASTLANE_FAKE_DIR/args"
env > "$FASTLANE_FAKE_DIR/env"
pwd > "$FASTLANE_FAKE_DIR/cwd"
meta=""; shots=""
while [ $# -gt 0 ]; do
  case "$1" in
    --metadata_path) meta="$2"; shift ;;
    --screenshots_path) shots="$2"; shift ;;
  esac
  shift
done
if [ -n "$FASTLANE_FAKE_SILENT" ]; then exit 0; fi
if [ -n "$FASTLANE_FAKE_HANG" ]; then touch "$FASTLANE_FAKE_DIR/started"; exec sleep 600; fi
mkdir -p "$meta/en-US"
printf 'Tide Tracker' > "$meta/en-US/name.txt"
echo "out one"
echo "err one" >&2
echo "out two"
exit ${FASTLANE_FAKE_EXIT:-0}
)";

struct DownloadProject {
  TempDir dir;
  fs::path portfolio = dir / "portfolio";
  fs::path root = portfolio / "app";
  fs::path bin = dir / "bin";
  fs::path fake = dir / "fake";
  fs::path staging = dir / "staging";
  fs::path logs = dir / "logs";
  PullDownloads::Context context;

  DownloadProject() {
    fs::create_directories(root / "ios");
    fs::create_directories(root / "android");
    fs::create_directories(fake);
    writeScript(bin / "fastlane", kFakeFastlane);
    // Deterministic: no gem folders or Ruby of this machine take part.
    context.toolchain.gemBinCandidates = [](const Environment&, const std::vector<std::string>&,
                                            const std::optional<std::string>&) { return std::vector<std::string>{}; };
    context.toolchain.findRuby = [](const Environment&) { return std::optional<std::string>(); };
    context.gemLocations = {};
    context.portfolioRoots = {portfolio};
  }

  Environment base(const Environment& more = {}) const {
    Environment environment = {{"PATH", bin.string() + ":/usr/bin:/bin"},
                               {"HOME", dir.str()},
                               {"FASTLANE_FAKE_DIR", fake.string()}};
    for (const auto& [name, value] : more) environment[name] = value;
    return environment;
  }

  std::vector<std::string> args() const {
    std::vector<std::string> out;
    std::string text = readFile(fake / "args");
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
};

}  // namespace

TEST(FastlaneResolution, GemfileSearchStopsAtThePortfolioRoot) {
  DownloadProject project;
  Environment environment = project.base();
  auto& tools = project.context.toolchain;

  // Two folders above ios: the portfolio root.
  writeFile(project.portfolio / "Gemfile", "gem 'fastlane'\n");
  auto viaPortfolio = PullDownloads::resolve(project.root / "ios", environment, {}, std::nullopt, std::nullopt,
                                             project.portfolio, tools);
  EXPECT_EQ(viaPortfolio.prefix, (std::vector<std::string>{"bundle", "exec", "fastlane"}));
  EXPECT_EQ(viaPortfolio.resolution, "bundle exec (Gemfile at " + project.portfolio.string() + ")");
  EXPECT_EQ(viaPortfolio.rubyVersion, std::nullopt);

  writeFile(project.root / "ios/Gemfile", "gem 'fastlane'\n");
  auto nearest = PullDownloads::resolve(project.root / "ios/../ios", environment, {}, std::nullopt, std::nullopt,
                                        project.portfolio, tools);
  EXPECT_EQ(nearest.resolution, "bundle exec (Gemfile at " + (project.root / "ios").string() + ")");

  // A Gemfile above the portfolio root is never used.
  fs::remove(project.portfolio / "Gemfile");
  fs::remove(project.root / "ios/Gemfile");
  writeFile(project.dir / "Gemfile", "gem 'evil'\n");
  auto onPath = PullDownloads::resolve(project.root / "ios", environment, {}, std::nullopt, std::nullopt,
                                       project.portfolio, tools);
  EXPECT_EQ(onPath.prefix, (std::vector<std::string>{(project.bin / "fastlane").string()}));
  EXPECT_EQ(onPath.resolution, "fastlane on PATH (" + (project.bin / "fastlane").string() + ")");
  EXPECT_EQ(onPath.gemsVersion, std::nullopt);

  EXPECT_EQ(PullDownloads::gemfileBoundary(project.root, {project.portfolio, project.dir.path()}), project.portfolio);
  EXPECT_EQ(PullDownloads::gemfileBoundary(project.root, {project.dir / "elsewhere"}), project.root);
}

TEST(FastlaneResolution, ExecutablesAndTheNotFoundMessage) {
  DownloadProject project;
  auto& tools = project.context.toolchain;
  fs::path gems = project.dir / "gems/3.3.0/bin";
  writeScript(gems / "fastlane", "exit 0\n");
  auto inGems = PullDownloads::resolve(project.root / "ios", {{"PATH", gems.string()}}, {}, std::nullopt,
                                       std::string("3.3.5"), project.portfolio, tools);
  EXPECT_EQ(inGems.gemsVersion, "3.3.0");
  EXPECT_EQ(inGems.rubyVersion, "3.3.5");

  try {
    PullDownloads::resolve(project.root / "ios", {}, {}, std::nullopt, std::nullopt, project.portfolio, tools);
    FAIL();
  } catch (const PullDownloads::FastlaneNotFound& error) {
    EXPECT_TRUE(endsWith(error.message, "Searched: PATH is empty."));
  }

  fs::path extra = project.dir / "extra";
  fs::create_directories(extra);
  try {
    PullDownloads::resolve(project.root / "ios", {{"PATH", "/nonexistent"}}, {}, std::vector<std::string>{extra.string()},
                           std::nullopt, project.portfolio, tools);
    FAIL();
  } catch (const PullDownloads::FastlaneNotFound& error) {
    EXPECT_EQ(error.message,
              "fastlane not found — install with `gem install fastlane` (or `brew install fastlane`), or add a "
              "Gemfile to the iOS project listing fastlane as a dep so `bundle exec fastlane` works. Searched: PATH "
              "(/nonexistent), " + extra.string() + ".");
  }
  writeScript(extra / "fastlane", "exit 0\n");
  auto found = PullDownloads::resolve(project.root / "ios", {{"PATH", "/nonexistent"}}, {},
                                      std::vector<std::string>{extra.string()}, std::nullopt, project.portfolio, tools);
  EXPECT_EQ(found.resolution, "fastlane at " + (extra / "fastlane").string());
}

TEST(PullDownloads, LogFileName) {
  Regex shape(R"(\A2026-03-01T09-05-07Z-[0-9a-f]{8}\.log\z)");
  std::string name = PullDownloads::logFileName(Instant(std::chrono::seconds(1772355907)));
  EXPECT_TRUE(shape.matches(name)) << name;
  EXPECT_NE(name, PullDownloads::logFileName(Instant(std::chrono::seconds(1772355907))));

  // UTC and ASCII digits whatever the session's zone and locale.
  std::string oldLocale = std::setlocale(LC_ALL, nullptr);
  const char* oldTZ = std::getenv("TZ");
  std::string savedTZ = oldTZ ? oldTZ : "";
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  std::string berlin = PullDownloads::logFileName(Instant(std::chrono::seconds(1772355907)));
  std::setlocale(LC_ALL, oldLocale.c_str());
  if (oldTZ) ::setenv("TZ", savedTZ.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  EXPECT_TRUE(shape.matches(berlin)) << berlin;
}

TEST(PullDownloads, DeliverRefusesUnknownArguments) {
  DownloadProject project;
  for (auto [mode, source, message] : {std::tuple{"Metadata", "live", "unknown mode 'Metadata'"},
                                       std::tuple{"metadata", "draft", "unknown version_source 'draft'"}}) {
    try {
      PullDownloads::deliverDownload(project.root, mode, source, project.staging, project.logs, {}, project.base(),
                                     project.context);
      FAIL();
    } catch (const PullSpecError& error) {
      EXPECT_EQ(error.message, message);
    }
  }
  EXPECT_FALSE(pathExists(project.staging));
  EXPECT_FALSE(pathExists(project.logs));
}

TEST(PullDownloads, DeliverRunsFastlaneAndLogs) {
  DownloadProject project;
  auto result = PullDownloads::deliverDownload(
      project.root, "metadata", "live", project.staging, project.logs,
      {{"ASC_API_KEY_PATH", "/keys/AuthKey.json"}, {"ASC_APP_IDENTIFIER", "com.quorlin.tides"}},
      project.base({{"MY_API_TOKEN", "t0k3n"}, {"FASTLANE_PASSWORD", "pw"}, {"RANDOM_VAR", "x"}}), project.context);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, "out one\nout two");
  EXPECT_EQ(result.stderrText, "err one");
  EXPECT_EQ(readFile(project.staging / "fastlane/metadata/en-US/name.txt"), "Tide Tracker");

  const std::string fastlane = (project.bin / "fastlane").string();
  const std::vector<std::string> expected = {"deliver", "download_metadata", "--metadata_path",
                                             (project.staging / "fastlane/metadata").string(), "--screenshots_path",
                                             (project.staging / "fastlane/screenshots").string(), "--force", "true",
                                             "--api_key_path", "/keys/AuthKey.json", "--app_identifier",
                                             "com.quorlin.tides", "--use_live_version"};
  EXPECT_EQ(project.args(), expected);
  EXPECT_EQ(readFile(project.fake / "cwd"), (project.root / "ios").string() + "\n");

  std::string env = readFile(project.fake / "env");
  EXPECT_NE(env.find("ASC_API_KEY_PATH=/keys/AuthKey.json"), std::string::npos);
  EXPECT_NE(env.find("FASTLANE_OPT_OUT_USAGE=1"), std::string::npos);
  EXPECT_EQ(env.find("MY_API_TOKEN"), std::string::npos);
  EXPECT_EQ(env.find("FASTLANE_PASSWORD"), std::string::npos);
  EXPECT_EQ(env.find("RANDOM_VAR"), std::string::npos);

  ASSERT_EQ(result.logPath.parent_path(), project.logs);
  std::string argvLine = "# argv: " + fastlane;
  for (const auto& arg : expected) argvLine += " " + arg;
  EXPECT_EQ(readFile(result.logPath), "# download_metadata (source=live) exit=0\n" + argvLine +
                                          "\n\nout one\nout two\nerr one\n");
}

TEST(PullDownloads, DeliverEditableSilentChild) {
  DownloadProject project;
  auto result = PullDownloads::deliverDownload(project.root, "screenshots", "editable", project.staging, project.logs,
                                               {{"ASC_API_KEY_PATH", ""}}, project.base({{"FASTLANE_FAKE_SILENT", "1"}}),
                                               project.context);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, "");
  EXPECT_EQ(result.stderrText, "");
  auto args = project.args();
  EXPECT_EQ(args.size(), 8u);
  EXPECT_EQ(args[1], "download_screenshots");
  std::string log = readFile(result.logPath);
  EXPECT_EQ(log.rfind("# download_screenshots (source=editable) exit=0\n# argv: ", 0), 0u);
  EXPECT_TRUE(endsWith(log, "--force true\n\n\n"));
}

TEST(PullDownloads, FailuresBeforeTheChildRuns) {
  DownloadProject project;
  auto missing = PullDownloads::deliverDownload(project.root, "metadata", "editable", project.staging, project.logs,
                                                {}, {}, project.context);
  EXPECT_EQ(missing.exitCode, 127);
  EXPECT_EQ(missing.stdoutText, "");
  EXPECT_TRUE(endsWith(missing.stderrText, "Searched: PATH is empty."));
  EXPECT_EQ(readFile(missing.logPath), "# download_metadata (source=editable) exit=127\n# " + missing.stderrText + "\n");

  auto supply = PullDownloads::supplyDownload(project.root, project.staging, project.logs, "com.quorlin.tides",
                                              "/keys/play.json", "production", {}, project.context);
  EXPECT_EQ(supply.exitCode, 127);
  EXPECT_EQ(readFile(supply.logPath), "# supply init exit=127\n# " + supply.stderrText + "\n");

  // A Gemfile without bundler on PATH.
  writeFile(project.root / "ios/Gemfile", "gem 'fastlane'\n");
  Environment noBundle = {{"PATH", project.bin.string()}, {"FASTLANE_FAKE_DIR", project.fake.string()}};
  auto preflight = PullDownloads::deliverDownload(project.root, "metadata", "editable", project.staging, project.logs,
                                                  {}, noBundle, project.context);
  EXPECT_EQ(preflight.exitCode, 127);
  const std::string reason =
      "`bundle` not found on PATH. Install bundler with `gem install bundler` (or `brew install ruby`), then retry.";
  EXPECT_EQ(preflight.stderrText, reason);
  EXPECT_EQ(readFile(preflight.logPath),
            "# download_metadata (source=editable) exit=127\n# bundle preflight failed: " + reason + "\n\n\n");

  // A working folder that does not exist: the spawn fails.
  fs::remove_all(project.root / "android");
  auto spawn = PullDownloads::supplyDownload(project.root, project.staging, project.logs, "com.quorlin.tides",
                                             "/keys/play.json", "production", project.base(), project.context);
  EXPECT_EQ(spawn.exitCode, 127);
  EXPECT_FALSE(spawn.stderrText.empty());
  EXPECT_EQ(readFile(spawn.logPath), "# supply init exit=127\n# " + spawn.stderrText + "\n");
}

TEST(PullDownloads, BundlerRoute) {
  DownloadProject project;
  writeFile(project.root / "ios/Gemfile", "gem 'fastlane'\n");
  // A fake bundle: `check` succeeds, `exec fastlane ...` runs the fake fastlane.
  writeScript(project.bin / "bundle",
              "if [ \"$1\" = check ]; then echo \"The Gemfile's dependencies are satisfied\"; exit 0; fi\n"
              "if [ \"$1\" = exec ]; then shift 2; exec \"" + (project.bin / "fastlane").string() + "\" \"$@\"; fi\n"
              "exit 1\n");
  auto result = PullDownloads::deliverDownload(project.root, "metadata", "editable", project.staging, project.logs,
                                               {}, project.base(), project.context);
  EXPECT_EQ(result.exitCode, 0);
  std::string log = readFile(result.logPath);
  EXPECT_NE(log.find("# argv: " + (project.bin / "bundle").string() + " exec fastlane deliver download_metadata"),
            std::string::npos);
  EXPECT_NE(log.find("\n\nThe Gemfile's dependencies are satisfied\n\nout one\n"), std::string::npos);
  EXPECT_EQ(readFile(project.staging / "fastlane/metadata/en-US/name.txt"), "Tide Tracker");
}

TEST(PullDownloads, SupplyInit) {
  DownloadProject project;
  auto result = PullDownloads::supplyDownload(project.root, project.staging, project.logs, "com.quorlin.tides",
                                              "/keys/play.json", "production",
                                              project.base({{"FASTLANE_FAKE_EXIT", "3"}}), project.context);
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.stderrText, "err one");
  EXPECT_EQ(project.args(),
            (std::vector<std::string>{"supply", "init", "--package_name", "com.quorlin.tides", "--json_key",
                                      "/keys/play.json", "--metadata_path", (project.staging / "metadata").string(),
                                      "--track", "production"}));
  std::string env = readFile(project.fake / "env");
  EXPECT_NE(env.find("SUPPLY_JSON_KEY=/keys/play.json"), std::string::npos);
  EXPECT_NE(env.find("GOOGLE_APPLICATION_CREDENTIALS=/keys/play.json"), std::string::npos);
  EXPECT_EQ(readFile(project.fake / "cwd"), (project.root / "android").string() + "\n");
  EXPECT_EQ(readFile(result.logPath).rfind("# supply init (track=production) exit=3\n# argv: ", 0), 0u);
  EXPECT_EQ(readFile(project.staging / "metadata/en-US/name.txt"), "Tide Tracker");
}

TEST(PullDownloads, StopEndsTheChildAndStillReports) {
  DownloadProject project;
  std::stop_source stop;
  project.context.stop = stop.get_token();
  std::thread canceller([&] {
    while (!pathExists(project.fake / "started")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop.request_stop();
  });
  auto result = PullDownloads::deliverDownload(project.root, "metadata", "editable", project.staging, project.logs,
                                               {}, project.base({{"FASTLANE_FAKE_HANG", "1"}}), project.context);
  canceller.join();
  EXPECT_EQ(result.exitCode, -SIGTERM);
  EXPECT_EQ(readFile(result.logPath).rfind("# download_metadata (source=editable) exit=-15\n", 0), 0u);
}
