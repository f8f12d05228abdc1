#include <gtest/gtest.h>

#include <thread>

#include "TWCore/EventBus.hpp"
#include "TWExecution/ADBDeviceWatcher.hpp"
#include "TWExecution/StreamSocket.hpp"
#include "tests/support/ScriptedSocketServer.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

std::string adbFrame(const std::string& payload) {
  char length[8];
  std::snprintf(length, sizeof length, "%04x", static_cast<unsigned>(payload.size()));
  return length + payload;
}

// A loopback adb server.
class FakeADBServer : public testsupport::ScriptedSocketServer {
 public:
  explicit FakeADBServer(std::vector<Script> scripts)
      : ScriptedSocketServer(loopbackListener(), std::move(scripts)) {}

  const std::uint16_t port = boundPort();
  std::string firstRequest;
};

TEST(ADBDeviceWatcherTest, ParsesDeviceLines) {
  auto devices = ADBDeviceWatcher::parseDevices(
      "emulator-5554\tdevice product:sdk_gphone64_arm64 model:sdk_gphone64_arm64 transport_id:1\r\n"
      "R58M\tunauthorized usb:1\n"
      "lonely\n"
      "\n"
      "two\tdevice model:First model:___ model model:Second_One\n"
      "blank\tdevice model:\n"
      "two\tdevice model:Later\u2028");
  EXPECT_EQ(devices, (std::map<std::string, std::string>{
                         {"blank", "blank"}, {"emulator-5554", "sdk gphone64 arm64"}, {"two", "Later"}}));
  EXPECT_TRUE(ADBDeviceWatcher::hint("emulator-5554", "x").emulator);
  EXPECT_FALSE(ADBDeviceWatcher::hint("R58M", "x").emulator);
}

TEST(ADBDeviceWatcherTest, AnnouncesChangesAndReconnectsAfterRefusalsAndBadFrames) {
  std::string request;
  FakeADBServer server({
      [&](int fd) {
        request = FakeADBServer::readBytes(fd, 24);
        FakeADBServer::write(fd, "OKAY" + adbFrame("emulator-5554\tdevice model:Pixel_7\n"));
        FakeADBServer::write(fd, adbFrame("emulator-5554\tdevice model:Pixel_8\n"));  // a name change only
        FakeADBServer::write(fd, adbFrame("R58M\tdevice model:Galaxy\n"));
        FakeADBServer::write(fd, "0000");
      },
      [](int fd) {
        FakeADBServer::readBytes(fd, 24);
        FakeADBServer::write(fd, "FAIL" + adbFrame("no access"));
      },
      [](int fd) {
        FakeADBServer::readBytes(fd, 24);
        FakeADBServer::write(fd, "OKAY00zz");
      },
      [](int fd) {
        FakeADBServer::readBytes(fd, 24);
        FakeADBServer::write(fd, "OKAY" + adbFrame("emulator-5556\tdevice\n"));
        FakeADBServer::readBytes(fd, 1);  // holds the connection until the watcher goes
      },
  });
  testsupport::TempFolder folder;
  auto adb = testsupport::writeScript(folder / "adb", "exit 0\n");
  EventBus bus;
  auto events = bus.subscribe();
  ADBDeviceWatcher watcher({"127.0.0.1", server.port}, 0.05);
  watcher.start(bus, adb.string());

  std::vector<TWEvent::RunDeviceChanged> changes;
  while (changes.size() < 2) {
    auto event = events.receiveFor(std::chrono::seconds(30));
    ASSERT_TRUE(event);
    if (auto* change = std::get_if<TWEvent::RunDeviceChanged>(&event->value)) changes.push_back(*change);
  }
  EXPECT_EQ(request, "0014host:track-devices-l");
  EXPECT_EQ(changes[0].added, (std::vector<RunDeviceHint>{{"R58M", "Galaxy", RunDeviceHint::Platform::android, false}}));
  EXPECT_EQ(changes[0].removed, std::vector<std::string>{"emulator-5554"});
  EXPECT_TRUE(changes[1].added.empty());
  EXPECT_EQ(changes[1].removed, std::vector<std::string>{"R58M"});

  // After the refusal and the bad header the watcher is back, with the fourth connection's list.
  while (watcher.currentDevices().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(watcher.currentDevices(),
            (std::vector<RunDeviceHint>{{"emulator-5556", "emulator-5556", RunDeviceHint::Platform::android, true}}));
  watcher.stop();
  EXPECT_FALSE(watcher.isRunning());
  EXPECT_TRUE(watcher.currentDevices().empty());
}

TEST(ADBDeviceWatcherTest, WithoutAdbItLogsAndStaysIdle) {
  EventBus bus;
  ADBDeviceWatcher watcher({"127.0.0.1", 1}, 0.05);
  watcher.start(bus, std::nullopt);
  EXPECT_TRUE(watcher.isRunning());
  EXPECT_TRUE(watcher.currentDevices().empty());
  watcher.stop();
}

TEST(StreamSocketTest, DescriptionsAndFailures) {
  EXPECT_STREQ(StreamSocketError(StreamSocketError::Case::rejected, "no").what(), "no");
  EXPECT_STREQ(StreamSocketError(StreamSocketError::Case::badFraming, "x").what(), "bad framing: x");
  FakeADBServer server({[](int fd) { FakeADBServer::write(fd, "ab"); }});
  StreamSocket socket("127.0.0.1", server.port);
  socket.connect();
  EXPECT_EQ(socket.receiveExactly(0), "");
  try {
    socket.receiveExactly(4);
    ADD_FAILURE() << "no error";
  } catch (const StreamSocketError& error) {
    EXPECT_STREQ(error.what(), "connection closed: EOF");
  }
  StreamSocket refused("127.0.0.1", 1);
  try {
    refused.connect();
    ADD_FAILURE() << "no error";
  } catch (const StreamSocketError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("connect failed: ", 0), 0u) << error.what();
  }
}

}  // namespace
}  // namespace tw
