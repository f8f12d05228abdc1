#include <gtest/gtest.h>

#include <thread>

#include "TWCore/EventBus.hpp"
#include "TWExecution/JobManager.hpp"
#include "Tidewell/Bindings/EventLog.hpp"

namespace tw {
namespace {

std::vector<std::int64_t> seqs(const EventLog::Window& window) {
  std::vector<std::int64_t> list;
  for (const auto& entry : window.events) list.push_back(entry.seq);
  return list;
}

TEST(EventLogTest, RingTrimmingShowsAsAGapOnlyForCursorsPastTheLostEntries) {
  auto log = EventLog::create(4);
  const EventLog::Window fresh = log->window(0, std::nullopt, 500, std::nullopt);
  EXPECT_TRUE(fresh.events.empty());
  EXPECT_EQ(fresh.nextSeq, 0);
  EXPECT_FALSE(fresh.gap);

  for (int i = 0; i < 5; ++i) log->append("config", JSONValue::object());
  EXPECT_EQ(seqs(log->window(0, std::nullopt, 500, std::nullopt)), (std::vector<std::int64_t>{2, 3, 4, 5}));
  EXPECT_FALSE(log->window(1, std::nullopt, 500, std::nullopt).gap);
  log->append("config", JSONValue::object());
  const EventLog::Window lost = log->window(1, std::nullopt, 500, std::nullopt);
  EXPECT_TRUE(lost.gap);
  EXPECT_EQ(seqs(lost).front(), 3);
  EXPECT_FALSE(log->window(0, std::nullopt, 500, std::nullopt).gap);
}

TEST(EventLogTest, AMutationShowsAnAppIdThatLooksLikeASecretRedacted) {
  const auto entry = EventLog::entryFor(TWEvent(
      TWEvent::AgentMutation{"thing", std::string("glpat-AppIdentifier0123456789"), "agent:claude", "thing_set"}));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->second, JSONValue::object({{"mutation", "thing"},
                                              {"appId", "glpat-[REDACTED]"},
                                              {"origin", "agent:claude"},
                                              {"tool", "thing_set"}}));
}

TEST(EventLogTest, ForeignCursorsResetAndFiltersStillMoveTheCursor) {
  auto log = EventLog::create();
  log->append("file", JSONValue::object({{"fileKind", "answers"}}));
  log->append("file", JSONValue::object({{"fileKind", "metadata"}}));
  log->append("run_state", JSONValue::object());

  const EventLog::Window beyond = log->window(9, std::nullopt, 500, std::nullopt);
  EXPECT_TRUE(beyond.reset);
  EXPECT_TRUE(beyond.gap);
  EXPECT_EQ(seqs(beyond).size(), 3u);
  EXPECT_TRUE(log->window(2, std::nullopt, 500, std::string("0000aaaa")).reset);
  EXPECT_FALSE(log->window(0, std::nullopt, 500, std::string("0000aaaa")).reset);
  EXPECT_FALSE(log->window(2, std::nullopt, 500, std::string("")).reset);

  const EventLog::Window answers = log->window(0, std::set<std::string>{"answers"}, 500, std::nullopt);
  EXPECT_EQ(seqs(answers), std::vector<std::int64_t>{1});
  EXPECT_EQ(answers.nextSeq, 3);
  const EventLog::Window two = log->window(0, std::nullopt, 2, std::nullopt);
  EXPECT_EQ(two.nextSeq, 2);
  EXPECT_EQ(log->window(0, std::set<std::string>{}, 500, std::nullopt).nextSeq, 3);

  const JSONValue json = beyond.json();
  EXPECT_EQ(*json["reset"], JSONValue(true));
  EXPECT_EQ(*json["launch"], JSONValue(log->launch()));
  EXPECT_EQ(log->window(0, std::nullopt, 500, std::nullopt).json()["reset"], nullptr);
}

TEST(EventLogTest, BusEventsAndFinishedJobsBecomeEntriesAndWakeWaiters) {
  auto log = EventLog::create();
  EventBus bus;
  JobManager jobs;
  log->start(bus);
  log->start(bus);
  EXPECT_EQ(bus.subscriberCount(), 1u);
  log->observe(jobs);

  std::thread publisher([&] {
    bus.publish(TWEvent::ConfigRootsChanged{});
    const std::string id = jobs.create("sweep", {{"kind", "reviews"}}).id;
    jobs.append(id, JobEvent::error("cancelled"));
  });
  const EventLog::Window config =
      log->wait(0, std::set<std::string>{"config"}, 500, std::chrono::seconds(25), std::nullopt);
  const EventLog::Window finished =
      log->wait(0, std::set<std::string>{"job_terminal"}, 500, std::chrono::seconds(25), std::nullopt);
  publisher.join();
  ASSERT_EQ(config.events.size(), 1u);
  EXPECT_EQ(config.events.front().json(), JSONValue::object({{"what", "roots"},
                                                             {"seq", config.events.front().seq},
                                                             {"kind", "config"},
                                                             {"ts", ISODate::plain(config.events.front().ts)}}));
  ASSERT_EQ(finished.events.size(), 1u);
  const JSONValue entry = finished.events.front().json();
  EXPECT_EQ(*entry["errorMessage"], JSONValue("cancelled"));
  EXPECT_EQ(*(*entry["meta"])["kind"], JSONValue("reviews"));
  EXPECT_EQ(log->lastSeq(), 2);
  EXPECT_TRUE(log->wait(2, std::nullopt, 500, std::chrono::seconds(0), std::nullopt).events.empty());
  log->stop();
}

}  // namespace
}  // namespace tw
