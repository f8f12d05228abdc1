#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "TWCore/AppEvent.hpp"

namespace tw {

class EventBus;
class StreamSocket;

// Follows Android devices through the local adb server's "host:track-devices-l" stream and
// announces the serials that come and go on the event bus. Reconnects while it runs.
class ADBDeviceWatcher {
 public:
  struct Endpoint {
    std::string host = "127.0.0.1";
    std::uint16_t port = 5037;
  };

  static constexpr double reconnectDelaySeconds = 5;
  static constexpr double startServerLimitSeconds = 10;

  ADBDeviceWatcher();
  ADBDeviceWatcher(Endpoint endpoint, double reconnectDelay);
  ~ADBDeviceWatcher();
  ADBDeviceWatcher(const ADBDeviceWatcher&) = delete;
  ADBDeviceWatcher& operator=(const ADBDeviceWatcher&) = delete;

  bool isRunning();
  std::vector<RunDeviceHint> currentDevices();
  // Starts the watch thread unless one runs; without adb it logs once and ends.
  void start(EventBus& bus, const std::optional<std::string>& adb);
  void stop();

  // One frame: a four-digit hexadecimal length, then that many bytes. Throws StreamSocketError.
  static std::string readFrame(StreamSocket& socket);
  // serial -> display name, for the lines whose state is "device".
  static std::map<std::string, std::string> parseDevices(std::string_view payload);
  static RunDeviceHint hint(const std::string& serial, const std::string& name);

 private:
  void run(EventBus& bus, const std::optional<std::string>& adb, std::stop_token stop);
  void watchConnection(StreamSocket& socket, EventBus& bus, std::stop_token stop);
  void startServer(const std::string& adb);

  Endpoint endpoint_;
  double reconnectDelay_;
  std::mutex lock_;
  std::optional<std::map<std::string, std::string>> previous_;
  std::jthread runThread_;
};

}  // namespace tw
