#include "TWCore/EventBus.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tw {
namespace {

TWEvent runState(int n) { return TWEvent::RunStateChanged{"app" + std::to_string(n), std::nullopt}; }

std::vector<TWEvent> drain(EventBus::Stream& stream) {
  std::vector<TWEvent> out;
  while (auto e = stream.tryReceive()) out.push_back(*e);
  return out;
}

TEST(EventBusTests, OnlyEventsAfterSubscribingAreDeliveredOnce) {
  EventBus bus;
  bus.publish(runState(0));  // no subscribers: silent
  auto early = bus.subscribe();
  bus.publish(runState(1));
  auto late = bus.subscribe();
  bus.publish(runState(2));

  EXPECT_EQ(drain(early), (std::vector<TWEvent>{runState(1), runState(2)}));
  EXPECT_EQ(drain(late), (std::vector<TWEvent>{runState(2)}));
}

TEST(EventBusTests, SlowSubscriberKeepsTheNewest200InOrder) {
  EventBus bus;
  auto stream = bus.subscribe();
  for (int i = 0; i < 250; ++i) bus.publish(runState(i));
  auto got = drain(stream);
  ASSERT_EQ(got.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(got[i], runState(50 + i));
}

TEST(EventBusTests, SubscribersSeeConcurrentPublishesInOneOrder) {
  EventBus bus;
  auto a = bus.subscribe();
  auto b = bus.subscribe();
  std::vector<std::thread> publishers;
  for (int p = 0; p < 4; ++p) {
    publishers.emplace_back([&, p] {
      for (int i = 0; i < 40; ++i) bus.publish(runState(p * 100 + i));
    });
  }
  for (auto& t : publishers) t.join();
  auto gotA = drain(a);
  EXPECT_EQ(gotA.size(), 160u);
  EXPECT_EQ(gotA, drain(b));
}

TEST(EventBusTests, DroppedOrCancelledStreamsAreRemoved) {
  EventBus bus;
  auto kept = bus.subscribe();
  {
    auto dropped = bus.subscribe();
    EXPECT_EQ(bus.subscriberCount(), 2u);
  }
  EXPECT_EQ(bus.subscriberCount(), 1u);

  // A consumer on its own thread, stopped through its token, lets go of its stream.
  std::vector<TWEvent> consumed;
  std::jthread consumer([stream = bus.subscribe(), &consumed](std::stop_token stop) mutable {
    while (auto e = stream.receive(stop)) consumed.push_back(*e);
  });
  EXPECT_EQ(bus.subscriberCount(), 2u);
  consumer.request_stop();
  consumer.join();
  consumer = {};  // the thread's closure, and its stream, go with the jthread
  EXPECT_EQ(bus.subscriberCount(), 1u);

  bus.removeSubscriber("not-a-subscriber");
  EXPECT_EQ(bus.subscriberCount(), 1u);
  bus.publish(runState(1));
  EXPECT_EQ(drain(kept).size(), 1u);
}

TEST(EventBusTests, StreamMayOutliveTheBus) {
  EventBus::Stream stream;
  {
    EventBus bus;
    stream = bus.subscribe();
    bus.publish(runState(1));
  }
  EXPECT_EQ(stream.tryReceive(), runState(1));
  stream.reset();  // its removal finds no bus and does nothing
}

TEST(EventBusTests, EventEquality) {
  TWEvent::File file{FileEventKind::assets, "app", "/p/a.png", FileChange::added};
  TWEvent::File otherChange = file;
  otherChange.change = FileChange::deleted;
  RunDeviceHint pixel{"emulator-5554", "Pixel", RunDeviceHint::Platform::android, true};
  RunDeviceHint pixelReal = pixel;
  pixelReal.emulator = false;

  struct Case {
    TWEvent a, b;
    bool equal;
  } cases[] = {
      {file, file, true},
      {file, otherChange, false},
      {TWEvent::RunStateChanged{"a", std::nullopt}, TWEvent::RunStateChanged{"a", "job"}, false},
      {TWEvent::RunStateChanged{"a", std::nullopt}, TWEvent::RunStateChanged{"a", std::nullopt}, true},
      {TWEvent::ConfigRootsChanged{}, TWEvent::ConfigSettingsChanged{}, false},
      {TWEvent::RunDeviceChanged{{pixel}, {"x"}}, TWEvent::RunDeviceChanged{{pixel}, {"x"}}, true},
      {TWEvent::RunDeviceChanged{{pixel}, {}}, TWEvent::RunDeviceChanged{{pixelReal}, {}}, false},
      {TWEvent::RunDeviceChanged{{}, {"a", "b"}}, TWEvent::RunDeviceChanged{{}, {"b", "a"}}, false},
      {TWEvent::AgentMutation{"k", std::nullopt, "agent", "t"}, TWEvent::AgentMutation{"k", "", "agent", "t"}, false},
      {TWEvent::StoreStateUpdated{"a", "ios"}, TWEvent::DeployStarted{"a", "ios", "", ""}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal);
}

TEST(EventBusTests, EnumerationTexts) {
  EXPECT_EQ(fileEventKindFromString("source-assets"), FileEventKind::sourceAssets);
  EXPECT_EQ(fileEventKindFromString("sourceAssets"), std::nullopt);
  for (auto kind : allFileEventKinds) EXPECT_EQ(fileEventKindFromString(toString(kind)), kind);
  EXPECT_EQ(allFileEventKinds.front(), FileEventKind::metadata);
  EXPECT_EQ(fileChangeFromString("deleted"), FileChange::deleted);
  EXPECT_EQ(fileChangeFromString("Deleted"), std::nullopt);
  EXPECT_EQ(runDevicePlatformFromString("ios"), RunDeviceHint::Platform::ios);
  EXPECT_EQ(runDevicePlatformFromString("iOS"), std::nullopt);
  EXPECT_EQ(toString(RunDeviceHint::Platform::android), "android");
}

}  // namespace
}  // namespace tw
