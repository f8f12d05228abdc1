#include "TWCore/Channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tw {
namespace {

using IntChannel = Channel<int>;

std::vector<int> drain(IntChannel& channel) {
  std::vector<int> out;
  while (auto v = channel.tryReceive()) out.push_back(*v);
  return out;
}

TEST(ChannelTests, UnboundedKeepsOrderAndDrainsAfterClose) {
  auto channel = IntChannel::make();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(channel->send(i), IntChannel::SendResult::enqueued);
  channel->close();
  EXPECT_EQ(channel->send(99), IntChannel::SendResult::closed);
  EXPECT_FALSE(channel->isFinished());
  std::vector<int> got;
  while (auto v = channel->receive()) got.push_back(*v);  // must not block once drained
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(channel->isFinished());
}

TEST(ChannelTests, BoundedOverflowPolicies) {
  auto newest = IntChannel::make(3, IntChannel::Overflow::dropOldest);
  std::vector<IntChannel::SendResult> results;
  for (int i = 1; i <= 5; ++i) results.push_back(newest->send(i));
  EXPECT_EQ(results[2], IntChannel::SendResult::enqueued);
  EXPECT_EQ(results[3], IntChannel::SendResult::dropped);
  EXPECT_EQ(drain(*newest), (std::vector<int>{3, 4, 5}));

  auto oldest = IntChannel::make(3, IntChannel::Overflow::dropNewest);
  for (int i = 1; i <= 5; ++i) oldest->send(i);
  EXPECT_EQ(drain(*oldest), (std::vector<int>{1, 2, 3}));
}

TEST(ChannelTests, ReceiveWaitsForASender) {
  auto channel = IntChannel::make();
  std::optional<int> got;
  std::thread consumer([&] { got = channel->receive(); });
  channel->send(42);
  consumer.join();
  EXPECT_EQ(got, 42);
}

TEST(ChannelTests, StopTokenWakesAReceiverAndLeavesTheChannelOpen) {
  auto channel = IntChannel::make();
  std::atomic<bool> returned{false};
  std::optional<int> got = 7;
  std::jthread consumer([&](std::stop_token stop) {
    got = channel->receive(stop);
    returned = true;
  });
  consumer.request_stop();
  consumer.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(got, std::nullopt);
  EXPECT_FALSE(channel->isClosed());
  EXPECT_EQ(channel->send(1), IntChannel::SendResult::enqueued);
}

TEST(ChannelTests, CloseWakesABlockedReceiver) {
  auto channel = IntChannel::make();
  std::optional<int> got = 7;
  std::thread consumer([&] { got = channel->receive(); });
  channel->close();
  consumer.join();
  EXPECT_EQ(got, std::nullopt);
}

TEST(ChannelTests, TerminationHandlerRunsOnceWithTheReason) {
  auto closed = IntChannel::make();
  std::vector<IntChannel::Termination> seen;
  closed->setOnTermination([&](IntChannel::Termination how) { seen.push_back(how); });
  closed->close();
  closed->close();
  closed->cancel();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], IntChannel::Termination::finished);

  // A handler set after the end runs at once.
  closed->setOnTermination([&](IntChannel::Termination how) { seen.push_back(how); });
  EXPECT_EQ(seen.size(), 2u);
}

TEST(ChannelTests, DroppingTheReceiverCancelsAndDiscards) {
  auto channel = IntChannel::make();
  int cancelled = 0;
  channel->setOnTermination([&](IntChannel::Termination how) {
    if (how == IntChannel::Termination::cancelled) ++cancelled;
  });
  {
    ChannelReceiver<int> receiver(channel);
    channel->send(1);
    channel->send(2);
    EXPECT_EQ(receiver.tryReceive(), 1);
    ChannelReceiver<int> moved = std::move(receiver);  // moving does not cancel
    EXPECT_EQ(cancelled, 0);
  }
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(channel->pendingCount(), 0u);
  EXPECT_EQ(channel->send(3), IntChannel::SendResult::closed);
}

TEST(ChannelTests, ManyProducersLoseNothingAndKeepEachProducersOrder) {
  auto channel = IntChannel::make();
  constexpr int producers = 4, perProducer = 2000;
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < perProducer; ++i) channel->send(p * perProducer + i);
    });
  }
  std::vector<int> last(producers, -1);
  int count = 0;
  for (; count < producers * perProducer; ++count) {
    auto v = channel->receive();
    ASSERT_TRUE(v);
    int p = *v / perProducer;
    EXPECT_GT(*v, last[p]);
    last[p] = *v;
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(count, producers * perProducer);
  EXPECT_EQ(channel->tryReceive(), std::nullopt);
}

}  // namespace
}  // namespace tw
