// The competitor memo run without a display: the hand-off start, the wait for the memo and its
// time limit, and what each ending leaves in the section's state.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/Competitors/CompetitorsSectionModel.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw::testing {
namespace {

using Kind = CompetitorsSectionModel::MemoPhase::Kind;
using namespace std::chrono_literals;

class CompetitorMemoTest : public ::testing::Test {
 protected:
  std::unique_ptr<CompetitorsSectionModel> make() {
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
      if (polls_ >= readyAtPoll_) return std::string("# Memo\nRivals shipped dark mode.");
      return std::nullopt;
    };
    deps.offGui = [this](std::function<std::function<void()>(std::stop_token)> work) { jobs_.push_back(std::move(work)); };
    // Time passes only while a timer waits.
    deps.schedule = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      ++pauses_;
      now_ += delay;
      timers_.push_back(std::move(task));
    };
    deps.memoClock = HandoffClock{[this] { return now_; }, [](HandoffClock::Duration, std::stop_token) { return true; }};
    AppSummary app;
    app.id = "shop";
    app.path = "/projects/shop";
    return std::make_unique<CompetitorsSectionModel>(std::move(deps), app);
  }

  // One off-GUI job and its answer on the GUI thread.
  bool runJob() {
    if (jobs_.empty()) return false;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    if (auto continuation = job(std::stop_token())) continuation();
    return true;
  }
  bool fireTimer() {
    if (timers_.empty()) return false;
    auto task = std::move(timers_.front());
    timers_.pop_front();
    task();
    return true;
  }
  void settle() {
    while (runJob() || fireTimer()) {
    }
  }

  std::deque<std::function<std::function<void()>(std::stop_token)>> jobs_;
  std::deque<std::function<void()>> timers_;
  std::vector<HandoffService::Request> requests_;
  std::vector<std::filesystem::path> roots_;
  std::function<void()> startFailure_;
  int polls_ = 0;
  int readyAtPoll_ = 1;
  int pauses_ = 0;
  HandoffClock::Duration now_{};
};

TEST_F(CompetitorMemoTest, AMemoAlreadyWrittenEndsTheRunAtOnceWithoutWaiting) {
  auto model = make();
  std::vector<Kind> seen;
  model->addObserver([&] { seen.push_back(model->memoPhase().kind); });
  model->generateMemo();
  EXPECT_EQ(model->memoPhase().kind, Kind::injecting);
  settle();

  EXPECT_EQ(model->memoPhase().kind, Kind::ready);
  EXPECT_EQ(model->memo(), "# Memo\nRivals shipped dark mode.");
  EXPECT_EQ(pauses_, 0);
  EXPECT_EQ(seen, (std::vector<Kind>{Kind::injecting, Kind::waiting, Kind::ready}));
  ASSERT_EQ(requests_.size(), 1u);
  const auto& request = requests_[0];
  EXPECT_EQ(request.appId, "shop");
  EXPECT_EQ(request.feature, "competitor_analysis");
  EXPECT_EQ(request.params.at("days"), JSONValue(90));
  EXPECT_TRUE(request.inject && request.openPanel && request.evict);
  EXPECT_FALSE(request.portfolio || request.restart || request.agent || request.model);
  EXPECT_EQ(roots_[0], std::filesystem::path("/projects/shop"));
}

TEST_F(CompetitorMemoTest, PollsEveryOneAndAHalfSecondsOnTheGuiTimerUntilTheMemoIsThere) {
  readyAtPoll_ = 3;
  auto model = make();
  model->generateMemo();
  runJob();  // the start
  EXPECT_EQ(model->memoPhase().kind, Kind::waiting);
  runJob();  // the first poll: nothing yet, and no job waits while the agent works
  EXPECT_TRUE(jobs_.empty());
  ASSERT_EQ(timers_.size(), 1u);
  EXPECT_EQ(now_, 1500ms);
  settle();
  EXPECT_EQ(polls_, 3);
  EXPECT_EQ(pauses_, 2);
  EXPECT_EQ(model->memoPhase().kind, Kind::ready);
}

TEST_F(CompetitorMemoTest, ASecondPressWhileRunningIsIgnoredAndANewRunClearsTheOldMemo) {
  auto model = make();
  model->generateMemo();
  model->generateMemo();
  EXPECT_EQ(jobs_.size(), 1u);
  runJob();
  model->generateMemo();  // waiting: still ignored
  EXPECT_EQ(jobs_.size(), 1u);
  settle();
  ASSERT_EQ(model->memoPhase().kind, Kind::ready);
  EXPECT_EQ(requests_.size(), 1u);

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
    auto model = make();
    model->generateMemo();
    settle();
    EXPECT_EQ(model->memoPhase(), c.expected);
    EXPECT_FALSE(model->memo());
    EXPECT_EQ(polls_, 0);
  }
}

TEST_F(CompetitorMemoTest, NoMemoWithinThirtyMinutesOfWaitingIsAnError) {
  readyAtPoll_ = 1 << 30;
  auto model = make();
  model->generateMemo();
  settle();

  EXPECT_EQ(model->memoPhase(),
            (CompetitorsSectionModel::MemoPhase{Kind::error, "the competitor-memo skill did not finish within 30 minutes"}));
  EXPECT_EQ(now_, std::chrono::nanoseconds(30min));
  EXPECT_EQ(pauses_, 1200);  // every 1.5 s
  EXPECT_FALSE(model->memo());
}

TEST_F(CompetitorMemoTest, ReleasingTheModelWhileWaitingEndsTheRun) {
  readyAtPoll_ = 1 << 30;
  auto model = make();
  model->generateMemo();
  runJob();
  runJob();
  ASSERT_EQ(timers_.size(), 1u);
  model.reset();
  settle();  // the pending pause finds no model: no further poll
  EXPECT_EQ(polls_, 1);
  EXPECT_TRUE(jobs_.empty());
}

}  // namespace
}  // namespace tw::testing
