// The competitor memo run without a display: the hand-off start, the wait for the memo and its
// time limit, and what each ending leaves in the section's state.
#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <stdexcept>
#include <thread>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/Competitors/CompetitorsSectionModel.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::testing {
namespace {

using Kind = CompetitorsSectionModel::MemoPhase::Kind;
using namespace std::chrono_literals;

class CompetitorMemoTest : public ::testing::Test {
 protected:
  std::unique_ptr<CompetitorsSectionModel> make(HandoffClock clock) {
    CompetitorsSectionModel::Deps deps;
    deps.startHandoff = [this](const HandoffService::Request& request, const AppSummary&,
                               const std::filesystem::path& root) -> std::string {
      requests_.push_back(request);
      roots_.push_back(root);
      if (startFailure_) startFailure_();
      return "/kel-competitor-analysis";
    };
    deps.memoMarkdown = [this](const std::filesystem::path&) -> std::optional<std::string> {
      ++polls_;
      if (polled_) polled_();
      if (polls_ >= readyAtPoll_) return std::string("# Memo\nRivals shipped dark mode.");
      return std::nullopt;
    };
    deps.background = [this](std::function<void()> job) { jobs_.push_back(std::move(job)); };
    deps.toGui = [this](std::function<void()> task) {
      std::lock_guard lock(guiMutex_);
      gui_.push_back(std::move(task));
    };
    deps.memoClock = std::move(clock);
    AppSummary app;
    app.id = "shop";
    app.path = "/projects/shop";
    return std::make_unique<CompetitorsSectionModel>(std::move(deps), app);
  }

  // Time passes only when the run sleeps.
  HandoffClock fakeClock() {
    return HandoffClock{[this] { return now_; },
                        [this](HandoffClock::Duration span, std::stop_token stop) {
                          ++sleeps_;
                          now_ += span;
                          return !stop.stop_requested();
                        }};
  }

  void runJobs() {
    while (!jobs_.empty()) {
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      job();
    }
  }
  void drainGui() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(guiMutex_);
      tasks.swap(gui_);
    }
    for (auto& task : tasks) task();
  }

  std::deque<std::function<void()>> jobs_;
  std::mutex guiMutex_;
  std::deque<std::function<void()>> gui_;
  std::vector<HandoffService::Request> requests_;
  std::vector<std::filesystem::path> roots_;
  std::function<void()> startFailure_;
  std::function<void()> polled_;
  int polls_ = 0;
  int readyAtPoll_ = 1;
  int sleeps_ = 0;
  HandoffClock::Duration now_{};
};

TEST_F(CompetitorMemoTest, AMemoAlreadyWrittenEndsTheRunAtOnceWithoutWaiting) {
  auto model = make(fakeClock());
  std::vector<Kind> seen;
  model->addObserver([&] { seen.push_back(model->memoPhase().kind); });
  model->generateMemo();
  EXPECT_EQ(model->memoPhase().kind, Kind::injecting);
  runJobs();
  drainGui();

  EXPECT_EQ(model->memoPhase().kind, Kind::ready);
  EXPECT_EQ(model->memo(), "# Memo\nRivals shipped dark mode.");
  EXPECT_EQ(sleeps_, 0);
  EXPECT_EQ(seen.front(), Kind::injecting);
  EXPECT_NE(std::find(seen.begin(), seen.end(), Kind::waiting), seen.end());
  ASSERT_EQ(requests_.size(), 1u);
  const auto& request = requests_[0];
  EXPECT_EQ(request.appId, "shop");
  EXPECT_EQ(request.feature, "competitor_analysis");
  EXPECT_EQ(request.params.at("days"), JSONValue(90));
  EXPECT_TRUE(request.inject && request.openPanel && request.evict);
  EXPECT_FALSE(request.portfolio || request.restart || request.agent || request.model);
  EXPECT_EQ(roots_[0], std::filesystem::path("/projects/shop"));
}

TEST_F(CompetitorMemoTest, ASecondPressWhileRunningIsIgnoredAndANewRunClearsTheOldMemo) {
  auto model = make(fakeClock());
  model->generateMemo();
  model->generateMemo();
  EXPECT_EQ(jobs_.size(), 1u);
  runJobs();
  EXPECT_EQ(model->memoPhase().kind, Kind::injecting);  // the phases have not reached the GUI yet
  model->generateMemo();
  EXPECT_TRUE(jobs_.empty());
  drainGui();
  ASSERT_EQ(model->memoPhase().kind, Kind::ready);

  model->generateMemo();
  EXPECT_EQ(model->memoPhase().kind, Kind::injecting);
  EXPECT_FALSE(model->memo());
  EXPECT_EQ(jobs_.size(), 1u);
}

TEST_F(CompetitorMemoTest, StartFailuresEndInTheirOwnPhase) {
  struct Case {
    const char* what;
    std::function<void()> failure;
    CompetitorsSectionModel::MemoPhase expected;
  };
  const Case cases[] = {
      {"skill not shipped", [] { throw AgentError(AgentError::Code::notConfigured, "no competitor skill"); },
       {Kind::skillMissing, {}}},
      {"user kept the running hand-off", [] { throw AppServices::HandoffTakeoverDeclined("competitor_analysis"); },
       {Kind::idle, {}}},
      {"agent not reachable", [] { throw std::runtime_error("the agent session could not be started"); },
       {Kind::error, "the agent session could not be started"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    polls_ = 0;
    startFailure_ = c.failure;
    auto model = make(fakeClock());
    model->generateMemo();
    runJobs();
    drainGui();
    EXPECT_EQ(model->memoPhase(), c.expected);
    EXPECT_FALSE(model->memo());
    EXPECT_EQ(polls_, 0);
  }
}

TEST_F(CompetitorMemoTest, NoMemoWithinThirtyMinutesOfWaitingIsAnError) {
  readyAtPoll_ = 1 << 30;
  auto model = make(fakeClock());
  model->generateMemo();
  runJobs();
  drainGui();

  EXPECT_EQ(model->memoPhase(),
            (CompetitorsSectionModel::MemoPhase{Kind::error, "the competitor-memo skill did not finish within 30 minutes"}));
  EXPECT_EQ(now_, std::chrono::nanoseconds(30min));
  EXPECT_EQ(sleeps_, 1200);  // every 1.5 s
  EXPECT_FALSE(model->memo());
}

TEST_F(CompetitorMemoTest, ReleasingTheModelWhileWaitingEndsTheRun) {
  readyAtPoll_ = 1 << 30;
  std::promise<void> firstPoll;
  bool signalled = false;
  polled_ = [&] {
    if (!std::exchange(signalled, true)) firstPoll.set_value();
  };
  auto model = make(HandoffClock::boot());
  model->generateMemo();
  ASSERT_EQ(jobs_.size(), 1u);
  std::thread runner(std::move(jobs_.front()));
  jobs_.clear();
  firstPoll.get_future().wait();
  model.reset();
  runner.join();  // the stop wakes the 1.5 s pause: no run outlives the model
  drainGui();     // its phase and outcome find no model
  SUCCEED();
}

}  // namespace
}  // namespace tw::testing
