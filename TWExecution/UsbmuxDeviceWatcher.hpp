#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "TWCore/AppEvent.hpp"

namespace tw {

class EventBus;
class StreamSocket;

// Follows iOS devices plugged in over USB through usbmuxd's device notifications and announces
// each plug and unplug on the event bus. Reconnects while it runs.
class UsbmuxDeviceWatcher {
 public:
  struct Attached {
    RunDeviceHint hint;
    bool operator==(const Attached&) const = default;
  };
  struct Detached {
    std::string udid;
    bool operator==(const Detached&) const = default;
  };
  using Change = std::variant<Attached, Detached>;

  struct Header {
    std::uint32_t length = 0, version = 0, type = 0, tag = 0;
    bool operator==(const Header&) const = default;
  };

  static constexpr const char* defaultSocketPath = "/var/run/usbmuxd";
  static constexpr double reconnectDelaySeconds = 5;
  static constexpr double settleSeconds = 1;

  UsbmuxDeviceWatcher();
  UsbmuxDeviceWatcher(std::string socketPath, double reconnectDelay, double settle);
  ~UsbmuxDeviceWatcher();
  UsbmuxDeviceWatcher(const UsbmuxDeviceWatcher&) = delete;
  UsbmuxDeviceWatcher& operator=(const UsbmuxDeviceWatcher&) = delete;

  bool isRunning();
  std::vector<RunDeviceHint> currentDevices();
  void start(EventBus& bus);
  void stop();

  static std::string encodeHeader(const Header& header);
  static std::optional<Header> decodeHeader(std::string_view bytes);
  static std::string listenMessage(std::uint32_t tag);
  static std::string udidFromSerial(std::string_view serial);
  // Applies one notification (a property-list dictionary's bytes) to the device map.
  static std::optional<Change> parse(std::string_view plist, std::map<std::int64_t, std::string>& attached);
  static RunDeviceHint hint(const std::string& udid);

 private:
  void run(EventBus& bus, std::stop_token stop);
  void watchConnection(StreamSocket& socket, EventBus& bus, std::stop_token stop);

  std::string socketPath_;
  double reconnectDelay_;
  double settle_;
  std::mutex lock_;
  std::map<std::int64_t, std::string> attached_;
  std::jthread runThread_;
};

}  // namespace tw
