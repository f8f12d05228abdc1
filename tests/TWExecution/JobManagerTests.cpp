#include "TWExecution/JobManager.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TWExecution/JobOrigin.hpp"

namespace tw {
namespace {

using Stream = JobEvent::Stream;

void logLines(JobManager& jobs, const std::string& id, Stream stream, int count, const std::string& prefix) {
  for (int i = 0; i < count; ++i) jobs.append(id, JobEvent::log(stream, prefix + std::to_string(i)));
}

std::vector<std::int64_t> seqs(const std::vector<JobEnvelope>& events) {
  std::vector<std::int64_t> out;
  for (const auto& e : events) out.push_back(e.seq);
  return out;
}

TEST(JobManagerTests, NumbersEventsFromOneAndMakesTwelveCharacterIds) {
  JobManager jobs;
  auto job = jobs.create("deploy", {{"appId", "app"}});
  EXPECT_EQ(job.id.size(), 12u);
  EXPECT_EQ(job.id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(jobs.create("deploy").id, job.id);

  auto empty = jobs.snapshot(job.id, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->lastSeq, 0);
  EXPECT_TRUE(empty->events.empty());
  EXPECT_FALSE(empty->gap);
  EXPECT_FALSE(empty->done);

  jobs.append(job.id, JobEvent::status("starting"));
  jobs.append(job.id, JobEvent::progress(10, "build"));
  auto snap = jobs.snapshot(job.id, 0);
  EXPECT_EQ(seqs(snap->events), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(snap->events[0].jobID, job.id);
  EXPECT_EQ(seqs(jobs.snapshot(job.id, 1)->events), (std::vector<std::int64_t>{2}));

  jobs.append("nope", JobEvent::done(0));  // unknown ids are ignored
  EXPECT_EQ(jobs.snapshot("nope", 0), std::nullopt);
  EXPECT_TRUE(jobs.isDone("nope"));
  EXPECT_FALSE(jobs.hasGap("nope", 0));
  EXPECT_EQ(jobs.subscriberCount("nope"), 0);
  EXPECT_FALSE(jobs.cancel("nope"));
}

TEST(JobManagerTests, WindowAndRingCutBack) {
  JobManager jobs;
  auto id = jobs.create("run").id;
  logLines(jobs, id, Stream::stdOut, 628, "l");
  auto snap = jobs.snapshot(id, 0);
  EXPECT_EQ(snap->events.size(), 500u);
  EXPECT_EQ(snap->events.front().seq, 129);
  EXPECT_EQ(snap->events.back().seq, 628);
  EXPECT_TRUE(snap->gap);

  jobs.append(id, JobEvent::log(Stream::stdOut, "l628"));
  snap = jobs.snapshot(id, 0);
  EXPECT_EQ(snap->events.front().seq, 130);
  EXPECT_EQ(snap->events.back().seq, 629);
  EXPECT_TRUE(snap->gap);
  auto after129 = jobs.snapshot(id, 129);
  EXPECT_EQ(after129->events.size(), 500u);
  EXPECT_FALSE(after129->gap);
  EXPECT_TRUE(jobs.hasGap(id, 128));

  auto other = jobs.create("run").id;
  logLines(jobs, other, Stream::stdOut, 519, "l");
  jobs.append(other, JobEvent::done(0));
  snap = jobs.snapshot(other, 0);
  EXPECT_EQ(snap->events.front().seq, 21);
  EXPECT_EQ(snap->events.back().seq, 520);
  EXPECT_EQ(snap->lastSeq, 520);
  EXPECT_TRUE(snap->done);
  ASSERT_TRUE(snap->outcome);
  EXPECT_EQ(snap->outcome->lastSeq, 520);
}

TEST(JobManagerTests, ErrorTailChoosesStderrOrAllLines) {
  JobManager jobs;
  auto finish = [&](auto&& fill, JobEvent end) {
    auto id = jobs.create("x").id;
    fill(id);
    jobs.append(id, end);
    return *jobs.outcome(id);
  };

  auto success = finish([&](auto& id) { logLines(jobs, id, Stream::stdErr, 5, "e"); }, JobEvent::done(0));
  EXPECT_TRUE(success.errorTail.empty());
  EXPECT_EQ(success.exitCode, 0);
  EXPECT_EQ(success.errorMessage, std::nullopt);

  auto fiveStderr = finish(
      [&](auto& id) {
        logLines(jobs, id, Stream::stdOut, 10, "o");
        logLines(jobs, id, Stream::stdErr, 5, "e");
        logLines(jobs, id, Stream::stdOut, 10, "p");
      },
      JobEvent::done(2));
  EXPECT_EQ(fiveStderr.errorTail, (std::vector<std::string>{"e0", "e1", "e2", "e3", "e4"}));

  auto twoStderr = finish(
      [&](auto& id) {
        logLines(jobs, id, Stream::stdOut, 20, "o");
        logLines(jobs, id, Stream::stdErr, 2, "e");
        jobs.append(id, JobEvent::log(Stream::meta, "   "));
        jobs.append(id, JobEvent::log(Stream::meta, "m"));
      },
      JobEvent::error("boom"));
  EXPECT_EQ(twoStderr.errorTail, (std::vector<std::string>{"o11", "o12", "o13", "o14", "o15", "o16", "o17",
                                                           "o18", "o19", "e0", "e1", "m"}));
  EXPECT_EQ(twoStderr.errorMessage, "boom");
  EXPECT_EQ(twoStderr.exitCode, std::nullopt);

  auto fifteen = finish([&](auto& id) { logLines(jobs, id, Stream::stdErr, 15, "e"); }, JobEvent::done(1));
  ASSERT_EQ(fifteen.errorTail.size(), 12u);
  EXPECT_EQ(fifteen.errorTail.front(), "e3");
  EXPECT_EQ(fifteen.errorTail.back(), "e14");

  // Only the newest 40 non-empty lines are looked at; blank ones do not count.
  auto deep = finish(
      [&](auto& id) {
        logLines(jobs, id, Stream::stdErr, 3, "old");
        for (int i = 0; i < 40; ++i) {
          jobs.append(id, JobEvent::log(Stream::stdOut, "o" + std::to_string(i)));
          jobs.append(id, JobEvent::log(Stream::stdErr, " \t "));
        }
      },
      JobEvent::done(1));
  EXPECT_EQ(deep.errorTail.front(), "o28");

  auto longLine = finish(
      [&](auto& id) {
        jobs.append(id, JobEvent::log(Stream::stdErr, "  " + std::string(450, 'x') + "\n"));
        std::string accented;
        for (int i = 0; i < 450; ++i) accented += "e\u0301";  // two code points, one character
        jobs.append(id, JobEvent::log(Stream::stdErr, accented));
        jobs.append(id, JobEvent::log(Stream::stdErr, "short"));
      },
      JobEvent::done(1));
  ASSERT_EQ(longLine.errorTail.size(), 3u);
  EXPECT_EQ(longLine.errorTail[0], std::string(400, 'x') + "\u2026");
  std::string expected;
  for (int i = 0; i < 400; ++i) expected += "e\u0301";
  EXPECT_EQ(longLine.errorTail[1], expected + "\u2026");
}

TEST(JobManagerTests, EvictsEarliestFinishedJobsAndKeepsTheirOutcomes) {
  JobManager jobs;
  auto running = jobs.create("forever").id;
  auto first = jobs.create("x").id;
  jobs.append(first, JobEvent::done(3));
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  for (int i = 0; i < 100; ++i) jobs.append(jobs.create("x").id, JobEvent::done(0));
  EXPECT_TRUE(jobs.summary(first));

  jobs.create("trigger");
  auto evicted = jobs.outcome(first);
  ASSERT_TRUE(evicted);
  EXPECT_TRUE(evicted->evicted);
  EXPECT_EQ(evicted->exitCode, 3);
  EXPECT_EQ(jobs.snapshot(first, 0), std::nullopt);
  EXPECT_EQ(jobs.summary(first), std::nullopt);
  EXPECT_TRUE(jobs.isDone(first));
  EXPECT_TRUE(jobs.summary(running));
  EXPECT_FALSE(jobs.isDone(running));

  // The evicted outcomes hold at most 1000; the oldest goes first.
  for (int i = 0; i < 1001; ++i) jobs.append(jobs.create("x").id, JobEvent::done(0));
  jobs.create("trigger");
  EXPECT_EQ(jobs.outcome(first), std::nullopt);
  EXPECT_TRUE(jobs.summary(running));
  EXPECT_EQ(jobs.recentOutcomes(5000).size(), 1100u);
}

TEST(JobManagerTests, CancelCallsTheCancellerUntilItSucceeds) {
  JobManager jobs;
  EXPECT_FALSE(jobs.cancel(jobs.create("x").id));

  int calls = 0;
  bool answer = false;
  auto id = jobs.create("x", {}, [&] {
    ++calls;
    return answer;
  }).id;
  EXPECT_FALSE(jobs.cancel(id));
  answer = true;
  EXPECT_TRUE(jobs.cancel(id));
  EXPECT_FALSE(jobs.cancel(id));
  EXPECT_EQ(calls, 2);

  int finishedCalls = 0;
  auto finished = jobs.create("x", {}, [&] { return ++finishedCalls > 0; }).id;
  jobs.append(finished, JobEvent::done(0));
  EXPECT_FALSE(jobs.cancel(finished));
  EXPECT_EQ(finishedCalls, 0);

  // The canceller runs outside the manager: it may append the job's terminal event itself.
  auto selfEnding = std::make_shared<std::string>();
  *selfEnding = jobs.create("x", {}, [&jobs, selfEnding] {
    jobs.append(*selfEnding, JobEvent::error("cancelled"));
    return true;
  }).id;
  EXPECT_TRUE(jobs.cancel(*selfEnding));
  EXPECT_EQ(jobs.outcome(*selfEnding)->errorMessage, "cancelled");
}

TEST(JobManagerTests, SubscriptionsReplayThenFollow) {
  JobManager jobs;
  auto id = jobs.create("x").id;
  logLines(jobs, id, Stream::stdOut, 3, "l");

  auto live = jobs.subscribe(id, 3);
  ASSERT_TRUE(live);
  EXPECT_EQ(live->tryReceive(), std::nullopt);
  EXPECT_EQ(jobs.subscriberCount(id), 1);

  auto replay = jobs.subscribe(id, 1);
  std::thread producer([&] {
    jobs.append(id, JobEvent::log(Stream::stdErr, "next"));
    jobs.append(id, JobEvent::done(0));
  });
  std::vector<std::int64_t> got;
  while (auto envelope = replay->receive()) got.push_back(envelope->seq);
  producer.join();
  EXPECT_EQ(got, (std::vector<std::int64_t>{2, 3, 4, 5}));
  EXPECT_EQ(live->receive()->seq, 4);
  EXPECT_TRUE(live->receive()->event.isTerminal());
  EXPECT_EQ(live->receive(), std::nullopt);
  EXPECT_EQ(jobs.subscriberCount(id), 0);

  // A finished job replays and ends at once.
  auto late = jobs.subscribe(id, 3);
  EXPECT_EQ(late->receive()->seq, 4);
  EXPECT_EQ(late->receive()->seq, 5);
  EXPECT_EQ(late->receive(), std::nullopt);
  EXPECT_EQ(jobs.subscribe("unknown", 0), std::nullopt);

  // A follower that goes away is no longer counted.
  auto other = jobs.create("x").id;
  {
    auto dropped = jobs.subscribe(other, 0);
    EXPECT_EQ(jobs.subscriberCount(other), 1);
  }
  EXPECT_EQ(jobs.subscriberCount(other), 0);
}

TEST(JobManagerTests, ObserversAndEventsAfterTheEnd) {
  JobManager jobs;
  std::vector<std::string> calls;
  jobs.addTerminalObserver([&](const JobSummary& s, const JobEvent&, std::int64_t seq) {
    calls.push_back("terminal " + s.kind + " " + std::to_string(seq));
  });
  jobs.addOutcomeObserver([&](const JobOutcome& o, const JobEvent&) {
    calls.push_back("outcome " + std::to_string(o.lastSeq) + (o.evicted ? " evicted" : ""));
    // Observers may read the manager.
    EXPECT_TRUE(jobs.isDone(o.summary.id));
  });
  auto id = jobs.create("deploy").id;
  jobs.append(id, JobEvent::done(1));
  auto firstFinish = jobs.outcome(id)->finishedAt;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  jobs.append(id, JobEvent::log(Stream::meta, "late"));
  jobs.append(id, JobEvent::error("again"));
  EXPECT_EQ(calls, (std::vector<std::string>{"terminal deploy 1", "outcome 1", "terminal deploy 3", "outcome 3"}));
  auto outcome = jobs.outcome(id);
  EXPECT_EQ(outcome->exitCode, 1);
  EXPECT_EQ(outcome->errorMessage, "again");
  EXPECT_GT(outcome->finishedAt, firstFinish);
  EXPECT_EQ(jobs.snapshot(id, 0)->events.size(), 3u);
}

TEST(JobManagerTests, SummariesOutcomesAndOrigins) {
  JobManager jobs;
  auto a = jobs.create("a");
  auto b = JobOrigin::withOrigin("cli", [&] { return jobs.create("b"); });
  auto c = JobOrigin::withOrigin("agent:x", [&] { return jobs.create("c", {{"origin", "cli"}}); });
  EXPECT_EQ(a.meta.at("origin"), "gui");
  EXPECT_EQ(b.meta.at("origin"), "cli");
  EXPECT_EQ(c.meta.at("origin"), "cli");

  auto running = jobs.summaries();
  ASSERT_EQ(running.size(), 3u);
  EXPECT_EQ(running[0].id, a.id);
  EXPECT_EQ(jobs.outcome(a.id), std::nullopt);

  jobs.append(b.id, JobEvent::done(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  jobs.append(a.id, JobEvent::done(0));
  EXPECT_EQ(jobs.summaries().size(), 1u);
  auto recent = jobs.recentOutcomes(10);
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].summary.id, a.id);
  EXPECT_EQ(jobs.recentOutcomes(1).size(), 1u);
  EXPECT_TRUE(jobs.recentOutcomes(0).empty());
  EXPECT_TRUE(jobs.recentOutcomes(-5).empty());
}

}  // namespace
}  // namespace tw
