// The container's operations behind the window: git operations and status, the certificate
// state, the portfolio folders, opening folders and prompt sends.
#include <future>
#include <thread>

#include "ContainerFixture.hpp"
#include "TWDomain/DeployChecks/CertWatchdog.hpp"
#include "tests/support/TestGitRepo.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

bool eventuallyTrue(const std::function<bool()>& condition) {
  for (int i = 0; i < 3000 && !condition(); ++i) std::this_thread::sleep_for(10ms);
  return condition();
}

TEST_F(ContainerTest, GitOperationsOnOneRepositoryRunInTurnAndEachLeavesAFreshStatus) {
  AppServices& services = make();
  const fs::path repo = home_ / "repo";
  testsupport::initRepository(repo);
  testsupport::commitFile(repo, "README.md", "hello\n", "first");
  const std::string root = fs::canonical(repo).string();
  const GitStatus before = services.gitStatus(root, false);
  ASSERT_EQ(before.state, GitStatus::State::ok);
  EXPECT_EQ(before.branch, "main");
  ASSERT_TRUE(services.gitStatusCache->cached(root));

  std::mutex heardMutex;
  std::vector<std::string> changedRoots;
  services.notifications->addObserver(InProcessNotifications::gitStatusChanged,
                                      [&](const InProcessNotifications::UserInfo& info) {
                                        std::lock_guard lock(heardMutex);
                                        changedRoots.push_back(info.at("repoRoot"));
                                      });

  std::promise<void> firstStarted, letFirstEnd;
  std::shared_future<void> firstMayEnd = letFirstEnd.get_future().share();
  std::atomic<bool> secondRan{false};
  std::string secondFailure;
  std::jthread first([&] {
    services.runGitOperation("weather_now", root, "pull", [&] {
      firstStarted.set_value();
      firstMayEnd.wait();
    });
  });
  firstStarted.get_future().wait();
  std::jthread second([&] {
    try {
      services.runGitOperation("weather_now", root, "push", [&] {
        secondRan = true;
        testsupport::writeText(repo / "README.md", "changed\n");
        throw std::runtime_error("push rejected");
      });
    } catch (const std::exception& error) {
      secondFailure = error.what();
    }
  });
  ASSERT_TRUE(eventuallyTrue([&] { return services.gitActivities().size() == 2; }));
  EXPECT_FALSE(secondRan);
  EXPECT_EQ(services.gitActivities()[0].label, "pull");
  EXPECT_EQ(services.gitActivities()[1].label, "push");

  letFirstEnd.set_value();
  first.join();
  second.join();
  EXPECT_TRUE(secondRan);
  EXPECT_EQ(secondFailure, "push rejected");
  EXPECT_TRUE(services.gitActivities().empty());
  EXPECT_FALSE(services.gitOpChains->isBusy(root));
  EXPECT_EQ(changedRoots, (std::vector<std::string>{root, root}));
  // The failed operation changed the tree: the next read sees it.
  EXPECT_FALSE(services.gitStatusCache->cached(root));
  EXPECT_EQ(services.gitStatus(root, false).unstaged, 1);
}

TEST_F(ContainerTest, CertificateRefreshServesTheStoredStateUnlessForcedAndScansOnlyWithAConfiguration) {
  AppServices& services = make();
  EXPECT_EQ(services.refreshCertWatchdog(false), std::nullopt);

  const Instant earlier = std::chrono::system_clock::now() - 48h;
  CertWatchdog::save(root_, {CertWatchdog::CertItem{"asc_api_key", "old key", std::nullopt, std::nullopt,
                                                    std::nullopt, "ok"}},
                     earlier);
  const auto stored = services.refreshCertWatchdog(false);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->items.size(), 1u);
  EXPECT_EQ(services.refreshCertWatchdog(true), std::nullopt);  // nothing to scan with

  services.setConfig(TWConfig::defaults());
  const auto scanned = services.refreshCertWatchdog(true);
  ASSERT_TRUE(scanned);
  EXPECT_TRUE(scanned->items.empty());
  EXPECT_EQ(scanned->schemaVersion, 1);
  EXPECT_EQ(CertWatchdog::load(root_)->checkedAt, scanned->checkedAt);
  EXPECT_NE(scanned->checkedAt, stored->checkedAt);
}

class PortfolioFoldersTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    portfolio_ = writePortfolioConfig();
    fs::create_directories(home_ / "more");
  }
  std::vector<TWConfig::PortfolioRoot> storedRoots() {
    return TWConfig::decode(readFile(root_ / "config.json")).portfolioRoots;
  }
  std::string lastToast() {
    auto all = toasts_->all();
    return all.empty() ? std::string() : std::get<1>(all.back()) + " | " + std::get<2>(all.back());
  }
  fs::path portfolio_;
};

TEST_F(PortfolioFoldersTest, RefusedAdditionsShowOneToastAndLeaveConfigJsonAlone) {
  AppServices& services = make();
  fs::create_symlink(portfolio_, home_ / "link-to-apps");
  testsupport::writeText(home_ / "a-file", "x");
  const std::string before = readFile(root_ / "config.json");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  ", "required"},
      {"apps", "an absolute folder path"},
      {(home_ / "a-file").string(), "folder not found: " + (home_ / "a-file").string()},
      {portfolio_.string(), portfolio_.string() + " is already a portfolio root"},
      {(home_ / "link-to-apps").string(),
       "portfolio roots contain duplicate path: " + fs::canonical(portfolio_).string()},
  };
  for (const auto& [path, detail] : cases) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(services.addPortfolioRoot(path));
    EXPECT_EQ(lastToast(), "Could not add folder | " + detail);
  }
  EXPECT_EQ(toasts_->all().size(), cases.size());
  EXPECT_EQ(readFile(root_ / "config.json"), before);
}

TEST_F(PortfolioFoldersTest, AddRenameAndRemoveSaveTheListAndAnnounceIt) {
  AppServices& services = make();
  auto events = std::make_shared<EventBus::Stream>(services.bus->subscribe());
  EXPECT_TRUE(services.addPortfolioRoot("~/more"));
  ASSERT_EQ(storedRoots().size(), 2u);
  EXPECT_EQ(storedRoots()[1].label, "more");
  EXPECT_TRUE(events->receive()->is<TWEvent::ConfigRootsChanged>());

  const std::string moreId = storedRoots()[1].rootId();
  const std::string appsId = storedRoots()[0].rootId();
  services.renamePortfolioRoot(moreId, "   ");
  EXPECT_EQ(storedRoots()[1].label, "more");
  services.renamePortfolioRoot(moreId, "  Apps \n");  // labels need not be unique
  EXPECT_EQ(storedRoots()[1].label, "Apps");
  services.renamePortfolioRoot("00000000", "Nope");
  EXPECT_EQ(lastToast(), "Could not rename folder | portfolio root not found: 00000000");

  services.removePortfolioRoot(appsId);
  ASSERT_EQ(storedRoots().size(), 1u);
  services.removePortfolioRoot(moreId);
  EXPECT_EQ(lastToast(),
            "Could not remove folder | the last portfolio root cannot be removed — add another folder first");
  EXPECT_EQ(storedRoots().size(), 1u);
}

TEST_F(PortfolioFoldersTest, AnUnreadableConfigJsonStartsFromTheRootsInMemoryAndTheSaveSaysWhy) {
  AppServices& services = make();
  services.setConfig(TWConfig::decode(readFile(root_ / "config.json")));
  writeFile(root_ / "config.json", "{ broken");
  EXPECT_EQ(services.currentPortfolioRoots().size(), 1u);
  EXPECT_FALSE(services.addPortfolioRoot("~/more"));
  EXPECT_EQ(std::get<1>(toasts_->all().back()), "Could not add folder");
  EXPECT_EQ(readFile(root_ / "config.json"), "{ broken");
}

// ---- Opening folders and prompt sends ----

class OpeningTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    customize_ = [this](AppServices::Environment& environment) {
      environment.revealFolder = [this](const fs::path& folder) {
        opened.push_back("reveal " + folder.string());
        if (!fs::is_directory(folder)) throw std::runtime_error("Not a folder: " + folder.string());
      };
      environment.openTerminal = [](const fs::path&) { throw std::runtime_error("x-terminal-emulator is not installed"); };
      environment.openXcode = [this](const fs::path& workspace) { opened.push_back("xcode " + workspace.string()); };
      environment.selectInFileManager = [this](const fs::path& file) { opened.push_back("select " + file.string()); };
    };
  }
  std::vector<std::string> opened;
};

TEST_F(OpeningTest, FailuresOfTheOutsideProgramsEndInOneToastEach) {
  AppServices& services = make();
  services.revealInFinder((home_ / "missing").string());
  services.openInTerminal(home_.string());
  services.openInXcode((home_ / "project").string());
  fs::create_directories(home_ / "project" / "ios" / "Runner.xcworkspace");
  services.openInXcode((home_ / "project").string());
  const auto shown = toasts_->all();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], std::make_tuple(ToastTone::err, std::string("Reveal failed"),
                                      "Not a folder: " + (home_ / "missing").string()));
  EXPECT_EQ(shown[1], std::make_tuple(ToastTone::err, std::string("Open in Terminal failed"),
                                      std::string("x-terminal-emulator is not installed")));
  EXPECT_EQ(shown[2], std::make_tuple(ToastTone::err, std::string("Open in Xcode failed"),
                                      "no iOS workspace at " + (home_ / "project/ios/Runner.xcworkspace").string()));
  EXPECT_EQ(opened.back(), "xcode " + (home_ / "project/ios/Runner.xcworkspace").string());
}

TEST_F(OpeningTest, TheErrorJournalIsSelectedWhenItExistsElseItsFolderOpensWithANote) {
  AppServices& services = make();
  services.revealErrorJournal();
  ASSERT_TRUE(fs::is_directory(root_ / "logs"));
  EXPECT_EQ(opened, std::vector<std::string>{"reveal " + (root_ / "logs").string()});
  EXPECT_EQ(toasts_->all().back(),
            std::make_tuple(ToastTone::info, std::string("No errors logged yet"), (root_ / "logs").string()));

  writeFile(root_ / "logs" / "errors.jsonl", "{}\n");
  services.revealErrorJournal();
  EXPECT_EQ(opened.back(), "select " + (root_ / "logs" / "errors.jsonl").string());
  EXPECT_EQ(toasts_->all().size(), 1u);
}

TEST_F(ContainerTest, APromptSendAlwaysReleasesItsKeyAndClosesItsProgressToast) {
  AppServices& services = make();
  ASSERT_TRUE(services.beginAgentSend("weather_now/privacy_policy"));
  EXPECT_FALSE(services.beginAgentSend("weather_now/privacy_policy"));
  const auto progress = toasts_->post(ToastTone::info, "Sending to Claude…", std::nullopt);
  services.runAgentSend("weather_now/privacy_policy", progress, [] { throw std::runtime_error("no session"); },
                        "Claude", "privacy_policy", std::nullopt);
  EXPECT_EQ(toasts_->all().back(),
            std::make_tuple(ToastTone::err, std::string("Claude inject failed"), std::string("no session")));
  EXPECT_TRUE(services.agentSendsInFlight().empty());
  EXPECT_EQ(toasts_->dismissed, std::vector<std::uint64_t>{*progress});

  ASSERT_TRUE(services.beginAgentSend("weather_now/title"));
  services.runAgentSend("weather_now/title", std::nullopt, [] { throw std::runtime_error("bad locale"); }, "Codex",
                        "title", std::string("Prompt build failed"));
  EXPECT_EQ(std::get<1>(toasts_->all().back()), "Prompt build failed");
  ASSERT_TRUE(services.beginAgentSend("weather_now/title"));
  services.runAgentSend("weather_now/title", std::nullopt, [] {}, "Codex", "title", std::nullopt);
  EXPECT_EQ(toasts_->all().back(), std::make_tuple(ToastTone::ok, std::string("Sent to Codex"), std::string("title")));
  EXPECT_TRUE(services.agentSendsInFlight().empty());
  EXPECT_EQ(toasts_->dismissed.size(), 1u);
}

}  // namespace
}  // namespace tw::testing
