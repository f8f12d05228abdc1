#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "Tidewell/Bindings/AgentBindings.hpp"
#include "Tidewell/Bindings/JobTools.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

std::int64_t integer(const JSONValue& object, const char* key) { return object[key]->intValue().value_or(-1); }

TEST(JobToolsTest, WindowFiltersKindsButAlwaysKeepsTheTerminalEvent) {
  JobManager jobs;
  const std::string id = jobs.create("sweep").id;
  jobs.append(id, JobEvent::log(JobEvent::Stream::stdOut, "one"));
  jobs.append(id, JobEvent::status("running"));
  jobs.append(id, JobEvent::log(JobEvent::Stream::stdErr, "two"));
  jobs.append(id, JobEvent::done(0));

  const JobManager::Snapshot snapshot = *jobs.snapshot(id, 0);
  const JSONValue statusOnly = JobTools::window(snapshot, 0, 500, std::set<std::string>{"status"});
  ASSERT_EQ(statusOnly["events"]->arrayValue()->size(), 2u);
  EXPECT_EQ(*(*statusOnly["events"]->arrayValue())[1]["type"], JSONValue("done"));
  EXPECT_EQ(integer(statusOnly, "nextSeq"), 4);
  EXPECT_EQ(*statusOnly["done"], JSONValue(true));

  const JSONValue limited = JobTools::window(snapshot, 0, 1, std::nullopt);
  EXPECT_EQ(integer(limited, "nextSeq"), 1);
  EXPECT_EQ(*limited["truncated"], JSONValue(true));

  const JSONValue empty = JobTools::window(*jobs.snapshot(id, 4), 7, 500, std::nullopt);
  EXPECT_TRUE(empty["events"]->arrayValue()->empty());
  EXPECT_EQ(integer(empty, "nextSeq"), 7);
  EXPECT_EQ(*empty["truncated"], JSONValue(false));
}

TEST(JobToolsTest, LongLinesAreClippedAtTheByteLimit) {
  const std::string exact(JobTools::lineClipBytes, 'a');
  EXPECT_EQ(JobTools::clipLine(exact), exact);
  EXPECT_EQ(JobTools::clipLine(exact + "b"), exact + " \u2026 [clipped 1 bytes]");
  // A character cut in half becomes one replacement character.
  const std::string cut = std::string(JobTools::lineClipBytes - 1, 'a') + "\u00e9";
  EXPECT_EQ(JobTools::clipLine(cut), std::string(JobTools::lineClipBytes - 1, 'a') + "\uFFFD \u2026 [clipped 1 bytes]");
}

TEST(JobToolsTest, ListCountsEveryRunningJobAndFillsUpWithOutcomes) {
  JobManager jobs;
  for (int i = 0; i < 3; ++i) jobs.create("sweep", {{"appId", "app" + std::to_string(i)}});
  const std::string finished = jobs.create("app_create").id;
  jobs.append(finished, JobEvent::error("flutter create failed"));

  const JSONValue two = JobTools::list(jobs, true, 2);
  EXPECT_EQ(integer(two, "active"), 3);
  EXPECT_EQ(two["jobs"]->arrayValue()->size(), 2u);
  const JSONValue all = JobTools::list(jobs, true, 10);
  ASSERT_EQ(all["jobs"]->arrayValue()->size(), 4u);
  const JSONValue& done = (*all["jobs"]->arrayValue())[3];
  EXPECT_EQ(*done["done"], JSONValue(true));
  EXPECT_EQ(*done["errorMessage"], JSONValue("flutter create failed"));
  EXPECT_EQ(*(*all["jobs"]->arrayValue())[0]["appId"], JSONValue("app0"));
}

TEST(JobToolsTest, LogsReadTheRingAndUnknownJobsAreNotFound) {
  JobManager jobs;
  const std::string id = jobs.create("sweep").id;
  jobs.append(id, JobEvent::log(JobEvent::Stream::meta, "hello"));
  bool tailAsked = false;
  JobTools::TailReader tail = [&](const std::string&, std::int64_t from, std::int64_t) {
    tailAsked = true;
    return JobTools::LogTail{from, from, 0, ""};
  };

  const JSONValue ring = JobTools::logs(jobs, id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, tail);
  EXPECT_TRUE(tailAsked);
  EXPECT_EQ(*ring["source"], JSONValue("ring"));
  EXPECT_EQ(ring["events"]->arrayValue()->size(), 1u);
  // With a start byte the empty file window is the answer.
  EXPECT_EQ(*JobTools::logs(jobs, id, 0, std::nullopt, std::nullopt, std::nullopt, tail)["source"], JSONValue("file"));

  tailAsked = false;
  try {
    JobTools::logs(jobs, "../../etc", std::nullopt, std::nullopt, std::nullopt, std::nullopt, tail);
    ADD_FAILURE();
  } catch (const AgentError& error) {
    EXPECT_EQ(error.message, "job not found: ../../etc");
  }
  EXPECT_FALSE(tailAsked);
}

TEST(JobToolsTest, CancelRunsTheHookOnceAndAFinishedJobAnswersDone) {
  JobManager jobs;
  int hooks = 0;
  const std::string id = jobs.create("sweep", {},
                                     [&] {
                                       ++hooks;
                                       return true;
                                     })
                             .id;
  EXPECT_EQ(JobTools::cancel(jobs, id), JSONValue::object({{"jobId", id}, {"cancelled", true}, {"done", false}}));
  jobs.append(id, JobEvent::error("cancelled"));
  EXPECT_EQ(JobTools::cancel(jobs, id), JSONValue::object({{"jobId", id}, {"cancelled", false}, {"done", true}}));
  EXPECT_EQ(hooks, 1);
  EXPECT_THROW(JobTools::cancel(jobs, "000000000000"), AgentError);
}

TEST(JobToolsTest, WaitAnswersAtOnceOrCollectsUntilTheJobEnds) {
  JobManager jobs;
  const std::string id = jobs.create("sweep").id;
  std::vector<std::string> progress;
  auto report = [&](const std::string& text) { progress.push_back(text); };

  const JSONValue immediate = JobTools::wait(jobs, id, 0, 0, 400, std::nullopt, report, nullptr);
  EXPECT_TRUE(immediate["events"]->arrayValue()->empty());
  EXPECT_EQ(*immediate["done"], JSONValue(false));

  std::thread producer([&] {
    // The events come only once the wait follows the job.
    while (jobs.subscriberCount(id) == 0) std::this_thread::yield();
    jobs.append(id, JobEvent::log(JobEvent::Stream::stdOut, "working"));
    jobs.append(id, JobEvent::done(3));
  });
  const JSONValue waited = JobTools::wait(jobs, id, 0, 25, 400, std::set<std::string>{"status"}, report, nullptr);
  producer.join();
  EXPECT_EQ(*waited["done"], JSONValue(true));
  EXPECT_EQ(integer(waited, "exitCode"), 3);
  EXPECT_EQ(integer(waited, "nextSeq"), 2);
  // The log line of an unwanted kind still moves the cursor, as a null entry.
  ASSERT_EQ(waited["events"]->arrayValue()->size(), 2u);
  EXPECT_TRUE((*waited["events"]->arrayValue())[0].isNull());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), "1 event");
}

TEST(JobToolsTest, UnknownJobsFallBackToTheirRecordFile) {
  char pattern[] = "/tmp/tw-jobs-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  std::ofstream(folder / "abcdef012345.json") << R"({"status": "running", "exitCode": null})";
  std::ofstream(folder / "broken000000.json") << "{not json";

  EXPECT_EQ(AgentBindings::archivedJobRecord(folder, "broken000000"), std::nullopt);
  EXPECT_EQ(AgentBindings::archivedJobRecord(folder, "../abcdef012345"), std::nullopt);
  JobManager jobs;
  auto read = [&](const std::string& id) { return AgentBindings::archivedJobRecord(folder, id); };
  const JSONValue answer = JobTools::wait(jobs, "abcdef012345", 4, 0, 10, std::nullopt, nullptr, read);
  EXPECT_EQ(*answer["done"], JSONValue(false));
  EXPECT_EQ(*answer["source"], JSONValue("file"));
  EXPECT_EQ(integer(answer, "nextSeq"), 4);
  EXPECT_EQ(answer["exitCode"], nullptr);
  EXPECT_THROW(JobTools::wait(jobs, "ABCDEF012345", 0, 0, 10, std::nullopt, nullptr, read), AgentError);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tw
