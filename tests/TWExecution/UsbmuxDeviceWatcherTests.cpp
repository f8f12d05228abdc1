#include <gtest/gtest.h>

#include <thread>

#include "TWCore/EventBus.hpp"
#include "TWExecution/UsbmuxDeviceWatcher.hpp"
#include "tests/support/ScriptedSocketServer.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using Watcher = UsbmuxDeviceWatcher;

std::string plistXML(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)" + body + "</dict></plist>";
}

std::string attachedMessage(int deviceID, const std::string& serial, const std::string& connection = "USB") {
  return plistXML("<key>MessageType</key><string>Attached</string><key>DeviceID</key><integer>" + std::to_string(deviceID) +
                  "</integer><key>Properties</key><dict><key>ConnectionType</key><string>" + connection +
                  "</string><key>SerialNumber</key><string>" + serial + "</string></dict>");
}

std::string detachedMessage(int deviceID) {
  return plistXML("<key>MessageType</key><string>Detached</string><key>DeviceID</key><integer>" + std::to_string(deviceID) +
                  "</integer>");
}

std::string framed(const std::string& payload) {
  return Watcher::encodeHeader({static_cast<std::uint32_t>(payload.size() + 16), 1, 8, 1}) + payload;
}

TEST(UsbmuxDeviceWatcherTest, FramesSerialsAndNotifications) {
  const auto listen = Watcher::listenMessage(1);
  auto header = Watcher::decodeHeader(listen.substr(0, 16));
  ASSERT_TRUE(header);
  EXPECT_EQ(*header, (Watcher::Header{static_cast<std::uint32_t>(listen.size()), 1, 8, 1}));
  EXPECT_NE(listen.find("<string>Listen</string>"), std::string::npos);
  EXPECT_NE(listen.find("<key>kLibUSBMuxVersion</key>"), std::string::npos);
  EXPECT_FALSE(Watcher::decodeHeader("short"));

  EXPECT_EQ(Watcher::udidFromSerial(" 00008030001A2B3C4D5E6F70\t"), "00008030-001A2B3C4D5E6F70");
  EXPECT_EQ(Watcher::udidFromSerial("0123456789abcdef0123456789abcdef01234567"), "0123456789abcdef0123456789abcdef01234567");

  std::map<std::int64_t, std::string> attached;
  EXPECT_EQ(Watcher::parse(attachedMessage(3, "00008030001A2B3C4D5E6F70"), attached),
            (Watcher::Change{Watcher::Attached{Watcher::hint("00008030-001A2B3C4D5E6F70")}}));
  EXPECT_FALSE(Watcher::parse(attachedMessage(4, "00008030001A2B3C4D5E6F70"), attached));  // the same phone again
  EXPECT_FALSE(Watcher::parse(attachedMessage(5, "wifi-phone", "Network"), attached));
  EXPECT_FALSE(Watcher::parse(detachedMessage(3), attached));  // still there under id 4
  EXPECT_EQ(Watcher::parse(detachedMessage(4), attached), (Watcher::Change{Watcher::Detached{"00008030-001A2B3C4D5E6F70"}}));
  EXPECT_FALSE(Watcher::parse(detachedMessage(9), attached));
  EXPECT_FALSE(Watcher::parse("not a plist", attached));
  EXPECT_TRUE(attached.empty());
}

// A usbmuxd stand-in on a Unix-domain socket.
class FakeUsbmuxd : public testsupport::ScriptedSocketServer {
 public:
  FakeUsbmuxd(const std::string& path, std::vector<Script> scripts)
      : ScriptedSocketServer(unixListener(path), std::move(scripts)) {}
};

TEST(UsbmuxDeviceWatcherTest, AnnouncesPlugsAfterSettlingAndRetriesARefusal) {
  testsupport::TempFolder folder;
  const auto path = (folder / "usbmuxd").string();
  std::string listen;
  FakeUsbmuxd daemon(path, {
                               [](int fd) {
                                 FakeUsbmuxd::readBytes(fd, Watcher::listenMessage(1).size());
                                 FakeUsbmuxd::write(fd, framed(plistXML("<key>Number</key><integer>2</integer>")));
                               },
                               [&](int fd) {
                                 listen = FakeUsbmuxd::readBytes(fd, Watcher::listenMessage(1).size());
                                 FakeUsbmuxd::write(fd, framed(plistXML("<key>Number</key><integer>0</integer>")));
                                 FakeUsbmuxd::write(fd, framed(attachedMessage(1, "early-device")));
                                 std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                 FakeUsbmuxd::write(fd, framed(attachedMessage(2, "00008030001A2B3C4D5E6F70")));
                                 FakeUsbmuxd::write(fd, framed(detachedMessage(1)));
                                 FakeUsbmuxd::readBytes(fd, 1);  // holds the connection until the watcher goes
                               },
                           });
  EventBus bus;
  auto events = bus.subscribe();
  Watcher watcher(path, 0.05, 0.2);
  watcher.start(bus);
  std::vector<TWEvent::RunDeviceChanged> changes;
  while (changes.size() < 2) {
    auto event = events.receiveFor(std::chrono::seconds(30));
    ASSERT_TRUE(event);
    if (auto* change = std::get_if<TWEvent::RunDeviceChanged>(&event->value)) changes.push_back(*change);
  }
  EXPECT_EQ(listen, Watcher::listenMessage(1));
  EXPECT_EQ(changes[0].added, std::vector<RunDeviceHint>{Watcher::hint("00008030-001A2B3C4D5E6F70")});
  EXPECT_EQ(changes[1].removed, std::vector<std::string>{"early-device"});
  EXPECT_EQ(watcher.currentDevices(), std::vector<RunDeviceHint>{Watcher::hint("00008030-001A2B3C4D5E6F70")});
  watcher.stop();
  EXPECT_TRUE(watcher.currentDevices().empty());

  Watcher absent((folder / "missing").string(), 0.05, 0.2);
  absent.start(bus);
  EXPECT_TRUE(absent.isRunning());
  absent.stop();
}

}  // namespace
}  // namespace tw
