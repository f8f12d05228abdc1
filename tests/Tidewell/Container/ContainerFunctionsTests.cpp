// The container's small shared functions: job titles and journal entries, paths and
// environments, the configuration helpers and the hand-off texts.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <functional>
#include <future>

#include "ContainerFixture.hpp"
#include "TWCore/ConfigDecodingError.hpp"

namespace tw::testing {
namespace {

JobOutcome outcome(std::string kind, std::optional<std::int32_t> exitCode, std::optional<std::string> error,
                   std::vector<std::string> tail = {}, std::map<std::string, std::string> meta = {}) {
  JobOutcome result;
  result.summary.id = "abc123def456";
  result.summary.kind = std::move(kind);
  result.summary.meta = std::move(meta);
  result.exitCode = exitCode;
  result.errorMessage = std::move(error);
  result.errorTail = std::move(tail);
  return result;
}

TEST(JobKindTitleTest, KnownKindsHaveTitlesAndOthersShowAsTheyAre) {
  EXPECT_EQ(AppServices::jobKindTitle("run"), "flutter run");
  EXPECT_EQ(AppServices::jobKindTitle("deploy"), "Deploy");
  EXPECT_EQ(AppServices::jobKindTitle("flutterfire_reactivate"), "Firebase setup");
  EXPECT_EQ(AppServices::jobKindTitle("sweep"), "Refresh-all sweep");
  EXPECT_EQ(AppServices::jobKindTitle("Deploy"), "Deploy");  // outside the table: itself
  EXPECT_EQ(AppServices::jobKindTitle("appcheck-token"), "appcheck-token");
}

TEST(JobOutcomeEntryTest, OnlyRealFailuresAreJournalled) {
  struct Case {
    std::string kind;
    std::optional<std::int32_t> exit;
    std::optional<std::string> error;
    std::optional<std::string> message;  // none: no entry
  };
  const std::vector<Case> cases = {
      {"deploy", 0, std::nullopt, std::nullopt},
      {"deploy", std::nullopt, std::nullopt, std::nullopt},
      {"deploy", 0, "lane crashed", "exit 0: lane crashed"},
      {"deploy", std::nullopt, "no key", "no key"},
      {"deploy", 1, "Job CANCELLED by user", std::nullopt},
      {"deploy", 143, std::nullopt, std::nullopt},
      {"deploy", 130, std::nullopt, std::nullopt},
      {"deploy", -9, std::nullopt, std::nullopt},
      {"deploy", -15, std::nullopt, std::nullopt},
      {"deploy", -2, std::nullopt, std::nullopt},
      {"deploy", 137, std::nullopt, "exit 137"},
      {"deploy", -6, std::nullopt, "exit -6"},
      {"ship_ios", 2, std::nullopt, std::nullopt},
      {"release_submit", 2, std::nullopt, std::nullopt},
      {"deploy", 2, std::nullopt, "exit 2"},
      {"deploy", 1, "", "exit 1: "},
  };
  for (const auto& c : cases) {
    auto entry = AppServices::jobOutcomeEntry(outcome(c.kind, c.exit, c.error));
    ASSERT_EQ(entry.has_value(), c.message.has_value()) << c.kind << " " << c.exit.value_or(999);
    if (entry) {
      EXPECT_EQ(entry->message, *c.message);
      EXPECT_EQ(entry->category, c.kind);
    }
  }
}

TEST(JobOutcomeEntryTest, NumbersAreWrittenTheSameInAGermanLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  auto entry = AppServices::jobOutcomeEntry(outcome("deploy", 12345, std::nullopt));
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->message, "exit 12345");
}

TEST(JobOutcomeEntryTest, TailAndContext) {
  auto entry = AppServices::jobOutcomeEntry(
      outcome("deploy", 1, std::nullopt, {"first", "second"}, {{"origin", "cli"}, {"appId", "weather_now"}}));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->message, "exit 1\nfirst\nsecond");
  EXPECT_EQ(entry->context, (std::map<std::string, std::string>{
                                {"jobId", "abc123def456"}, {"origin", "cli"}, {"appId", "weather_now"}}));
  auto bare = AppServices::jobOutcomeEntry(outcome("pull", 3, std::nullopt));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->context, (std::map<std::string, std::string>{{"jobId", "abc123def456"}, {"origin", "gui"}}));
}

TEST(VersionTextTest, ShortVersionAndBuild) {
  EXPECT_EQ(AppServices::versionText("1.4.2", "318"), "1.4.2 (318)");
  EXPECT_EQ(AppServices::versionText(std::nullopt, "42"), "(42)");
  EXPECT_EQ(AppServices::versionText("0.1.0", std::nullopt), "0.1.0");
  EXPECT_FALSE(AppServices::versionText(std::nullopt, std::nullopt));
}

TEST(ConfigTextTest, LoadFailureTextNamesWhatIsWrongAndWhereThenThePath) {
  auto decodingFailure = [](const std::string& json) -> ConfigDecodingError {
    try {
      TWConfig::decode(json);
    } catch (const ConfigDecodingError& error) {
      return error;
    }
    ADD_FAILURE() << "decoded: " << json;
    return ConfigDecodingError::dataCorrupted({});
  };
  const std::string path = "/data/Tidewell/config.json";
  struct Case {
    std::function<std::string()> text;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {[&] {
         return AppServices::configLoadFailureText(decodingFailure(R"({"google": {"serviceAccountJson": 5}})"), path);
       },
       "wrong value type at `google.serviceAccountJson` — expected String"},
      {[&] { return AppServices::configLoadFailureText(decodingFailure("[1]"), path); },
       "wrong value type — expected Dictionary<String, Any>"},
      {[&] {
         return AppServices::configLoadFailureText(decodingFailure(R"({"portfolioRoots": [{"path": null}]})"), path);
       },
       "null where a String was expected at `portfolioRoots.Index 0.path`"},
      {[&] {
         return AppServices::configLoadFailureText(ConfigDecodingError::keyNotFound("portfolioRoots", {}), path);
       },
       "missing key `portfolioRoots`"},
      {[&] {
         return AppServices::configLoadFailureText(decodingFailure(R"({"portfolioRoots": [{}]})"), path);
       },
       "missing key `path` at `portfolioRoots.Index 0`"},
      {[&] { return AppServices::configLoadFailureText(TWConfigError::duplicateRootPath("/a"), path); },
       "portfolio roots contain duplicate path: /a"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.detail);
    EXPECT_EQ(testCase.text(), "config.json failed to load: " + testCase.detail + "\n" + path);
  }
  const std::string syntax = AppServices::configLoadFailureText(decodingFailure("{"), path);
  EXPECT_TRUE(syntax.starts_with("config.json failed to load: The given data was not valid JSON: ")) << syntax;
  EXPECT_EQ(std::count(syntax.begin(), syntax.end(), '\n'), 1);
}

TEST(ConfigTextTest, ConfigsDifferByValue) {
  TWConfig a;
  TWConfig b;
  b.flutter.org = "com.example";
  EXPECT_FALSE(AppServices::configsDiffer(std::nullopt, std::nullopt));
  EXPECT_TRUE(AppServices::configsDiffer(std::nullopt, a));
  EXPECT_TRUE(AppServices::configsDiffer(a, b));
  EXPECT_FALSE(AppServices::configsDiffer(b, b));
}

class PathFunctionsTest : public ContainerTest {};

TEST_F(PathFunctionsTest, EnvironmentPrependingPath) {
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  ::setenv("PATH", "/usr/bin:/bin", 1);
  EXPECT_EQ(AppServices::environmentPrependingPath(std::nullopt).at("PATH"), "/usr/bin:/bin");
  EXPECT_EQ(AppServices::environmentPrependingPath("").at("PATH"), "/usr/bin:/bin");
  EXPECT_EQ(AppServices::environmentPrependingPath("/opt/a:/opt/b").at("PATH"), "/opt/a:/opt/b:/usr/bin:/bin");
  EXPECT_EQ(AppServices::environmentPrependingPath("/x").at("HOME"), home_.string());
  ::unsetenv("PATH");
  EXPECT_EQ(AppServices::environmentPrependingPath("/opt/a").at("PATH"), "/opt/a");
  EXPECT_FALSE(AppServices::environmentPrependingPath(std::nullopt).contains("PATH"));
  ::setenv("PATH", saved.c_str(), 1);
}

TEST_F(PathFunctionsTest, ExecutablePathSearchesOnlyTheGivenList) {
  const fs::path one = home_ / "one";
  const fs::path two = home_ / "two";
  writeFile(one / "tool", "#!/bin/sh\n");  // not executable
  writeFile(two / "tool", "#!/bin/sh\n");
  ::chmod((two / "tool").c_str(), 0755);
  fs::create_directories(two / "dir-tool");
  EXPECT_EQ(AppServices::executablePath("tool", ":" + one.string() + "::" + two.string() + ":"), (two / "tool").string());
  EXPECT_FALSE(AppServices::executablePath("tool", one.string()));
  EXPECT_FALSE(AppServices::executablePath("tool", std::nullopt));
  EXPECT_FALSE(AppServices::executablePath("tool", ""));
  EXPECT_FALSE(AppServices::executablePath("dir-tool", two.string()));
}

TEST_F(PathFunctionsTest, InsidePortfolioRoots) {
  const fs::path apps = home_ / "a" / "apps";
  fs::create_directories(apps / "x");
  fs::create_directories(home_ / "a" / "apps2");
  fs::create_directories(home_ / "outside");
  fs::create_directory_symlink(apps / "x", home_ / "outside" / "link");
  const std::vector<TWConfig::PortfolioRoot> roots{TWConfig::PortfolioRoot(apps.string())};
  EXPECT_TRUE(AppServices::isInsidePortfolioRoots(apps, roots));
  EXPECT_TRUE(AppServices::isInsidePortfolioRoots(apps / "x", roots));
  EXPECT_TRUE(AppServices::isInsidePortfolioRoots(home_ / "outside" / "link", roots));
  EXPECT_FALSE(AppServices::isInsidePortfolioRoots(home_ / "a" / "apps2", roots));
  EXPECT_FALSE(AppServices::isInsidePortfolioRoots(apps, {}));
  EXPECT_TRUE(AppServices::isInsidePortfolioRoots(apps / "x", {TWConfig::PortfolioRoot("~/a/apps")}));
  // A root of "/" holds everything.
  EXPECT_TRUE(AppServices::isInsidePortfolioRoots(home_ / "outside", {TWConfig::PortfolioRoot("/")}));
  EXPECT_TRUE(AppServices::isInsidePortfolioRoots("/", {TWConfig::PortfolioRoot("/")}));
}

TEST(HandoffTakeoverTest, TextsAndHeadlessAnswer) {
  const std::string takeover =
      " Taking over replaces its staged input and pastes a new prompt; whoever started it will read your result "
      "instead of theirs.";
  EXPECT_EQ(AppServices::handoffTakeoverMessage("cs_review_inbox"), "A cs_review_inbox handoff is already running");
  EXPECT_EQ(AppServices::handoffTakeoverInformative("Claude Code", "5 minutes ago"),
            "Started by Claude Code 5 minutes ago." + takeover);
  EXPECT_EQ(AppServices::handoffTakeoverInformative("you", std::nullopt), "Started by you." + takeover);
  EXPECT_EQ(AppServices::handoffTakeoverInformative(std::nullopt, "yesterday"), "Started yesterday." + takeover);
  EXPECT_EQ(AppServices::handoffTakeoverInformative(std::nullopt, std::nullopt), "Started." + takeover);
  AppServices::HandoffTakeoverDeclined declined("cs_review_inbox");
  EXPECT_EQ(declined.feature(), "cs_review_inbox");
  EXPECT_STREQ(declined.what(), "Kept the cs_review_inbox handoff that was already running.");
}

TEST_F(ContainerTest, HeadlessTakeoverKeepsTheRunningHandoff) {
  AppServices& services = make();
  EXPECT_FALSE(services.confirmHandoffTakeover("privacy_policy", "Codex", std::chrono::system_clock::now()));
}

TEST_F(ContainerTest, AnEditorThatFailsToOpenShowsTheFolderInstead) {
  std::promise<fs::path> revealed;
  std::string preset;
  customize_ = [&](AppServices::Environment& environment) {
    environment.openEditor = [&](const fs::path&, const std::string& chosen, const std::optional<std::string>&) {
      preset = chosen;
      throw std::runtime_error("Custom editor selected but no app name set.");
    };
    environment.revealFolder = [&](const fs::path& folder) { revealed.set_value(folder); };
  };
  AppServices& services = make();
  services.openInEditor("/srv/apps/weather_now");
  auto future = revealed.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(future.get(), "/srv/apps/weather_now");
  EXPECT_EQ(preset, TWConfig::defaults().editor.value_or(TWConfig::Editor{}).preset);
  auto toast = toasts_->all().back();
  EXPECT_EQ(std::get<0>(toast), ToastTone::warn);
  EXPECT_EQ(std::get<1>(toast), "Could not open editor — revealing in Finder");
  EXPECT_EQ(std::get<2>(toast), "Custom editor selected but no app name set. Pick your editor in Settings → Editor.");
}

// A file the editor could not open is shown selected in the file manager, never handed to the
// folder opener (the desktop opener would run a script or a .desktop file).
TEST_F(ContainerTest, AFileTheEditorCouldNotOpenIsShownSelected) {
  const fs::path file = home_ / "apps" / "weather_now" / "lib" / "main.dart";
  writeFile(file, "void main() {}\n");
  std::promise<fs::path> selected;
  std::atomic<int> folderReveals{0};
  fs::path opened;
  customize_ = [&](AppServices::Environment& environment) {
    environment.openEditor = [&](const fs::path& path, const std::string&, const std::optional<std::string>&) {
      opened = path;
      throw std::runtime_error("zed is not installed");
    };
    environment.revealFolder = [&](const fs::path&) { ++folderReveals; };
    environment.selectInFileManager = [&](const fs::path& path) { selected.set_value(path); };
  };
  AppServices& services = make();
  services.openInEditor(file.string());
  auto future = selected.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(future.get(), file);
  EXPECT_EQ(opened, file);
  EXPECT_EQ(folderReveals, 0);
}

// The update feed is checked every half hour, not in a loop (each failed check logs a line).
TEST_F(ContainerTest, TheUpdateFeedChecksAtTheDefaultInterval) {
  AppServices& services = make();
  EXPECT_EQ(services.updateFeed->interval(), std::chrono::minutes(30));
}

TEST_F(ContainerTest, RunningWorkListsJobsShipRunsAndGitByAppName) {
  writePortfolioConfig();
  AppServices& services = make();
  EXPECT_TRUE(services.runningWork().empty());
  services.setConfig(services.configStore->ensureLoaded());
  services.rescan(false);
  services.jobs->create("deploy", {{"appId", "weather_now"}, {"lane", "internal"}});
  services.jobs->create("sweep");
  services.jobs->create("pull", {{"appId", "gone_app"}});
  EXPECT_EQ(services.runningWork(), (std::vector<std::string>{"Deploy \u00b7 weather_now \u00b7 (internal)",
                                                              "Refresh-all sweep", "Store pull \u00b7 gone_app"}));
}

TEST_F(ContainerTest, RescanWaitsForAConfigurationAndStoresOnlyChangedResults) {
  writePortfolioConfig();
  AppServices& services = make();
  int scans = 0, scanning = 0;
  services.addObserver([&](AppServices::Property property) {
    if (property == AppServices::Property::scan) ++scans;
    if (property == AppServices::Property::isScanning) ++scanning;
  });
  services.rescan(true);
  EXPECT_EQ(scanning, 0);
  EXPECT_FALSE(services.scan());

  services.setConfig(services.configStore->ensureLoaded());
  services.rescan(false);
  EXPECT_EQ(scans, 1);
  EXPECT_EQ(scanning, 2);  // on, then off
  services.rescan(true);
  EXPECT_EQ(scans, 1);  // the same apps: observers are not woken
  EXPECT_FALSE(services.isScanning());

  writeFile(home_ / "apps" / "second_app" / "pubspec.yaml", "name: second_app\n");
  fs::create_directories(home_ / "apps" / "second_app" / "ios");
  (*services.rescanBox)();  // still the placeholder: the boot fills the box
  EXPECT_EQ(scans, 1);
  services.rescan(true);
  EXPECT_EQ(scans, 2);
  EXPECT_EQ(services.scan()->apps.size(), 2u);
}

}  // namespace
}  // namespace tw::testing
