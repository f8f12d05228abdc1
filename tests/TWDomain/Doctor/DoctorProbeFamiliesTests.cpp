#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "TWDomain/Doctor/CredentialChoice.hpp"
#include "TWDomain/Doctor/DoctorProbeEngine.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeText;

// Every dependency answers "nothing there" unless a test says otherwise.
DoctorProbeEngine::Deps quietDeps() {
  DoctorProbeEngine::Deps deps;
  deps.probeTimeout = 5;
  deps.loadDauSA = deps.loadCrashlyticsSA = deps.loadPlaySA = [](const std::string&) {};
  deps.loadUserADC = []() -> std::string { throw GoogleCredsError::userAdc("no ADC"); };
  deps.introspectScope = [](const std::string&) { return std::string(); };
  deps.adcFixCommand = [] { return std::string("gcloud auth application-default login"); };
  deps.adcFileExists = [] { return false; };
  deps.discoverASCKeys = [](const std::string&) { return std::vector<std::string>{}; };
  deps.ascKeyID = [](const std::string&) -> std::string { throw AscKeyFileInvalid("bad"); };
  deps.ascKeyPath = [] { return std::optional<std::string>(); };
  deps.loadASCKey = [](const std::string& path) -> AscKeyWrapper { throw AscKeyFileInvalid(path + " is not a key"); };
  deps.mintJWT = [](const AscKeyWrapper&) {};
  deps.which = [](const std::string&) { return std::optional<std::string>(); };
  deps.resolveFastlane = [] { return std::string("fastlane on PATH (/usr/bin/fastlane)"); };
  deps.resolveADB = [] { return std::optional<std::string>(); };
  deps.isDarwin = false;
  deps.scanApps = [] { return std::vector<DoctorProbeEngine::AppRow>{}; };
  deps.scanWarnings = [] { return std::vector<std::string>{}; };
  deps.iosScreenshotOrderWarnings = [] { return std::vector<std::string>{}; };
  deps.now = [] { return std::chrono::system_clock::now(); };
  return deps;
}

const DoctorSection& sectionOf(const DoctorReport& report, const std::string& id) {
  for (const auto& section : report.sections)
    if (section.id == id) return section;
  throw std::logic_error("no section " + id);
}

const DoctorProbe& probeOf(const DoctorSection& section, const std::string& id) {
  for (const auto& probe : section.probes)
    if (probe.id == id) return probe;
  throw std::logic_error("no probe " + id);
}

std::vector<std::string> idsAndStatuses(const DoctorSection& section) {
  std::vector<std::string> lines;
  for (const auto& probe : section.probes) lines.push_back(probe.id + "=" + probe.status);
  return lines;
}

TEST(DoctorServiceAccountProbesTest, NothingConfiguredWarnsAndSkips) {
  const DoctorReport report = DoctorProbeEngine(quietDeps()).run();
  const DoctorSection& accounts = sectionOf(report, "google_sa");
  EXPECT_EQ(idsAndStatuses(accounts),
            (std::vector<std::string>{"sa.play_configured=warn", "sa.google_configured=warn", "sa.client_email=skipped",
                                      "sa.token.analytics=skipped", "sa.token.bigquery=skipped", "sa.token.play=skipped"}));
  EXPECT_EQ(accounts.status, "warn");
  EXPECT_EQ(probeOf(accounts, "sa.token.play").detail, "no Play SA path configured");
  EXPECT_EQ(probeOf(accounts, "sa.client_email").detail, "no SA path configured");

  const DoctorSection& adc = sectionOf(report, "user_adc");
  const DoctorProbe& token = probeOf(adc, "adc.token");
  EXPECT_EQ(token.status, "warn");
  EXPECT_EQ(token.detail.rfind("Not signed in to Google yet (optional)", 0), 0u);
  EXPECT_EQ(token.fixCommand, "gcloud auth application-default login");
  EXPECT_EQ(probeOf(adc, "adc.admob_scope").detail, "user ADC token unavailable");
}

TEST(DoctorServiceAccountProbesTest, APlayKeyServesEveryProbeAndFailuresAreTheirOwn) {
  TempDir dir;
  const std::string key = (dir.path / "play.json").string();
  writeText(key, R"({"type": "service_account", "client_email": "ci@p.iam.gserviceaccount.com"})");
  DoctorProbeEngine::Deps deps = quietDeps();
  deps.playSAGlob = key;
  deps.playSAPath = key;
  deps.googleSAPath = key;
  std::vector<std::string> minted;
  std::mutex mintedMutex;
  deps.loadDauSA = [&](const std::string& path) {
    std::lock_guard lock(mintedMutex);
    minted.push_back(path);
  };
  deps.loadCrashlyticsSA = [](const std::string&) { throw std::runtime_error("socket closed"); };
  deps.loadPlaySA = [](const std::string&) { throw GoogleCredsError::saConfig("invalid_grant: account deleted"); };

  const DoctorSection accounts = sectionOf(DoctorProbeEngine(deps).run(), "google_sa");
  EXPECT_EQ(probeOf(accounts, "sa.play_configured").detail, "resolved " + key);
  EXPECT_EQ(probeOf(accounts, "sa.google_configured").detail, "resolved " + key + " (fell back to the Play SA)");
  EXPECT_EQ(probeOf(accounts, "sa.client_email").detail, "client_email: ci@p.iam.gserviceaccount.com");
  EXPECT_EQ(probeOf(accounts, "sa.token.analytics").status, "ok");
  EXPECT_EQ(minted, std::vector<std::string>{key});
  // Another error goes to the guarded run, under its guard label.
  const DoctorProbe& bigquery = probeOf(accounts, "sa.token.bigquery");
  EXPECT_EQ(bigquery.status, "fail");
  EXPECT_EQ(bigquery.label, "BigQuery token mint");
  EXPECT_EQ(bigquery.detail, "runtime_error: socket closed");
  // A credential error is the probe's own finding, without the type name.
  EXPECT_EQ(probeOf(accounts, "sa.token.play").detail, "invalid_grant: account deleted");

  writeText(key, R"({"type": "service_account", "client_email": ""})");
  deps.playSAGlob = "  \t";
  deps.playSAPath.reset();
  const DoctorSection broken = sectionOf(DoctorProbeEngine(deps).run(), "google_sa");
  EXPECT_EQ(probeOf(broken, "sa.client_email").detail, "DoctorCheckError: client_email missing from SA JSON");
  EXPECT_EQ(probeOf(broken, "sa.play_configured").status, "warn");  // blanks only: not set up
  EXPECT_EQ(probeOf(broken, "sa.google_configured").detail, "resolved " + key);
}

TEST(DoctorServiceAccountProbesTest, SignInFailuresAndTheAdmobScope) {
  DoctorProbeEngine::Deps deps = quietDeps();
  deps.adcFileExists = [] { return true; };
  deps.loadUserADC = []() -> std::string { throw GoogleCredsError::userAdc("refresh token revoked"); };
  const DoctorProbe revoked = probeOf(sectionOf(DoctorProbeEngine(deps).run(), "user_adc"), "adc.token");
  EXPECT_EQ(revoked.status, "fail");
  EXPECT_EQ(revoked.detail,
            "refresh token revoked — while the OAuth consent screen sits in test mode the refresh token expires after "
            "7 days.");
  EXPECT_TRUE(revoked.fixCommand);

  deps.loadUserADC = [] { return std::string("ya29.token"); };
  deps.introspectScope = [](const std::string&) {
    return std::string("openid  https://www.googleapis.com/auth/admob.readonly");
  };
  EXPECT_EQ(probeOf(sectionOf(DoctorProbeEngine(deps).run(), "user_adc"), "adc.admob_scope").status, "ok");

  deps.introspectScope = [](const std::string&) { return std::string("openid"); };
  deps.preferredAccount = "dev@example.com";
  const DoctorProbe missing = probeOf(sectionOf(DoctorProbeEngine(deps).run(), "user_adc"), "adc.admob_scope");
  EXPECT_EQ(missing.status, "warn");
  EXPECT_EQ(missing.fixUrl, "https://console.cloud.google.com/auth/scopes?authuser=dev@example.com");
}

TEST(DoctorAscKeyProbesTest, KeyListValidityAndLocalMint) {
  DoctorProbeEngine::Deps deps = quietDeps();
  const DoctorSection unset = sectionOf(DoctorProbeEngine(deps).run(), "asc_key");
  EXPECT_EQ(idsAndStatuses(unset),
            (std::vector<std::string>{"asc.configured=warn", "asc.key_valid=skipped", "asc.jwt_mint=skipped"}));
  EXPECT_EQ(probeOf(unset, "asc.configured").detail,
            "Not set up yet — only needed for iOS uploads, App Store state and reviews. " + CredentialCopy::ascKeySetup());
  EXPECT_EQ(unset.status, "warn");

  deps.ascKeyGlob = "~/keys/*.p8";
  deps.discoverASCKeys = [](const std::string&) { return std::vector<std::string>{}; };
  deps.ascKeyPath = [] { return std::optional<std::string>("/k/AuthKey.p8"); };
  const DoctorSection p8 = sectionOf(DoctorProbeEngine(deps).run(), "asc_key");
  EXPECT_EQ(probeOf(p8, "asc.configured").detail,
            "No App Store Connect key file matched `~/keys/*.p8` — check it in Settings → Keys & credentials.");
  EXPECT_EQ(probeOf(p8, "asc.key_valid").detail, "/k/AuthKey.p8 is not a key");
  EXPECT_EQ(probeOf(p8, "asc.jwt_mint").detail, "AscKeyFileInvalid: /k/AuthKey.p8 is not a key");

  deps.discoverASCKeys = [](const std::string&) { return std::vector<std::string>{"/k/a.json", "/k/b.json"}; };
  deps.ascKeyID = [](const std::string& path) -> std::string {
    if (path == "/k/a.json") return "KEYA";
    throw AscKeyFileInvalid("unreadable");
  };
  deps.loadASCKey = [](const std::string&) { return AscKeyWrapper{"KEYA", "issuer", "pem"}; };
  const DoctorSection valid = sectionOf(DoctorProbeEngine(deps).run(), "asc_key");
  EXPECT_EQ(probeOf(valid, "asc.configured").detail, "key IDs: KEYA, b.json (invalid)");
  EXPECT_EQ(idsAndStatuses(valid), (std::vector<std::string>{"asc.configured=ok", "asc.key_valid=ok", "asc.jwt_mint=ok"}));
  EXPECT_EQ(probeOf(valid, "asc.jwt_mint").detail, "signed locally (no Apple API call)");
}

TEST(DoctorToolProbesTest, MissingToolsOfferTheirFixAndMacToolsAreSkippedElsewhere) {
  const DoctorSection tools = sectionOf(DoctorProbeEngine(quietDeps()).run(), "cli_tools");
  std::vector<std::string> ids;
  for (const auto& probe : tools.probes) ids.push_back(probe.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"cli.flutter", "cli.fastlane", "cli.fastlane_pull", "cli.adb", "cli.xcrun",
                                           "cli.pod", "cli.brew", "cli.keytool", "cli.android_sdk", "cli.gcloud"}));
  // Off a Mac the fixes are the Setting up guide's Linux ways, never Homebrew.
  EXPECT_EQ(probeOf(tools, "cli.flutter").fixCommand,
            "git clone https://github.com/flutter/flutter.git -b stable ~/flutter && echo 'export "
            "PATH=\"$HOME/flutter/bin:$PATH\"' >> ~/.profile");
  EXPECT_EQ(probeOf(tools, "cli.adb").fixCommand, "sudo snap install android-studio --classic");
  EXPECT_EQ(probeOf(tools, "cli.gcloud").fixCommand, "sudo snap install google-cloud-cli --classic");
  for (const auto& probe : tools.probes) {
    EXPECT_EQ(probe.fixCommand.value_or("").find("brew"), std::string::npos) << probe.id;
    EXPECT_EQ(probe.detail.find("brew"), std::string::npos) << probe.id;
  }
  auto onMac = quietDeps();
  onMac.isDarwin = true;
  const DoctorSection macTools = sectionOf(DoctorProbeEngine(onMac).run(), "cli_tools");
  EXPECT_EQ(probeOf(macTools, "cli.flutter").fixCommand, "brew install --cask flutter");
  EXPECT_EQ(probeOf(tools, "cli.fastlane").status, "ok");
  EXPECT_EQ(probeOf(tools, "cli.fastlane_pull").detail, "not probed");
  EXPECT_EQ(probeOf(tools, "cli.xcrun").detail, "non-macOS host — Xcode tools not applicable");
  EXPECT_EQ(probeOf(tools, "cli.pod").detail, "non-macOS host");
  EXPECT_EQ(probeOf(tools, "cli.brew").status, "skipped");
  EXPECT_EQ(probeOf(tools, "cli.gcloud").status, "warn");
  EXPECT_EQ(tools.status, "fail");  // flutter is missing
}

TEST(DoctorToolProbesTest, DecisionsFromWhatTheLookupsFound) {
  using Resolution = PullDownloads::FastlaneResolution;
  auto pull = [](std::optional<std::string> gems, std::optional<std::string> ruby) {
    return DoctorProbeEngine::pullFastlaneProbe(Resolution{{"fastlane"}, "fastlane at /x", gems, ruby}, false);
  };
  EXPECT_EQ(pull("3.3.0", "3.3.6").status, "ok");
  EXPECT_EQ(pull("3.3.0", "3.3.6").detail, "fastlane at /x · gems 3.3.0 · ruby 3.3.6");
  const DoctorProbe mismatch = pull("3.2.0", "3.3.6");
  EXPECT_EQ(mismatch.status, "warn");
  EXPECT_EQ(mismatch.fixCommand, "gem install fastlane");
  EXPECT_NE(mismatch.detail.find("a Ruby upgrade leaves that dir behind"), std::string::npos) << mismatch.detail;
  EXPECT_EQ(pull(std::nullopt, std::nullopt).detail, "fastlane at /x · ruby version unknown");
  EXPECT_EQ(DoctorProbeEngine::pullFastlaneProbe(std::string("no fastlane"), false).detail, "no fastlane");

  EXPECT_EQ(DoctorProbeEngine::xcodeProbe("/Applications/Xcode.app/Contents/Developer", true).status, "ok");
  EXPECT_TRUE(DoctorProbeEngine::xcodeProbe("/Library/Developer/CommandLineTools", true).fixCommand);
  EXPECT_EQ(DoctorProbeEngine::xcodeProbe("/Library/Developer/CommandLineTools", false).fixUrl,
            "macappstore://apps.apple.com/app/id497799835");
  EXPECT_EQ(DoctorProbeEngine::xcodeProbe(std::nullopt, false).detail.rfind("Xcode isn't installed", 0), 0u);

  EXPECT_EQ(DoctorProbeEngine::androidSDKRoot({{"ANDROID_HOME", ""}, {"ANDROID_SDK_ROOT", "/sdk"}}, "/home/u"),
            fs::path("/sdk"));
  EXPECT_EQ(DoctorProbeEngine::androidSDKRoot({}, "/home/u"), fs::path("/home/u/Android/Sdk"));

  TempDir sdk;
  EXPECT_EQ(DoctorProbeEngine::androidSDKProbe(sdk.path / "none", false).fixCommand,
            "sudo snap install android-studio --classic");
  EXPECT_EQ(DoctorProbeEngine::androidSDKProbe(sdk.path / "none", true).fixCommand, "brew install --cask android-studio");
  writeText(sdk.path / "licenses" / "android-sdk-license", "x");
  writeText(sdk.path / "cmdline-tools" / "latest" / "bin" / "sdkmanager", "#!/bin/sh\n");
  EXPECT_EQ(DoctorProbeEngine::androidSDKProbe(sdk.path, false).detail.rfind("The Android SDK Command-line Tools are missing", 0),
            0u);  // not executable
  ::chmod((sdk.path / "cmdline-tools" / "latest" / "bin" / "sdkmanager").c_str(), 0755);
  EXPECT_EQ(DoctorProbeEngine::androidSDKProbe(sdk.path, false).status, "ok");
  fs::remove(sdk.path / "licenses" / "android-sdk-license");
  EXPECT_EQ(DoctorProbeEngine::androidSDKProbe(sdk.path, false).fixCommand, "flutter doctor --android-licenses");
}

TEST(DoctorProjectProbesTest, FastfileContractsPortfolioAndSkills) {
  TempDir dir;
  const fs::path one = dir.path / "one";
  const fs::path two = dir.path / "two";
  writeText(one / "android" / "fastlane" / "Fastfile", "x");
  writeText(one / "ios" / "fastlane" / "Fastfile", "x");
  writeText(two / "android" / "fastlane" / "Fastfile", "x");
  DoctorProbeEngine::Deps deps = quietDeps();
  deps.scanApps = [=] { return std::vector<DoctorProbeEngine::AppRow>{{"one", one}, {"two", two}}; };
  deps.androidFastfileVersion = [=](const fs::path& root) -> std::optional<std::int64_t> {
    if (root == one) return 0;
    return std::nullopt;
  };
  deps.iosFastfileVersion = [](const fs::path&) -> std::optional<std::int64_t> { return 4; };
  deps.portfolioRootPaths = {dir.path.string(), (dir.path / "gone").string()};
  deps.skillsMap = {{"b", (dir.path / "missing.sh").string()}, {"a", "~/nowhere.sh"}};
  deps.bundledSkillsRoot = [] { return std::optional<fs::path>(); };
  deps.scanWarnings = [] { return std::vector<std::string>{"w1", "w2"}; };

  const DoctorReport report = DoctorProbeEngine(deps).run();
  const DoctorSection& contracts = sectionOf(report, "fastfile_contracts");
  EXPECT_EQ(probeOf(contracts, "fastfile.android").label, "Android Fastfile contract ≥ v1");
  EXPECT_EQ(probeOf(contracts, "fastfile.android").detail,
            "below v1: one (v0), two (no marker) — regenerate with Tidewell's fastlane scaffold (`tw signing "
            "scaffold-fastlane <app> --platform android --force --yes`).");
  EXPECT_EQ(probeOf(contracts, "fastfile.ios").detail,
            "below v5: one (v4) — re-run /kel-flutter-ios-signing to regenerate the iOS Fastfile.");

  const DoctorSection& portfolio = sectionOf(report, "portfolio");
  EXPECT_EQ(probeOf(portfolio, "portfolio.roots").detail,
            "missing: " + (dir.path / "gone").string() + " — fix under Settings → Portfolio Roots.");
  EXPECT_EQ(probeOf(portfolio, "portfolio.scan_warnings").detail, "w1 | w2");
  EXPECT_EQ(probeOf(portfolio, "portfolio.ios_screenshot_order").status, "ok");

  const DoctorSection& skills = sectionOf(report, "skills");
  EXPECT_EQ(probeOf(skills, "skills.bundled").fixCommand, "reinstall Tidewell");
  EXPECT_EQ(probeOf(skills, "skills.configured").detail,
            "a: ~/nowhere.sh (missing); b: " + (dir.path / "missing.sh").string() +
                " (missing) — edit the `skills` map in config.json.");
}

TEST(DoctorProjectProbesTest, AScanThatHangsBecomesOneTimeoutProbe) {
  DoctorProbeEngine::Deps deps = quietDeps();
  deps.probeTimeout = 0.2;
  auto release = std::make_shared<std::atomic<bool>>(false);
  deps.scanWarnings = [release] {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::vector<std::string>{};
  };
  const DoctorSection portfolio = sectionOf(DoctorProbeEngine(deps).run(), "portfolio");
  *release = true;
  ASSERT_EQ(portfolio.probes.size(), 1u);
  EXPECT_EQ(portfolio.probes[0].id, "portfolio.scan_warnings");
  EXPECT_EQ(portfolio.probes[0].detail, "portfolio scan timed out after 0s — a portfolio root may be on an unreachable volume");
  EXPECT_EQ(portfolio.probes[0].durationMs, 200);
}

}  // namespace
}  // namespace tw
