#include "Tidewell/Container/DoctorReportRunner.hpp"

#include <algorithm>
#include <atomic>

#include "ContainerFixture.hpp"
#include "TWIntegrations/Google/GoogleCreds.hpp"
#include "tests/support/FakeTransport.hpp"

namespace tw::testing {
namespace {

class DoctorRunnerTest : public ContainerTest {
 protected:
  DoctorReportRunner::Inputs inputs(std::optional<std::string> loginPATH = std::nullopt) {
    ToolLocator::Settings settings;
    settings.captureLoginShell = [this, loginPATH] {
      ++captures_;
      return std::optional<ToolLocator::LoginShellSnapshot>(ToolLocator::LoginShellSnapshot{loginPATH, {}, false});
    };
    settings.homebrewDirs = std::vector<std::string>{};
    DoctorReportRunner::Inputs given;
    given.configStore = std::make_shared<ConfigStore>(TWPaths(root_));
    given.paths = TWPaths(root_);
    given.toolLocator = std::make_shared<ToolLocator>(settings);
    given.gatewayBox = std::make_shared<GatewayBox>();
    given.configSnapshot = std::make_shared<ConfigSnapshotBox>();
    given.resourcesFolder = home_ / "resources";
    return given;
  }
  static const DoctorSection& section(const DoctorReport& report, const std::string& id) {
    auto found = std::find_if(report.sections.begin(), report.sections.end(), [&](auto& s) { return s.id == id; });
    if (found == report.sections.end()) throw std::runtime_error("no section " + id);
    return *found;
  }
  static const DoctorProbe& probe(const DoctorSection& section, const std::string& id) {
    auto found = std::find_if(section.probes.begin(), section.probes.end(), [&](auto& p) { return p.id == id; });
    if (found == section.probes.end()) throw std::runtime_error("no probe " + id);
    return *found;
  }
  std::atomic<int> captures_{0};
};

TEST_F(DoctorRunnerTest, UnreadableConfigIsTheSettingsReportWithoutAnyLookup) {
  writeFile(root_ / "config.json", "{ not json");
  DoctorReportRunner::Inputs given = inputs();
  given.scanner = nullptr;  // a scan would have nothing to run on
  const DoctorReport report = DoctorReportRunner::runReportFunction(given)();
  EXPECT_EQ(report.status, "fail");
  ASSERT_EQ(report.sections.size(), 1u);
  EXPECT_EQ(report.sections[0].probes.at(0).id, "config.readable");
  EXPECT_EQ(report.sections[0].probes[0].detail.rfind((root_ / "config.json").string() + " can't be read: ", 0), 0u);
  EXPECT_EQ(captures_.load(), 0);
}

TEST_F(DoctorRunnerTest, RecordFollowsTheConfiguration) {
  writeFile(root_ / "config.json", R"({"agent": {"enabled": true, "socketPath": ""}})");
  DoctorReportRunner::Inputs given = inputs();
  const TWConfig config = given.configStore->ensureLoaded();
  const DoctorProbeEngine::Deps deps = DoctorReportRunner::makeDeps(given, config, {});
  EXPECT_EQ(deps.preferredAccount, "");  // unset: the empty text
  EXPECT_EQ(deps.playSAGlob, "");
  EXPECT_FALSE(deps.playSAPath);
  EXPECT_TRUE(deps.portfolioRootPaths.empty());
  EXPECT_FALSE(deps.isDarwin);  // Xcode, CocoaPods and Homebrew are skipped off macOS
  EXPECT_EQ(deps.probeTimeout, 25.0);
  // The doctor's lookup knows only the locator's twelve tools.
  EXPECT_FALSE(deps.which("gh"));
  EXPECT_FALSE(deps.bundledSkillsRoot());  // no TWSkills/skills among the resources
  EXPECT_FALSE(deps.xcodeDeveloperDir());  // no Xcode here
  EXPECT_EQ(DoctorReportRunner::agentSocketPath(config, given.paths), (root_ / "run" / "agent.sock").string());

  fs::create_directories(home_ / "resources" / "TWSkills" / "skills");
  EXPECT_EQ(deps.bundledSkillsRoot(), home_ / "resources" / "TWSkills" / "skills");  // worked out per call
}

TEST_F(DoctorRunnerTest, EnvironmentReplacesPathWithTheLoginPath) {
  EXPECT_EQ(DoctorReportRunner::runEnvironment("/login/bin").at("PATH"), "/login/bin");
  const char* own = std::getenv("PATH");
  EXPECT_EQ(DoctorReportRunner::runEnvironment(std::nullopt).count("PATH"), own ? 1u : 0u);
}

TEST_F(DoctorRunnerTest, AgentSectionReadsTheGatewayBox) {
  writeFile(root_ / "config.json", R"({"agent": {"enabled": false}})");
  DoctorReportRunner::Inputs given = inputs();
  given.gatewayBox->set(GatewayState{nullptr, std::string("address in use")});
  std::optional<DoctorReportRunner::AgentSurfaceInputs> seen;
  given.agentSurfaceDoctor = [&](const DoctorReportRunner::AgentSurfaceInputs& surface, const auto&) {
    seen = surface;
    return std::optional<DoctorSection>();
  };
  const DoctorProbeEngine::Deps deps = DoctorReportRunner::makeDeps(given, given.configStore->ensureLoaded(), {});
  EXPECT_FALSE(deps.agentSection());
  ASSERT_TRUE(seen);
  EXPECT_FALSE(seen->listening);
  EXPECT_EQ(seen->gatewayError, "address in use");
  EXPECT_FALSE(seen->enabled);  // the agent section's switch overrides the builder's default
  EXPECT_EQ(seen->bundleVersion, "0");
  EXPECT_EQ(seen->helperLink, home_ / ".local/bin/tw");

  // The built-in checks: a gateway that failed to start is a failed socket probe carrying its error.
  auto surface = DoctorReportRunner::agentSurfaceInputs(home_, "7", "/run/agent.sock", false, "address in use");
  const DoctorSection failed = DoctorReportRunner::agentSurfaceSection(surface, [](const std::string&) { return true; });
  EXPECT_EQ(probe(failed, "agent.socket").status, "fail");
  EXPECT_EQ(probe(failed, "agent.socket").detail, "gateway failed to start: address in use");
  EXPECT_EQ(surface.bundleVersion, "7");
}

TEST_F(DoctorRunnerTest, GoogleSignInFileIsCheckedOnceAndKeyFailuresReachTheProbes) {
  const fs::path adc = home_ / "adc.json";
  writeFile(adc, "{}");
  writeFile(home_ / "keys" / "play.json", "{ not a key");
  writeFile(root_ / "config.json", "{\"serviceAccountJsonGlob\": \"" + (home_ / "keys" / "play.json").string() + "\"}");
  DoctorReportRunner::Inputs given = inputs();
  auto credentials = std::make_shared<GoogleCreds>(std::make_shared<testsupport::FakeTransport>(),
                                                   std::map<std::string, std::string>{{"GOOGLE_APPLICATION_CREDENTIALS", adc.string()}},
                                                   home_, [] { return std::chrono::system_clock::now(); });
  DoctorReportRunner::bindGoogle(given, credentials, nullptr);
  const DoctorProbeEngine::Deps deps = DoctorReportRunner::makeDeps(given, given.configStore->ensureLoaded(), {});
  fs::remove(adc);
  EXPECT_TRUE(deps.adcFileExists());  // the answer of the moment the record was made
  EXPECT_ANY_THROW(deps.loadPlaySA(*deps.playSAPath));
  const DoctorReport report = DoctorProbeEngine(deps).run();
  EXPECT_EQ(probe(section(report, "google_sa"), "sa.token.play").status, "fail");
  EXPECT_EQ(probe(section(report, "google_sa"), "sa.client_email").status, "fail");
  // Signed in when the run began, and the sign-in no longer works: a failure with its fix.
  const DoctorProbe& token = probe(section(report, "user_adc"), "adc.token");
  EXPECT_EQ(token.status, "fail");
  EXPECT_TRUE(token.fixCommand);
}

TEST_F(DoctorRunnerTest, WholeRunOverAPortfolio) {
  writePortfolioConfig();
  AppServices& services = make();
  DoctorReportRunner::Inputs given = inputs();
  given.configStore = services.configStore;
  given.scanner = services.scanner;
  const DoctorReport report = DoctorReportRunner::runReport(given);
  std::vector<std::string> ids;
  for (const auto& entry : report.sections) ids.push_back(entry.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"google_sa", "user_adc", "asc_key", "cli_tools", "fastfile_contracts",
                                           "portfolio", "skills", "agent"}));
  EXPECT_EQ(report.status, "fail");
  // Xcode is a macOS tool: skipped here.
  EXPECT_EQ(probe(section(report, "cli_tools"), "cli.xcrun").status, "skipped");
  EXPECT_EQ(probe(section(report, "fastfile_contracts"), "fastfile.android").status, "ok");
  EXPECT_EQ(probe(section(report, "portfolio"), "portfolio.roots").status, "ok");
  // No gateway running: the socket does not answer.
  EXPECT_EQ(probe(section(report, "agent"), "agent.socket").status, "fail");
  EXPECT_GT(captures_.load(), 0);
}

}  // namespace
}  // namespace tw::testing
