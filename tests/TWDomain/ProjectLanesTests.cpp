#include "TWDomain/ProjectLanes.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TWDomain/Metadata/MetadataEditFlow.hpp"
#include "agent-protocol/AgentError.hpp"
#include "tests/support/Thrown.hpp"

using namespace tw;
using Lane = ProjectLanes::Lane;
using Key = ProjectLanes::Key;
using namespace std::chrono_literals;

namespace {

// Long enough never to run out while a test waits for a hand-over.
constexpr auto kPatient = std::chrono::milliseconds(std::chrono::minutes(5));

void waitForWaiters(const ProjectLanes& lanes, const Key& key, std::size_t count) {
  while (lanes.waitingCount(key) != count) std::this_thread::yield();
}

template <class Body>
AgentError laneError(Body body) {
  return testsupport::thrown<AgentError>(body).value_or(AgentError(AgentError::Code::internalError, "none"));
}

}  // namespace

TEST(ProjectLanes, FreeLanesAreGrantedAtOnceAndLanesAreIndependent) {
  ProjectLanes lanes;
  std::stop_source stopped;
  stopped.request_stop();
  // Zero wait and an already-stopped caller still get a free lane.
  lanes.acquire({"tides", Lane::content()}, 0ms, stopped.get_token());
  const std::vector<Key> others = {{"tides", Lane::tree()},
                                   {"tides", Lane::handoff("metadata")},
                                   {"tides", Lane::handoff("screenshots")},
                                   {"reef", Lane::content()}};
  for (const auto& key : others) {
    EXPECT_NO_THROW(lanes.acquire(key, 0ms)) << key.lane.description() << " " << key.appID;
    EXPECT_TRUE(lanes.status(key).held);
  }
  EXPECT_TRUE(lanes.isHeld("tides", Lane::content()));
  EXPECT_FALSE(lanes.isHeld("tides", Lane::handoff("other")));
  EXPECT_EQ(lanes.waitingCount({"tides", Lane::content()}), 0u);
}

TEST(ProjectLanes, DescriptionsReadBack) {
  for (const auto& lane : {Lane::content(), Lane::tree(), Lane::handoff("store-copy")}) {
    EXPECT_EQ(laneFromString(lane.description()), lane);
  }
  EXPECT_EQ(Lane::handoff("store-copy").description(), "handoff(store-copy)");
  EXPECT_EQ(laneFromString("Content"), std::nullopt);
  EXPECT_EQ(laneFromString("handoff("), std::nullopt);
}

TEST(ProjectLanes, ReleaseHandsTheLaneToWaitersInArrivalOrder) {
  ProjectLanes lanes;
  const Key key{"tides", Lane::content()};
  const auto first = lanes.acquire(key, 0ms);

  std::mutex orderMutex;
  std::vector<std::string> order;
  auto waiter = [&](std::string name) {
    return std::jthread([&, name] {
      lanes.withLane(key, kPatient, [&] {
        std::lock_guard lock(orderMutex);
        order.push_back(name);
      });
    });
  };
  std::jthread b = waiter("B");
  waitForWaiters(lanes, key, 1);
  std::jthread c = waiter("C");
  waitForWaiters(lanes, key, 2);

  lanes.release(key, first + 1000);  // not the holder's token: ignored
  EXPECT_EQ(lanes.waitingCount(key), 2u);
  lanes.release(key, first);
  b.join();
  c.join();
  EXPECT_EQ(order, (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(lanes.status(key), ProjectLanes::Status{});
  EXPECT_EQ(lanes.waitingCount(key), 0u);
}

TEST(ProjectLanes, AFullQueueRefusesAtOnceAndLeavesTheQueueAlone) {
  ProjectLanes lanes;
  const Key key{"tides", Lane::content()};
  const auto holder = lanes.acquire(key, 0ms);
  std::atomic<int> served{0};
  std::vector<std::jthread> waiters;
  for (std::size_t i = 0; i < ProjectLanes::waiterLimit; ++i) {
    waiters.emplace_back([&] { lanes.withLane(key, kPatient, [&] { ++served; }); });
  }
  waitForWaiters(lanes, key, ProjectLanes::waiterLimit);

  const AgentError error = laneError([&] { lanes.acquire(key, kPatient); });
  EXPECT_EQ(error.code, AgentError::Code::busy);
  EXPECT_EQ(error.message, "content lane of tides is busy (16/16)");
  EXPECT_EQ(error.detail.at("depth"), JSONValue(std::int64_t{16}));
  EXPECT_EQ(error.detail.at("limit"), JSONValue(std::int64_t{16}));
  EXPECT_EQ(lanes.waitingCount(key), ProjectLanes::waiterLimit);

  lanes.release(key, holder);
  for (auto& thread : waiters) thread.join();
  EXPECT_EQ(served.load(), 16);
  EXPECT_FALSE(lanes.status(key).held);
}

TEST(ProjectLanes, TimeOutAndCancellationEndTheWaitWithoutTouchingTheHolder) {
  ProjectLanes lanes;
  const Key key{"tides", Lane::tree()};
  const auto holder = lanes.acquire(key, {"job-1"}, 0ms);

  const AgentError timedOut = laneError([&] { lanes.acquire(key, 0ms); });
  EXPECT_EQ(timedOut.code, AgentError::Code::busy);
  EXPECT_EQ(timedOut.message, "tree lane of tides is busy (0/16)");

  std::stop_source stop;
  std::optional<AgentError> cancelled;
  std::jthread waiter([&] { cancelled = laneError([&] { lanes.acquire(key, kPatient, stop.get_token()); }); });
  waitForWaiters(lanes, key, 1);
  stop.request_stop();
  waiter.join();
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->code, AgentError::Code::cancelled);
  EXPECT_EQ(lanes.waitingCount(key), 0u);
  EXPECT_EQ(lanes.status(key), (ProjectLanes::Status{true, "job-1"}));

  lanes.release(holder);
  EXPECT_FALSE(lanes.status(key).held);
}

TEST(ProjectLanes, JobIdIsClearedOnHandOver) {
  ProjectLanes lanes;
  const Key key{"tides", Lane::handoff("metadata")};
  const auto first = lanes.acquire(key, {"job-1"}, 0ms);
  std::optional<ProjectLanes::Status> seenByNext;
  std::jthread next([&] { lanes.withLane(key, kPatient, [&] { seenByNext = lanes.status(key); }); });
  waitForWaiters(lanes, key, 1);
  lanes.release(first);
  next.join();
  EXPECT_EQ(seenByNext, (ProjectLanes::Status{true, std::nullopt}));
}

TEST(ProjectLanes, WithLaneReleasesOnFailureAndBindsTheCurrentKey) {
  ProjectLanes lanes;
  const Key key{"tides", Lane::content()};
  std::optional<Key> inside;
  EXPECT_THROW(lanes.withLane(key, 0ms,
                              [&] {
                                inside = ProjectLanes::currentKey();
                                throw std::runtime_error("disk full");
                              }),
               std::runtime_error);
  EXPECT_EQ(inside, key);
  EXPECT_EQ(ProjectLanes::currentKey(), std::nullopt);
  EXPECT_FALSE(lanes.status(key).held);

  // A lane that cannot be had: the body never runs and the lane's error comes out.
  const auto holder = lanes.acquire(key, 0ms);
  bool ran = false;
  const AgentError error = laneError([&] { lanes.run("tides", Lane::content(), 0ms, [&] { ran = true; }); });
  EXPECT_EQ(error.code, AgentError::Code::busy);
  EXPECT_FALSE(ran);
  lanes.release(key, holder);
  EXPECT_EQ(lanes.run("tides", Lane::content(), 0ms, [] { return 7; }), 7);
}

TEST(ProjectLanes, RunnersFitTheMetadataEditFlow) {
  ProjectLanes lanes;
  MetadataEditFlow::ContentLaneRunner runner = lanes.runner(Lane::content());
  std::optional<Key> seen;
  runner("tides", MetadataEditFlow::laneTimeout, [&] { seen = ProjectLanes::currentKey(); });
  EXPECT_EQ(seen, (Key{"tides", Lane::content()}));

  const auto holder = lanes.acquire({"tides", Lane::content()}, 0ms);
  std::stop_source stop;
  auto guard = lanes.contentLaneGuard("tides", stop.get_token());
  std::optional<AgentError> error;
  std::jthread waiter([&] { error = laneError([&] { guard([] {}); }); });
  waitForWaiters(lanes, {"tides", Lane::content()}, 1);
  stop.request_stop();
  waiter.join();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, AgentError::Code::cancelled);
  lanes.release({"tides", Lane::content()}, holder);
}
