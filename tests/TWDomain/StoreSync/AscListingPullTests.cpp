#include <gtest/gtest.h>

#include <stop_token>

#include "PulledListingTestSupport.hpp"
#include "TWDomain/StoreSync/AscListingPull.hpp"
#include "TWDomain/StoreSync/PulledListingRecord.hpp"

using namespace tw;
using namespace tw::test;
namespace fs = std::filesystem;
using Result = PullDownloads::DeliverDownloadResult;
using Environment = PullDownloads::Environment;

namespace {

struct DownloadCall {
  std::string mode;
  std::string source;
  fs::path staging;
  Environment extra;
};

// The store as deliver would download it, with scripted outcomes per (mode, source).
struct FakeStore {
  std::map<std::string, std::map<std::string, std::string>> text;  // locale -> file -> content
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> shots;  // locale -> (name, bytes)
  std::map<std::string, Result> outcomes;  // "metadata/live" -> result (exit 0 when absent)
  std::optional<std::string> icon = std::string("ICONPNG");
  std::function<void()> onIcon;
  std::vector<DownloadCall> calls;
  std::vector<std::string> iconSources;
  fs::path logs;
  std::function<void(const DownloadCall&)> afterDownload;
  int logCounter = 0;

  AscPull::Deps deps() {
    AscPull::Deps d;
    d.runDeliverDownload = [this](const fs::path&, const std::string& mode, const std::string& source,
                                  const fs::path& staging, const fs::path& logDir, const Environment& extra,
                                  std::stop_token) {
      calls.push_back({mode, source, staging, extra});
      Result result = outcomes.count(mode + "/" + source) ? outcomes[mode + "/" + source] : Result{};
      if (result.logPath.empty()) {
        result.logPath = logDir / ("2026-03-01T09-05-0" + std::to_string(logCounter++) + "Z-3f9a0c1e.log");
        writeFile(result.logPath, "# log\n");
      }
      if (result.exitCode == 0 && mode == "metadata") {
        for (const auto& [locale, files] : text)
          for (const auto& [file, content] : files) writeFile(staging / "fastlane/metadata" / locale / file, content);
      }
      if (result.exitCode == 0 && mode == "screenshots") {
        for (const auto& [locale, list] : shots)
          for (const auto& [name, bytes] : list) writeFile(staging / "fastlane/screenshots" / locale / name, bytes);
      }
      if (afterDownload) afterDownload(calls.back());
      return result;
    };
    d.fetchStoreIcon = [this](const std::string&, const std::string& source, std::stop_token) {
      iconSources.push_back(source);
      if (onIcon) onIcon();
      return icon;
    };
    return d;
  }
};

struct PullWorld {
  TempDir dir;
  fs::path project = dir / "app";
  fs::path runtime = dir / "data";
  FakeStore store;
  Environment env = {{"ASC_API_KEY_PATH", "/keys/AuthKey.p8"}, {"ASC_APP_IDENTIFIER", "com.example.tides"}};

  PullWorld() {
    fs::create_directories(project / "ios");
    store.logs = runtime / "asc-pull-logs";
  }

  AscPullResult run(const AscPullSpec& spec, const std::vector<std::string>& available = {},
                    const AscPull::ApplyWrapper& wrapper = nullptr, std::stop_token stop = {}) {
    return AscPull(store.deps()).run(project, runtime, "com.example.tides", spec, available, env, wrapper, stop);
  }
  std::vector<std::string> stagingRoots() const { return filesUnder(runtime / "asc-pull-temp"); }
  bool stagingLeft() const {
    std::error_code ec;
    return !fs::is_empty(runtime / "asc-pull-temp", ec);
  }
  fs::path meta(const std::string& locale, const std::string& file) const {
    return project / "ios/fastlane/metadata" / locale / file;
  }
};

AscPullSpec spec(std::vector<std::string> locales, std::optional<std::vector<std::string>> fields,
                 std::optional<std::vector<std::string>> classes, bool icon, std::string source = "live") {
  AscPullSpec s;
  s.source = std::move(source);
  s.locales = PlayPullLocales::list(std::move(locales));
  s.fields = std::move(fields);
  s.deviceClasses = std::move(classes);
  s.pullIcon = icon;
  return s;
}

Result failed(int code, std::string out, std::string log = "") {
  Result r;
  r.exitCode = code;
  r.stdoutText = std::move(out);
  r.stderrText = std::move(log);
  return r;
}

template <typename F>
PullFailedError expectPullFailure(F&& body) {
  try {
    body();
  } catch (const PullFailedError& error) {
    return error;
  }
  ADD_FAILURE() << "no PullFailedError";
  return PullFailedError("");
}

}  // namespace

TEST(AscPullRun, PullsTextScreenshotsAndIconBehindOneSnapshot) {
  PullWorld w;
  w.store.text["ko"] = {{"name.txt", "조수"}, {"description.txt", " \n"}};
  w.store.text["en-US"] = {{"name.txt", "Tides"}, {"description.txt", "Tide tables.\n"}};
  w.store.shots["en-US"] = {{"0_APP_IPHONE_65_0.png", pngHeader(1242, 2688)}};
  writeFile(w.meta("ko", "description.txt"), "로컬 설명");
  writeFile(w.project / "ios/fastlane/screenshots/en-US/iphone65/7.png", "stale");
  writeFile(w.project / "ios/fastlane/screenshots/en-US/iphone65/README.txt", "kept");

  const auto result =
      w.run(spec({"ko-KR", "ko", "en-US"}, std::vector<std::string>{"name", "description", "keywords"},
                 std::vector<std::string>{"iphone-65"}, true));

  EXPECT_EQ(result.writtenFiles, (std::vector<std::string>{
                                     "ios/fastlane/metadata/ko/name.txt",
                                     "ios/fastlane/metadata/en-US/name.txt",
                                     "ios/fastlane/metadata/en-US/description.txt",
                                     "ios/fastlane/screenshots/en-US/iphone65/1.png",
                                     "ios/fastlane/metadata/ko/appstore_icon.png",
                                     "ios/fastlane/metadata/en-US/appstore_icon.png",
                                 }));
  EXPECT_EQ(result.skippedTargets, (std::vector<std::string>{
                                       "metadata:description (ko) — store empty, kept local",
                                       "metadata:keywords (ko)",
                                       "metadata:keywords (en-US)",
                                       "screenshots:iphone-65 (ko)",
                                   }));
  EXPECT_EQ(readFile(w.meta("ko", "description.txt")), "로컬 설명");
  EXPECT_EQ(readFile(w.meta("en-US", "appstore_icon.png")), "ICONPNG");
  EXPECT_FALSE(present(w.project / "ios/fastlane/screenshots/en-US/iphone65/7.png"));
  EXPECT_TRUE(present(w.project / "ios/fastlane/screenshots/en-US/iphone65/README.txt"));
  ASSERT_TRUE(result.snapshotID);
  EXPECT_EQ(readFile(w.runtime / "asc-pull-backups" / *result.snapshotID / "ios/fastlane/screenshots/en-US/iphone65/7.png"),
            "stale");
  EXPECT_EQ(result.logID, "2026-03-01T09-05-01Z-3f9a0c1e");  // the screenshot download's log
  EXPECT_FALSE(result.fallbackApplied);
  EXPECT_EQ(result.effectiveSource, "live");
  EXPECT_EQ(w.store.iconSources, std::vector<std::string>{"live"});
  ASSERT_EQ(w.store.calls.size(), 2u);
  EXPECT_EQ(w.store.calls[0].mode, "metadata");
  EXPECT_EQ(w.store.calls[0].extra, w.env);
  EXPECT_EQ(w.store.calls[1].mode, "screenshots");
  EXPECT_FALSE(w.stagingLeft());

  const auto record = AscPullLastStore::read(w.runtime, "com.example.tides");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->values, (AscPullLast::Values{{"ko", {{"name", "조수"}, {"description", " \n"}}},
                                                 {"en-US", {{"name", "Tides"}, {"description", "Tide tables.\n"}}}}));
}

TEST(AscPullRun, NothingRequestedRunsNothingAndWritesNothing) {
  PullWorld w;
  const auto result = w.run(spec({"en-US"}, std::nullopt, std::vector<std::string>{}, false, "editable"));
  EXPECT_EQ(result, (AscPullResult{{}, std::nullopt, "no-log", {}, false, "editable"}));
  EXPECT_TRUE(w.store.calls.empty());
  EXPECT_TRUE(w.store.iconSources.empty());
  EXPECT_FALSE(present(AscPullLastStore::fileURL(w.runtime, "com.example.tides")));
  EXPECT_FALSE(w.stagingLeft());
  EXPECT_FALSE(present(w.runtime / "asc-pull-backups"));
}

TEST(AscPullRun, IconNotes) {
  struct Case {
    const char* name;
    std::optional<std::string> key;
    std::optional<std::string> icon;
    std::vector<std::string> notes;
    std::size_t fetches;
  } cases[] = {
      {"no key", std::nullopt, std::string("PNG"), {"icon (no ASC API key configured)"}, 0},
      {"empty key", std::string(""), std::string("PNG"), {"icon (no ASC API key configured)"}, 0},
      {"no icon on version", std::string("/k.p8"), std::nullopt, {"icon (no storeIcon set on this version)"}, 1},
  };
  for (const auto& c : cases) {
    PullWorld w;
    w.env.erase("ASC_API_KEY_PATH");
    if (c.key) w.env["ASC_API_KEY_PATH"] = *c.key;
    w.store.icon = c.icon;
    const auto result = w.run(spec({"en-US", "ja"}, std::nullopt, std::nullopt, true));
    EXPECT_EQ(result.skippedTargets, c.notes) << c.name;
    EXPECT_EQ(w.store.iconSources.size(), c.fetches) << c.name;
    EXPECT_TRUE(result.writtenFiles.empty()) << c.name;
  }

  PullWorld w;
  w.store.text["en-US"] = {{"name.txt", "Tides"}};
  w.store.onIcon = [] { throw std::runtime_error("HTTP 401 NOT_AUTHORIZED"); };
  const auto error = expectPullFailure([&] { w.run(spec({"en-US"}, std::vector<std::string>{"name"}, std::nullopt, true)); });
  EXPECT_EQ(error.message, "fetching App Store icon failed: HTTP 401 NOT_AUTHORIZED");
  EXPECT_EQ(error.logPath, w.store.logs / "2026-03-01T09-05-00Z-3f9a0c1e.log");
  EXPECT_FALSE(present(w.meta("en-US", "name.txt")));
  EXPECT_TRUE(w.stagingLeft());
}

TEST(AscPullRun, NoLiveVersionFallsBackToEditableOnce) {
  PullWorld w;
  w.store.text["en-US"] = {{"name.txt", "Editable name"}};
  w.store.outcomes["metadata/live"] = failed(1, "[!] No live app was found for com.example.tides");
  w.store.afterDownload = [](const DownloadCall& call) {
    if (call.source == "live") writeFile(call.staging / "fastlane/metadata/en-US/subtitle.txt", "half download");
  };
  const auto result = w.run(spec({"en-US"}, std::vector<std::string>{"name", "subtitle"},
                                 std::vector<std::string>{"iphone-65"}, true));
  EXPECT_TRUE(result.fallbackApplied);
  EXPECT_EQ(result.effectiveSource, "editable");
  ASSERT_EQ(w.store.calls.size(), 3u);
  EXPECT_EQ(w.store.calls[1].source, "editable");
  EXPECT_EQ(w.store.calls[2].source, "editable");  // screenshots go straight to the editable version
  EXPECT_EQ(w.store.iconSources, std::vector<std::string>{"editable"});
  EXPECT_EQ(readFile(w.meta("en-US", "name.txt")), "Editable name");
  EXPECT_FALSE(present(w.meta("en-US", "subtitle.txt")));  // the failed attempt's files were cleared
  EXPECT_EQ(AscPullLastStore::read(w.runtime, "com.example.tides")->source, "editable");

  // A second failure ends the run with the retry's log.
  PullWorld again;
  again.store.outcomes["metadata/live"] = failed(1, "could not find a live version");
  again.store.outcomes["metadata/editable"] = failed(2, "[!] No editable version");
  const auto error = expectPullFailure([&] { again.run(spec({"en-US"}, std::vector<std::string>{"name"}, std::nullopt, false)); });
  EXPECT_EQ(error.message, "fastlane deliver download_metadata exited 2 — No editable version");
  EXPECT_EQ(error.logPath, again.store.logs / "2026-03-01T09-05-01Z-3f9a0c1e.log");
  EXPECT_EQ(again.store.calls.size(), 2u);
}

TEST(AscPullRun, DownloadFailuresLeaveTheProjectAlone) {
  struct Case {
    const char* name;
    std::string source;
    std::map<std::string, Result> outcomes;
    std::string message;
    std::size_t calls;
  } cases[] = {
      {"editable has no fallback", "editable", {{"metadata/editable", failed(1, "", "error: No live app was found")}},
       "fastlane deliver download_metadata exited 1 — error: No live app was found", 1},
      {"fastlane missing", "live", {{"metadata/live", failed(127, "", "fastlane not found")}},
       "fastlane deliver download_metadata exited 127", 1},
      {"screenshots already exist", "live",
       {{"screenshots/live", failed(0, "Couldn't download already existing screenshots")}},
       "fastlane deliver download_screenshots could not download the store's screenshots (it exits 0 on that) — "
       "nothing was imported; see the log",
       2},
      {"screenshots fail after metadata", "live", {{"screenshots/live", failed(5, "ERROR: boom")}},
       "fastlane deliver download_screenshots exited 5 — ERROR: boom", 2},
  };
  for (const auto& c : cases) {
    PullWorld w;
    w.store.text["en-US"] = {{"name.txt", "Store"}};
    w.store.outcomes = c.outcomes;
    writeFile(w.meta("en-US", "name.txt"), "Local");
    const auto error = expectPullFailure([&] {
      w.run(spec({"en-US"}, std::vector<std::string>{"name"}, std::vector<std::string>{"iphone-65"}, false, c.source));
    });
    EXPECT_EQ(error.message, c.message) << c.name;
    EXPECT_EQ(error.logPath, w.store.logs / ("2026-03-01T09-05-0" + std::to_string(c.calls - 1) + "Z-3f9a0c1e.log"))
        << c.name;
    EXPECT_FALSE(error.snapshotID) << c.name;
    EXPECT_EQ(w.store.calls.size(), c.calls) << c.name;
    EXPECT_EQ(readFile(w.meta("en-US", "name.txt")), "Local") << c.name;
    EXPECT_TRUE(w.stagingLeft()) << c.name;
    EXPECT_FALSE(present(AscPullLastStore::fileURL(w.runtime, "com.example.tides"))) << c.name;
  }
}

TEST(AscPullRun, LocalesAreCheckedBeforeAnyDownload) {
  PullWorld w;
  AscPullSpec all = spec({}, std::vector<std::string>{"name"}, std::nullopt, false);
  all.locales = PlayPullLocales::all();
  const auto none = expectPullFailure([&] { w.run(all, {}); });
  EXPECT_EQ(none.message, "No locales available to pull");
  EXPECT_FALSE(none.logPath);
  EXPECT_TRUE(fs::is_directory(w.runtime / "asc-pull-temp"));

  for (const std::string bad : {"../../../etc", "x/../../y", "", ".", "en US"}) {
    const auto error = expectPullFailure([&] { w.run(spec({"en-US", bad}, std::vector<std::string>{"name"}, std::nullopt, false)); });
    EXPECT_NE(error.message.find("Not a locale code"), std::string::npos) << bad;
  }
  EXPECT_TRUE(w.store.calls.empty());

  w.store.text["de-DE"] = {{"name.txt", "Gezeiten"}};
  const auto result = w.run(all, {"de-DE", "de-DE"});
  EXPECT_EQ(result.writtenFiles, std::vector<std::string>{"ios/fastlane/metadata/de-DE/name.txt"});
}

TEST(AscPullRun, CancellationAndApplyWrapperStopBeforeTheProjectChanges) {
  {
    PullWorld w;
    w.store.text["en-US"] = {{"name.txt", "Store"}};
    std::stop_source stopper;
    w.store.afterDownload = [&](const DownloadCall&) { stopper.request_stop(); };
    EXPECT_THROW(w.run(spec({"en-US"}, std::vector<std::string>{"name"}, std::nullopt, false), {}, nullptr,
                       stopper.get_token()),
                 AscPullCancelled);
    EXPECT_FALSE(present(w.meta("en-US", "name.txt")));
    EXPECT_TRUE(w.stagingLeft());
  }
  {
    PullWorld w;
    w.store.text["en-US"] = {{"name.txt", "Store"}};
    struct LaneBusy : std::runtime_error {
      using std::runtime_error::runtime_error;
    };
    EXPECT_THROW(w.run(spec({"en-US"}, std::vector<std::string>{"name"}, std::nullopt, false), {},
                       [](const AscPull::ApplyStep&) -> PullPromoteOutcome { throw LaneBusy("content lane busy"); }),
                 LaneBusy);
    EXPECT_FALSE(present(w.meta("en-US", "name.txt")));
    EXPECT_FALSE(present(AscPullLastStore::fileURL(w.runtime, "com.example.tides")));
  }
  {
    PullWorld w;
    w.store.text["en-US"] = {{"name.txt", "Store"}};
    int wrapped = 0;
    const auto result = w.run(spec({"en-US"}, std::vector<std::string>{"name"}, std::nullopt, false), {},
                              [&](const AscPull::ApplyStep& step) {
                                ++wrapped;
                                return step();
                              });
    EXPECT_EQ(wrapped, 1);
    EXPECT_EQ(result.writtenFiles, std::vector<std::string>{"ios/fastlane/metadata/en-US/name.txt"});
  }
}

TEST(AscPullRun, ProjectLinkedOutsideIsRefusedAndLastPulledFailureIsOnlyLogged) {
  PullWorld w;
  w.store.text["en-US"] = {{"name.txt", "Store"}};
  const fs::path outside = w.dir / "outside";
  fs::create_directories(outside);
  fs::create_directories(w.project / "ios/fastlane/metadata");
  fs::create_symlink(outside, w.project / "ios/fastlane/metadata/en-US");
  EXPECT_THROW(w.run(spec({"en-US"}, std::vector<std::string>{"name"}, std::nullopt, false)), PullSpecError);
  EXPECT_TRUE(filesUnder(outside).empty());

  fs::remove(w.project / "ios/fastlane/metadata/en-US");
  fs::remove_all(w.runtime / "asc-pull-temp");
  writeFile(w.runtime / "caches/asc-pull-last", "a file where the folder belongs");
  const auto result = w.run(spec({"en-US"}, std::vector<std::string>{"name"}, std::nullopt, false));
  EXPECT_EQ(result.writtenFiles, std::vector<std::string>{"ios/fastlane/metadata/en-US/name.txt"});
  EXPECT_FALSE(w.stagingLeft());
}

// The real download path: fastlane is a script first on PATH (or behind a fake Bundler when the
// iOS folder has a Gemfile) that writes what deliver writes.
TEST(AscPullRun, LiveDepsRunFastlaneFromPathOrThroughBundler) {
  for (const bool bundler : {false, true}) {
    PullWorld w;
    const fs::path bin = w.dir / "bin";
    writeExecutable(bin / "fastlane", R"(
echo "$*" >> "$FASTLANE_FAKE_ARGS"
meta=""
while [ $# -gt 0 ]; do
  case "$1" in --metadata_path) meta="$2"; shift ;; esac
  shift
done
mkdir -p "$meta/en-US" && printf 'Tide Tracker' > "$meta/en-US/name.txt"
echo "[09:00:00]: Successfully downloaded"
)");
    if (bundler) {
      writeFile(w.project / "ios/Gemfile", "gem 'fastlane'\n");
      writeExecutable(bin / "bundle", "if [ \"$1\" = check ]; then exit 0; fi\n"
                                      "if [ \"$1\" = exec ]; then echo bundler >> \"$FASTLANE_FAKE_ARGS\"; shift 2; exec \"" +
                                          (bin / "fastlane").string() + "\" \"$@\"; fi\nexit 1\n");
    }
    const fs::path args = w.dir / "args";
    PullDownloads::Context context;
    context.toolchain.gemBinCandidates = [](const Environment&, const std::vector<std::string>&,
                                            const std::optional<std::string>&) { return std::vector<std::string>{}; };
    context.toolchain.findRuby = [](const Environment&) { return std::optional<std::string>(); };
    context.gemLocations = {};
    const Environment base = {{"PATH", bin.string() + ":/usr/bin:/bin"}, {"HOME", w.dir.str()}, {"FASTLANE_FAKE_ARGS", args.string()}};
    AscPull pull(AscPull::Deps::live(nullptr, [base] { return base; }, context));

    const auto result = pull.run(w.project, w.runtime, "com.example.tides",
                                 spec({"en-US"}, std::vector<std::string>{"name"}, std::nullopt, false), {}, w.env);
    EXPECT_EQ(readFile(w.meta("en-US", "name.txt")), "Tide Tracker") << bundler;
    EXPECT_TRUE(present(w.runtime / "asc-pull-logs" / (result.logID + ".log"))) << bundler;
    const std::string calls = readFile(args);
    EXPECT_NE(calls.find("deliver download_metadata"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("bundler") != std::string::npos, bundler) << calls;
  }
}
