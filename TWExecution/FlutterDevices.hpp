#pragma once
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/AppEvent.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

class ToolLocator;

// One device flutter can run an app on.
struct FlutterDevice {
  enum class Category { android, ios, macos, web, windows, linux, fuchsia, other };

  std::string id;
  std::string name;
  std::string targetPlatform;
  Category category = Category::other;
  bool emulator = false;
  bool ephemeral = true;

  static Category categoryFor(std::string_view targetPlatform);
  static FlutterDevice fromHint(const RunDeviceHint& hint);
  JSONValue toJSON() const;
  bool operator==(const FlutterDevice&) const = default;
};

std::string toString(FlutterDevice::Category category);
std::optional<FlutterDevice::Category> flutterDeviceCategoryFromString(std::string_view text);

// `flutter devices --machine` and the small list operations of the Run tab. Stateless.
struct FlutterDevices {
  FlutterDevices() = delete;

  struct FetchResult {
    std::vector<FlutterDevice> devices;
    std::optional<std::string> warning;
    bool cancelled = false;
    bool operator==(const FetchResult&) const = default;
  };

  struct Parsed {
    std::vector<FlutterDevice> devices;
    std::optional<std::string> warning;
  };

  static constexpr double defaultTimeout = 60;

  // Blocks until flutter answers, the time-out passes or `stop` is requested; never throws.
  static FetchResult fetch(ToolLocator& locator, const std::string& projectDir, double timeout = defaultTimeout,
                           std::stop_token stop = {});
  static Parsed parse(std::string_view output);
  static std::optional<FlutterDevice> preferred(const std::vector<FlutterDevice>& devices,
                                                std::optional<FlutterDevice::Category> category);
  static std::pair<std::vector<FlutterDevice>, std::set<std::string>> mergeProvisional(
      const std::vector<FlutterDevice>& fetched, const std::vector<FlutterDevice>& shown,
      const std::map<std::string, long long>& announcedGeneration, long long currentGeneration);
  static std::vector<FlutterDevice> bringToFront(std::vector<FlutterDevice> devices, const std::optional<std::string>& id);
};

}  // namespace tw
