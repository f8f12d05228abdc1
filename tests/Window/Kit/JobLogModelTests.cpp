#include "Tidewell/Window/Kit/JobLogModel.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TWExecution/JobManager.hpp"
#include "tests/Window/ManualScheduler.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;
using Property = JobLogModel::Property;

// A real job engine and a flush clock that moves only when the test says so. Every change the
// model reports is recorded with what the model held at that moment.
class JobLogModelTest : public ::testing::Test {
 protected:
  struct Change {
    Property property;
    std::size_t lines;
    bool done;
    bool hasOutcome;
  };

  void SetUp() override { offscreenApplication(); }

  std::unique_ptr<JobLogModel> follow(const std::string& jobID) {
    auto model = std::make_unique<JobLogModel>(jobs_, jobID, clock_.scheduler());
    model->onChange = [this, raw = model.get()](Property property) {
      changes_.push_back({property, raw->lines().size(), raw->done(), raw->outcome().has_value()});
    };
    return model;
  }

  // Follows a job that is still running, once its subscription is in place.
  std::unique_ptr<JobLogModel> followLive(const std::string& jobID) {
    auto model = follow(jobID);
    EXPECT_TRUE(pumpUntil([&] { return jobs_->subscriberCount(jobID) == 1; }));
    return model;
  }

  // Runs every call queued so far on the GUI thread.
  static void drainQueuedCalls() {
    bool reached = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { reached = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(pumpUntil([&] { return reached; }));
  }

  std::size_t count(Property property) const {
    std::size_t n = 0;
    for (const auto& change : changes_) n += change.property == property ? 1 : 0;
    return n;
  }

  void appendLogs(const std::string& jobID, int count, const std::string& prefix = "line ") {
    for (int i = 0; i < count; ++i) jobs_->append(jobID, JobEvent::log(JobEvent::Stream::stdOut, prefix + std::to_string(i)));
  }

  std::shared_ptr<JobManager> jobs_ = std::make_shared<JobManager>();
  ManualScheduler clock_;
  std::vector<Change> changes_;
};

TEST_F(JobLogModelTest, EveryEventTakesAnIdAndBecomesItsLine) {
  const auto job = jobs_->create("run");
  const Instant logged = std::chrono::system_clock::now() - 5s;
  SlowFrame frame{12, 22.04, 3.0, 25.04, 16.7, SlowFrame::Phase::ui, logged + 1s};
  jobs_->append(job.id, JobEvent::log(JobEvent::Stream::stdErr, "W/flutter: careful", logged));
  jobs_->append(job.id, JobEvent::status("building"));
  jobs_->append(job.id, JobEvent::token("ABCDEF01-0000-0000-0000-000000000000"));
  jobs_->append(job.id, JobEvent::progress(40, "compile"));
  jobs_->append(job.id, JobEvent::frame(frame));
  jobs_->append(job.id, JobEvent::done(0));
  const std::int64_t first = nextConsoleLineID;
  auto model = follow(job.id);
  ASSERT_TRUE(pumpUntil([&] { return model->done(); }));

  using LineKind = ConsoleLine::Kind;
  const std::vector<ConsoleLine> expected = {
      {first, LineKind::stdErr, "W/flutter: careful", logged},
      {first + 1, LineKind::status, "• building", std::nullopt},
      // the token shows nothing but still used first + 2
      {first + 3, LineKind::progress, "compile", std::nullopt},
      {first + 4, LineKind::jank, "⚡ jank · frame 12 · build 22.0ms · raster 3.0ms · UI", logged + 1s},
      {first + 5, LineKind::done, "✓ done — exit 0", std::nullopt},
  };
  EXPECT_EQ(model->lines(), expected);
  EXPECT_EQ(nextConsoleLineID, first + 6);
  EXPECT_TRUE(model->lines()[0].isAppLog());
  EXPECT_FALSE(model->lines()[3].isAppLog());  // a jank line has a time stamp but is not the app's
  EXPECT_EQ(model->outcome(), JobLogModel::Outcome{JobLogModel::Succeeded{}});
}

TEST_F(JobLogModelTest, TheTerminalEventFlushesThenSetsTheOutcomeThenDone) {
  const std::vector<std::pair<JobEvent, JobLogModel::Outcome>> cases = {
      {JobEvent::done(0), JobLogModel::Succeeded{}},
      {JobEvent::done(2), JobLogModel::Stopped{2}},
      {JobEvent::done(-9), JobLogModel::Stopped{-9}},
      {JobEvent::error("signing failed: <b>no key</b>"), JobLogModel::Failed{"signing failed: <b>no key</b>"}},
  };
  for (const auto& [terminal, outcome] : cases) {
    changes_.clear();
    const auto job = jobs_->create("deploy");
    auto model = followLive(job.id);
    appendLogs(job.id, 3);
    jobs_->append(job.id, terminal);
    // The 40 ms clock never moves: only the terminal event's own flush can show the lines.
    ASSERT_TRUE(pumpUntil([&] { return model->done(); }));
    EXPECT_EQ(model->outcome(), outcome);
    ASSERT_GE(changes_.size(), 3u);
    EXPECT_EQ(changes_[0].property, Property::lines);
    EXPECT_EQ(changes_[0].lines, 4u);  // three logs and the terminal line, in one change
    EXPECT_EQ(changes_[1].property, Property::outcome);
    EXPECT_FALSE(changes_[1].done);
    EXPECT_EQ(changes_[2].property, Property::done);
    // The stream's end flushes again (a change of lines with nothing new) and sets done again,
    // which tells nobody.
    ASSERT_TRUE(pumpUntil([&] { return count(Property::lines) == 2; }));
    drainQueuedCalls();
    EXPECT_EQ(count(Property::done), 1u);
    EXPECT_EQ(count(Property::outcome), 1u);
  }
}

TEST_F(JobLogModelTest, LinesOfOneWindowArriveInOneChange) {
  const auto job = jobs_->create("run");
  auto model = followLive(job.id);
  const std::int64_t first = nextConsoleLineID;
  appendLogs(job.id, 3);
  ASSERT_TRUE(pumpUntil([&] { return nextConsoleLineID == first + 3; }));
  EXPECT_TRUE(model->lines().empty());
  EXPECT_EQ(clock_.pending(), 1u);  // one flush planned for the whole burst
  clock_.advance(39ms);
  EXPECT_TRUE(changes_.empty());
  clock_.advance(1ms);
  ASSERT_EQ(changes_.size(), 1u);
  ASSERT_EQ(model->lines().size(), 3u);
  EXPECT_EQ(model->lines()[2].text, "line 2");
  EXPECT_FALSE(model->done());
}

TEST_F(JobLogModelTest, KeepsUpTo4500LinesThenTheNewest4000) {
  const auto job = jobs_->create("run");
  auto model = followLive(job.id);
  const std::int64_t first = nextConsoleLineID;
  appendLogs(job.id, 4500);
  ASSERT_TRUE(pumpUntil([&] { return nextConsoleLineID == first + 4500; }));
  clock_.advance(40ms);
  ASSERT_EQ(model->lines().size(), 4500u);
  EXPECT_EQ(model->lines().front().id, first);

  appendLogs(job.id, 1, "newest ");
  ASSERT_TRUE(pumpUntil([&] { return nextConsoleLineID == first + 4501; }));
  clock_.advance(40ms);
  ASSERT_EQ(model->lines().size(), 4000u);
  EXPECT_EQ(model->lines().front().id, first + 501);
  EXPECT_EQ(model->lines().back().text, "newest 0");
}

TEST_F(JobLogModelTest, AFinishedJobIsReplayedWithItsOutcome) {
  const auto job = jobs_->create("asset");
  appendLogs(job.id, 2);
  jobs_->append(job.id, JobEvent::error("disk full"));
  auto model = follow(job.id);
  ASSERT_TRUE(pumpUntil([&] { return model->done(); }));
  ASSERT_EQ(model->lines().size(), 3u);
  EXPECT_EQ(model->lines()[2].text, "✗ error — disk full");
  EXPECT_EQ(model->outcome(), JobLogModel::Outcome{JobLogModel::Failed{"disk full"}});
}

TEST_F(JobLogModelTest, AnUnknownJobEndsAtOnceWithNothing) {
  auto model = follow("0123456789ab");
  ASSERT_TRUE(pumpUntil([&] { return model->done(); }));
  drainQueuedCalls();
  EXPECT_TRUE(model->lines().empty());
  EXPECT_FALSE(model->outcome().has_value());
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].property, Property::done);
  EXPECT_EQ(model->jobID(), "0123456789ab");
}

TEST_F(JobLogModelTest, AReleasedModelHandlesNothingMore) {
  const auto job = jobs_->create("run");
  auto model = followLive(job.id);
  const std::int64_t first = nextConsoleLineID;
  appendLogs(job.id, 2);
  ASSERT_TRUE(pumpUntil([&] { return nextConsoleLineID == first + 2; }));
  ASSERT_EQ(clock_.pending(), 1u);  // two lines wait for their flush

  appendLogs(job.id, 5, "late ");  // may already be queued for the GUI thread
  model.reset();
  EXPECT_EQ(jobs_->subscriberCount(job.id), 0);  // the subscription ended with the model
  drainQueuedCalls();
  clock_.advance(40ms);  // the planned flush finds no model
  jobs_->append(job.id, JobEvent::done(0));
  drainQueuedCalls();
  EXPECT_EQ(nextConsoleLineID, first + 2);
  EXPECT_TRUE(changes_.empty());
}

}  // namespace
}  // namespace tw::testing
