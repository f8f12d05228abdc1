#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>

#include <thread>

#include "ContainerFixture.hpp"
#include "TWCore/SingleInstanceGuard.hpp"

namespace tw::testing {
namespace {

using Kind = AppServices::Phase::Kind;

TEST_F(ContainerTest, StartsIdleWithNothingLoadedAndTheEngineFromUserDefaults) {
  AppServices& services = make();
  EXPECT_EQ(services.phase(), AppServices::Phase::idle());
  EXPECT_FALSE(services.config());
  EXPECT_FALSE(services.scan());
  EXPECT_TRUE(services.storeTargets().empty());
  EXPECT_FALSE(services.gatewayPhase->get());
  EXPECT_EQ(services.claudeRegistry->currentEngine(), pending::AgentEngine::structured);
  EXPECT_EQ(services.codexRegistry->currentEngine(), pending::AgentEngine::structured);
  (*services.rescanBox)();  // nothing to rescan yet
  EXPECT_FALSE(services.scan());
  EXPECT_FALSE(fs::exists(root_));  // the initializer touches no file

  services_.reset();
  defaults_->set("agentSessions.engine", "terminal");
  AppServices& terminal = make();
  EXPECT_EQ(terminal.claudeRegistry->currentEngine(), pending::AgentEngine::terminal);
  EXPECT_EQ(terminal.codexRegistry->currentEngine(), pending::AgentEngine::terminal);
  EXPECT_EQ(terminal.terminalPanels->preferredEngine, pending::AgentEngine::terminal);
}

TEST_F(ContainerTest, BootRunsToReadyOnceAndStartsEverything) {
  writePortfolioConfig();
  AppServices& services = make();
  std::vector<AppServices::Property> heard;
  services.addObserver([&](AppServices::Property property) { heard.push_back(property); });

  services.boot();
  ASSERT_EQ(services.phase(), AppServices::Phase::ready());
  EXPECT_EQ(services.gatewayPhase->get(), GatewayPhase::ready());
  EXPECT_EQ(readFile(root_ / "tw.lock").substr(0, std::to_string(::getpid()).size()), std::to_string(::getpid()));
  ASSERT_TRUE(services.scan());
  ASSERT_EQ(services.scan()->apps.size(), 1u);
  EXPECT_EQ(services.scan()->apps[0].id, "weather_now");
  EXPECT_TRUE(services.errorJournalInstalled());
  EXPECT_TRUE(services.terminationHookInstalled());
  EXPECT_TRUE(services.busTaskRunning());
  EXPECT_TRUE(services.sweepTaskRunning());
  EXPECT_TRUE(services.configWatcherRunning());
  EXPECT_FALSE(services.isScanning());
  EXPECT_EQ(host_->starts, 1);
  EXPECT_EQ(host_->config.socketPath, (root_ / "run" / "agent.sock").string());
  EXPECT_EQ(host_->config.serverName, "Tidewell");
  EXPECT_EQ(host_->config.maxResultBytes, 200000);
  EXPECT_EQ(host_->activityFile, root_ / "state" / "agent-activity.json");
  EXPECT_EQ(services.agentSocketPath(), (root_ / "run" / "agent.sock").string());
  EXPECT_EQ(host_->deps.phase(), GatewayPhase::ready());
  EXPECT_EQ(std::count(heard.begin(), heard.end(), AppServices::Property::phase), 2);

  // Once ready, another boot changes nothing.
  services.boot();
  EXPECT_EQ(host_->starts, 1);
  EXPECT_EQ(std::count(heard.begin(), heard.end(), AppServices::Property::phase), 2);

  // The preferences hook the boot installed notices the earlier tool's repository.
  EXPECT_FALSE(services.legacyToolDetected());
  services.savePrefs("~/src/tovrik");
  queue_->drain();
  EXPECT_TRUE(services.legacyToolDetected());
}

TEST_F(ContainerTest, TheBootMakesAnOlderLooseDataRootPrivateAndClearsOrphanTemporaries) {
  struct OpenUmask {
    mode_t saved = ::umask(0);
    ~OpenUmask() { ::umask(saved); }
  } openUmask;
  writePortfolioConfig();
  fs::permissions(root_, fs::perms(0755));
  const std::string orphan = ".tmp_6F9619FF-8B86-D011-B42D-00CF4FC964FF";
  const std::string fresh = ".tmp_00000000-0000-0000-0000-000000000000";
  writeFile(root_ / "state" / orphan, "{");
  writeFile(root_ / "state" / fresh, "{");
  writeFile(home_ / "config" / "Tidewell" / orphan, "{");
  const auto hourAgo = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::hours(1));
  for (const fs::path& file : {root_ / "state" / orphan, home_ / "config" / "Tidewell" / orphan}) {
    const timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }

  AppServices& services = make();
  services.boot();
  ASSERT_EQ(services.phase(), AppServices::Phase::ready());
  services.configStore->normalizeAndSave();
  services.savePrefs("~/src/tovrik");

  EXPECT_FALSE(fs::exists(root_ / "state" / orphan));
  EXPECT_FALSE(fs::exists(home_ / "config" / "Tidewell" / orphan));
  EXPECT_TRUE(fs::exists(root_ / "state" / fresh));  // may be a write under way
  const auto modeOf = [](const fs::path& path) { return fs::status(path).permissions(); };
  EXPECT_EQ(modeOf(root_), fs::perms::owner_all);
  EXPECT_EQ(modeOf(root_ / "config.json"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(modeOf(root_ / "state" / "prefs.json"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(modeOf(root_ / "tw.lock"), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ContainerTest, ASecondInstanceIsBlockedAndTheStaleLockIsRemovedOnlyOnceItsHolderIsGone) {
  pid_t holder = ::fork();
  if (holder == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(holder, 0);
  writePortfolioConfig();
  fs::create_directories(root_);
  SingleInstanceGuard{root_ / "tw.lock"}.acquire(holder);

  AppServices& services = make();
  services.boot();
  EXPECT_EQ(services.phase(), AppServices::Phase::blocked(holder));
  EXPECT_EQ(services.gatewayPhase->get(), GatewayPhase::blocked());
  EXPECT_FALSE(services.config());
  EXPECT_EQ(host_->starts, 0);
  EXPECT_FALSE(services.terminationHookInstalled());

  // The holder still runs: its lock stays.
  EXPECT_FALSE(services.removeStaleLockAndRetry());
  EXPECT_TRUE(fs::exists(root_ / "tw.lock"));
  EXPECT_EQ(services.phase().kind, Kind::blocked);

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_TRUE(services.removeStaleLockAndRetry());
  EXPECT_EQ(services.phase(), AppServices::Phase::ready());
  EXPECT_TRUE(services.errorJournalInstalled());
}

TEST_F(ContainerTest, AnUnreadableConfigFailsTheBootAfterTheGatewayAndARetrySetsNothingUpTwice) {
  writeFile(root_ / "config.json", "{\"portfolioRoots\": 7}");
  host_->failStart = true;
  AppServices& services = make();
  services.boot();

  const auto phase = services.phase();
  ASSERT_EQ(phase.kind, Kind::failed);
  EXPECT_EQ(phase.reason, "config.json failed to load: wrong value type at `portfolioRoots` — expected Array<Any>\n" +
                              (root_ / "config.json").string());
  EXPECT_EQ(services.gatewayPhase->get(), GatewayPhase::failed(phase.reason));
  EXPECT_EQ(host_->starts, 1);
  EXPECT_EQ(services.agentGatewayError(), "bind failed: address in use");
  auto journal = ErrorJournal::shared();
  ASSERT_TRUE(journal);
  auto records = journal->read(10);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].source, "boot");
  EXPECT_EQ(records[0].category, "config_load");

  writePortfolioConfig();
  host_->failStart = false;
  services.retryBoot();
  EXPECT_EQ(services.phase(), AppServices::Phase::ready());
  EXPECT_EQ(host_->starts, 2);  // the failed start is tried again
  EXPECT_EQ(host_->attaches, 1);
  EXPECT_EQ(host_->loads, 1);
  EXPECT_EQ(ErrorJournal::shared(), journal);
  EXPECT_FALSE(services.agentGatewayError());

  // A job that fails after the retry is journalled once: one observer only.
  auto job = services.jobs->create("pull", {{"appId", "weather_now"}});
  services.jobs->append(job.id, JobEvent::done(1));
  journal->flush();
  auto jobRecords = journal->read(10, std::nullopt, std::string("job"));
  EXPECT_EQ(jobRecords.size(), 1u);
}

TEST_F(ContainerTest, RetryOnlyLeavesTheFailedPhase) {
  writePortfolioConfig();
  AppServices& services = make();
  services.retryBoot();
  EXPECT_EQ(services.phase(), AppServices::Phase::idle());
  EXPECT_FALSE(services.removeStaleLockAndRetry());
}

TEST_F(ContainerTest, SocketPathSettingIsValidatedAndAnEmptyOneMeansTheDefault) {
  const std::string longPath = "/tmp/" + std::string(120, 'x') + ".sock";
  writePortfolioConfig(", \"agent\": {\"socketPath\": \"" + longPath + "\"}");
  AppServices& services = make();
  services.boot();
  EXPECT_EQ(services.phase(), AppServices::Phase::ready());
  EXPECT_EQ(host_->starts, 0);
  EXPECT_EQ(services.agentSocketPath(), longPath);
  ASSERT_TRUE(services.agentGatewayError());
  EXPECT_NE(services.agentGatewayError()->find("103"), std::string::npos);
  EXPECT_EQ(services.gatewayBox->get().error, services.agentGatewayError());
  auto inputs = services.agentSurfaceDoctorInputs();
  EXPECT_FALSE(inputs.listening);
  EXPECT_EQ(inputs.socketPath, longPath);
  EXPECT_EQ(inputs.helperLink, home_ / ".local" / "bin" / "tw");

  services_.reset();
  fs::remove(root_ / "tw.lock");
  writePortfolioConfig(", \"agent\": {\"socketPath\": \"\"}");
  AppServices& second = make();
  second.boot();
  EXPECT_EQ(host_->config.socketPath, (root_ / "run" / "agent.sock").string());
  EXPECT_TRUE(second.agentSurfaceDoctorInputs().listening);
}

// ---- First-run offer ----

class FirstRunTest : public ContainerTest {
 protected:
  void writeTovrikConfig(const fs::path& file, const std::string& portfolio) {
    writeFile(file, "{\"portfolio_roots\": [\"" + portfolio +
                        "\"], \"flutter\": {\"org\": \"com.tovrik\"}, \"skills\": {\"preflight_check\": \"/bin/true\"}}");
  }
};

TEST_F(FirstRunTest, WithoutAnEarlierConfigurationTheBootGoesStraightOn) {
  AppServices& services = make();
  services.boot();
  EXPECT_EQ(services.phase(), AppServices::Phase::ready());
  EXPECT_FALSE(services.importOffer());
  EXPECT_TRUE(services.configStore->isFirstRun());
  EXPECT_FALSE(fs::exists(root_ / "config.json"));
}

TEST_F(FirstRunTest, AnOfferPausesTheBootUntilAnAgentImportsIt) {
  fs::create_directories(home_ / "apps");
  writeTovrikConfig(home_ / "data" / "tovrik" / "config.json", (home_ / "apps").string());
  AppServices& services = make();
  services.boot();
  EXPECT_EQ(services.phase(), AppServices::Phase::booting());
  ASSERT_TRUE(services.importOffer());
  EXPECT_TRUE(services.importOffer()->isFirstRun);
  EXPECT_EQ(services.importOffer()->preview.flutter.org, "com.tovrik");
  EXPECT_EQ(services.gatewayPhase->get(), GatewayPhase::firstRunImportPending());
  EXPECT_FALSE(services.busTaskRunning());
  EXPECT_TRUE(services.legacyToolDetected());

  EXPECT_TRUE(services.acceptImportOffer(TovrikImporter::ImportOrigin::agent));
  EXPECT_EQ(services.phase(), AppServices::Phase::ready());
  EXPECT_EQ(services.gatewayPhase->get(), GatewayPhase::ready());
  ASSERT_TRUE(services.config());
  EXPECT_EQ(services.config()->flutter.org, "com.tovrik");
  // An agent's import plants no script overrides.
  EXPECT_TRUE(services.config()->skills.empty());
  EXPECT_TRUE(fs::exists(root_ / "config.json"));
  EXPECT_TRUE(services.busTaskRunning());
  ASSERT_FALSE(toasts_->all().empty());
  EXPECT_EQ(std::get<1>(toasts_->all().back()), "Imported tovrik config");

  EXPECT_FALSE(services.acceptImportOffer());  // nothing pending any more
}

TEST_F(FirstRunTest, DecliningWritesTheDefaultsSoTheNextLaunchMakesNoOffer) {
  writeTovrikConfig(home_ / "data" / "tovrik" / "config.json", "/srv/apps");
  AppServices& services = make();
  services.boot();
  ASSERT_TRUE(services.importOffer());
  services.dismissImportOffer();
  EXPECT_EQ(services.phase(), AppServices::Phase::ready());
  EXPECT_TRUE(fs::exists(root_ / "config.json"));

  services_.reset();
  fs::remove(root_ / "tw.lock");
  AppServices& next = make();
  next.boot();
  EXPECT_EQ(next.phase(), AppServices::Phase::ready());
  EXPECT_FALSE(next.importOffer());
}

TEST_F(FirstRunTest, AFileThatBecameUnreadableFailsTheImportButStillReachesReady) {
  const fs::path file = home_ / "data" / "tovrik" / "config.json";
  writeTovrikConfig(file, "/srv/apps");
  AppServices& services = make();
  services.boot();
  ASSERT_TRUE(services.importOffer());
  writeFile(file, "not json");
  EXPECT_FALSE(services.acceptImportOffer());
  EXPECT_EQ(services.phase(), AppServices::Phase::ready());
  EXPECT_FALSE(fs::exists(root_ / "config.json"));
  EXPECT_EQ(std::get<0>(toasts_->all().back()), ToastTone::err);
  EXPECT_EQ(std::get<1>(toasts_->all().back()), "Import failed");
}

TEST_F(FirstRunTest, ACorruptFirstCandidateGivesWayToTheRepositoryCopy) {
  writeFile(home_ / "data" / "tovrik" / "config.json", "[1, 2]");
  writeTovrikConfig(home_ / "src" / "tovrik" / "config.json", "/srv/apps");
  AppServices& services = make();
  services.prefsStore->update([&](TWPrefs& prefs) { prefs.tovrikRepoPath = (home_ / "src" / "tovrik").string(); });
  auto candidates = services.legacyConfigCandidates();
  ASSERT_EQ(candidates.size(), 2u);
  services.boot();
  ASSERT_TRUE(services.importOffer());
  EXPECT_EQ(services.importOffer()->sourceURL, home_ / "src" / "tovrik" / "config.json");
}

TEST_F(FirstRunTest, AnImportFromSettingsKeepsTheAgentAccessAndStartsNothing) {
  writePortfolioConfig(", \"agent\": {\"enabled\": false, \"allowDestructive\": false, \"denyTools\": [\"app_delete\"]}");
  AppServices& services = make();
  services.boot();
  ASSERT_EQ(services.phase(), AppServices::Phase::ready());
  writeTovrikConfig(home_ / "data" / "tovrik" / "config.json", (home_ / "apps").string());

  services.offerLegacyImport();
  ASSERT_TRUE(services.importOffer());
  EXPECT_FALSE(services.importOffer()->isFirstRun);
  EXPECT_EQ(services.gatewayPhase->get(), GatewayPhase::ready());
  EXPECT_TRUE(services.acceptImportOffer(TovrikImporter::ImportOrigin::user));
  const TWConfig::Agent agent = services.config()->effectiveAgent();
  EXPECT_FALSE(agent.enabled);
  EXPECT_FALSE(agent.allowDestructive);
  EXPECT_EQ(agent.denyTools, std::vector<std::string>{"app_delete"});
  EXPECT_EQ(services.config()->flutter.org, "com.tovrik");
  EXPECT_EQ(services.config()->skills.at("preflight_check"), "/bin/true");  // the user's own import
}

TEST_F(FirstRunTest, ReimportOffersAKnownCandidateWithoutAskingForAFile) {
  writePortfolioConfig();
  AppServices& services = make();
  services.boot();
  writeTovrikConfig(home_ / "data" / "tovrik" / "config.json", (home_ / "apps").string());
  int asked = 0;
  services.rerunLegacyImport([&]() -> std::optional<fs::path> {
    ++asked;
    return std::nullopt;
  });
  EXPECT_EQ(asked, 0);
  ASSERT_TRUE(services.importOffer());
  EXPECT_EQ(services.importOffer()->sourceURL, home_ / "data" / "tovrik" / "config.json");
  EXPECT_FALSE(services.importOffer()->isFirstRun);
}

TEST_F(FirstRunTest, ReimportWithoutACandidateOffersTheChosenFileOrSaysItIsNoTovrikConfig) {
  writePortfolioConfig();
  AppServices& services = make();
  services.boot();
  auto choose = [](std::optional<fs::path> file) { return [file] { return file; }; };

  // Cancelling the panel does nothing.
  services.rerunLegacyImport(choose(std::nullopt));
  EXPECT_FALSE(services.importOffer());
  EXPECT_EQ(toasts_->count("Not a tovrik config"), 0u);

  // Neither a file that does not map nor a FIFO (which must not hang the read) is offered.
  writeFile(home_ / "picked" / "broken.json", "[1, 2");
  services.rerunLegacyImport(choose(home_ / "picked" / "broken.json"));
  ASSERT_EQ(::mkfifo((home_ / "picked" / "pipe.json").c_str(), 0600), 0);
  services.rerunLegacyImport(choose(home_ / "picked" / "pipe.json"));
  services.rerunLegacyImport(choose(home_ / "picked" / "missing.json"));
  EXPECT_FALSE(services.importOffer());
  EXPECT_EQ(toasts_->count("Not a tovrik config"), 3u);

  writeTovrikConfig(home_ / "picked" / "config.json", (home_ / "apps").string());
  services.rerunLegacyImport(choose(home_ / "picked" / "config.json"));
  ASSERT_TRUE(services.importOffer());
  EXPECT_EQ(services.importOffer()->sourceURL, home_ / "picked" / "config.json");
  EXPECT_EQ(services.importOffer()->preview.flutter.org, "com.tovrik");
  EXPECT_FALSE(services.importOffer()->isFirstRun);
}

TEST_F(ContainerTest, TheAgentsScreenReadsTheActivityLogAndTheGatewayStatistics) {
  writePortfolioConfig();
  AppServices& services = make();
  EXPECT_EQ(services.agentActivity(), host_->activity);
  EXPECT_EQ(services.agentGatewayStats(), std::nullopt);
  services.boot();
  ASSERT_TRUE(host_->gateway);
  host_->gateway->toolCalls = 7;
  const std::optional<AgentGatewayStats> stats = services.agentGatewayStats();
  ASSERT_TRUE(stats);
  EXPECT_TRUE(stats->listening);
  EXPECT_EQ(stats->toolCalls, 7);
  EXPECT_EQ(stats->socketPath, "/run/fake-agent.sock");
  // The screen may ask from the main queue itself.
  EXPECT_EQ(services.main->sync([&] { return services.agentGatewayStats(); }), stats);
}

TEST(UnavailableGatewayHostTest, StillHasAnEmptyActivityLog) {
  const auto host = makeUnavailableGatewayHost();
  ASSERT_TRUE(host->activityLog());
  EXPECT_TRUE(host->activityLog()->snapshot(10).connections.empty());
}

TEST_F(ContainerTest, GatewayPhaseFollowsThePhaseAndAPendingFirstRunOffer) {
  AppServices::ImportOffer firstRun{"/x/config.json", {}, true};
  AppServices::ImportOffer fromSettings{"/x/config.json", {}, false};
  using P = AppServices::Phase;
  EXPECT_EQ(AppServices::gatewayPhaseFor(P::idle(), std::nullopt), GatewayPhase::booting());
  EXPECT_EQ(AppServices::gatewayPhaseFor(P::booting(), firstRun), GatewayPhase::firstRunImportPending());
  EXPECT_EQ(AppServices::gatewayPhaseFor(P::ready(), firstRun), GatewayPhase::firstRunImportPending());
  EXPECT_EQ(AppServices::gatewayPhaseFor(P::ready(), fromSettings), GatewayPhase::ready());
  EXPECT_EQ(AppServices::gatewayPhaseFor(P::blocked(42), firstRun), GatewayPhase::blocked());
  EXPECT_EQ(AppServices::gatewayPhaseFor(P::failed("x"), firstRun), GatewayPhase::failed("x"));
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(ContainerTest, AnOutsideEditOfConfigJsonIsPickedUpAndABrokenOneKeepsTheLastGood) {
  writePortfolioConfig();
  AppServices& services = make();
  services.boot();
  ASSERT_EQ(services.phase(), AppServices::Phase::ready());
  auto eventually = [&](const std::function<bool()>& condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
  };
  writePortfolioConfig(", \"flutter\": {\"org\": \"com.outside\"}");
  EXPECT_TRUE(eventually([&] { return services.config()->flutter.org == "com.outside"; }));

  writeFile(root_ / "config.json", "{ broken");
  EXPECT_TRUE(eventually([&] {
    for (const auto& toast : toasts_->all())
      if (std::get<1>(toast) == "config.json could not be reloaded") return true;
    return false;
  }));
  EXPECT_EQ(services.config()->flutter.org, "com.outside");
  EXPECT_EQ(services.configSnapshot->get()->flutter.org, "com.outside");
}

}  // namespace
}  // namespace tw::testing
