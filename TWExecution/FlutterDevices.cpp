#include "TWExecution/FlutterDevices.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "TWCore/CurrentEnvironment.hpp"
#include "TWCore/Localization.hpp"
#include "TWExecution/FlutterRunner.hpp"
#include "TWExecution/ProcessRunner.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWCore/TextTrim.hpp"

namespace tw {

namespace {

constexpr std::array<std::pair<FlutterDevice::Category, const char*>, 8> kCategoryNames{{
    {FlutterDevice::Category::android, "android"},
    {FlutterDevice::Category::ios, "ios"},
    {FlutterDevice::Category::macos, "macos"},
    {FlutterDevice::Category::web, "web"},
    {FlutterDevice::Category::windows, "windows"},
    {FlutterDevice::Category::linux, "linux"},
    {FlutterDevice::Category::fuchsia, "fuchsia"},
    {FlutterDevice::Category::other, "other"},
}};

// A non-empty string, or the decimal text of a number (true and false as 1 and 0).
std::optional<std::string> fieldText(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object[key];
  if (value == nullptr) return std::nullopt;
  if (auto text = value->stringValue()) return text->empty() ? std::nullopt : text;
  if (auto flag = value->boolValue()) return std::string(*flag ? "1" : "0");
  if (auto integer = value->intValue()) return std::to_string(*integer);
  if (auto number = value->doubleValue()) {
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, *number).ptr;
    return std::string(buffer, end);
  }
  return std::nullopt;
}

bool fieldFlag(const JSONValue& object, std::string_view key, bool fallback) {
  const JSONValue* value = object[key];
  if (value == nullptr) return fallback;
  if (auto flag = value->boolValue()) return *flag;
  if (auto number = value->doubleValue()) return *number != 0;
  return fallback;
}

std::string firstCharacters(const std::string& text, std::size_t characters) {
  return std::string(leadingCodePoints(text, characters));
}

std::string blankTrimmed(const std::string& text) {
  auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

}  // namespace

std::string toString(FlutterDevice::Category category) {
  for (const auto& [value, name] : kCategoryNames) {
    if (value == category) return name;
  }
  return "other";
}

std::optional<FlutterDevice::Category> flutterDeviceCategoryFromString(std::string_view text) {
  for (const auto& [value, name] : kCategoryNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

FlutterDevice::Category FlutterDevice::categoryFor(std::string_view targetPlatform) {
  std::string lower(targetPlatform);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.starts_with("android")) return Category::android;
  if (lower == "ios") return Category::ios;
  if (lower.starts_with("darwin")) return Category::macos;
  if (lower.starts_with("web")) return Category::web;
  if (lower.starts_with("windows")) return Category::windows;
  if (lower.starts_with("linux")) return Category::linux;
  if (lower.starts_with("fuchsia")) return Category::fuchsia;
  return Category::other;
}

FlutterDevice FlutterDevice::fromHint(const RunDeviceHint& hint) {
  const bool ios = hint.platform == RunDeviceHint::Platform::ios;
  return FlutterDevice{hint.id, hint.name, ios ? "ios" : "android", ios ? Category::ios : Category::android,
                       hint.emulator, true};
}

JSONValue FlutterDevice::toJSON() const {
  return JSONValue::object({{"id", id},
                            {"name", name},
                            {"targetPlatform", targetPlatform},
                            {"category", toString(category)},
                            {"emulator", emulator},
                            {"ephemeral", ephemeral}});
}

FlutterDevices::FetchResult FlutterDevices::fetch(ToolLocator& locator, const std::string& projectDir, double timeout,
                                                  std::stop_token stop) {
  auto flutter = locator.locate(Tool::flutter);
  if (!flutter) return {{}, ToolMissingCopy::flutter(), false};
  std::optional<std::string> loginPATH;
  for (const auto& dir : locator.loginShellDirs()) loginPATH = loginPATH ? *loginPATH + ":" + dir : dir;
  const char* home = std::getenv("HOME");
  auto environment = FlutterRunner::runEnvironment(*flutter, currentEnvironment(), home != nullptr ? home : "",
                                                   loginPATH, locator.loginShellEnvironment());
  ProcessRunner::Handle handle;
  try {
    handle = ProcessRunner::start(*flutter, {"devices", "--machine"}, projectDir, environment, false, false);
  } catch (const std::exception& error) {
    return {{}, "could not spawn flutter: " + std::string(error.what()), false};
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
  std::string output;
  std::vector<std::string> errorLines;
  bool finished = false;
  while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline) {
    auto line = handle.lines->receiveUntil(deadline, stop);
    if (line) {
      if (line->stream == JobEvent::Stream::stdOut) output += line->text + "\n";
      if (line->stream == JobEvent::Stream::stdErr) errorLines.push_back(line->text);
      continue;
    }
    if (handle.lines->isFinished()) {
      finished = true;
      break;
    }
  }
  if (!finished) {
    handle.terminate();
    handle.exitCode();
    if (stop.stop_requested()) return {{}, std::nullopt, true};
    return {{}, localizedFormat("`flutter devices` timed out after %llds", {static_cast<long long>(std::trunc(timeout))}),
            false};
  }
  const auto exitCode = handle.exitCode();
  if (stop.stop_requested()) return {{}, std::nullopt, true};
  if (exitCode != 0) {
    std::string warning = TW_L("flutter devices failed", "device listing failed");
    for (auto it = errorLines.rbegin(); it != errorLines.rend(); ++it) {
      if (auto trimmed = blankTrimmed(*it); !trimmed.empty()) {
        warning = trimmed;
        break;
      }
    }
    return {{}, firstCharacters(warning, 240), false};
  }
  auto parsed = parse(output);
  return {parsed.devices, parsed.warning, false};
}

FlutterDevices::Parsed FlutterDevices::parse(std::string_view output) {
  auto bracket = output.find('[');
  if (bracket == std::string_view::npos) return {{}, TW_L("flutter devices returned no JSON", "device listing failed")};
  JSONValue json;
  try {
    json = JSONValue::parse(output.substr(bracket));
  } catch (const std::exception& error) {
    return {{}, TW_L("could not parse flutter devices JSON: ", "device listing failed") + std::string(error.what())};
  }
  const auto* elements = json.arrayValue();
  if (elements == nullptr) {
    return {{}, TW_L("could not parse flutter devices JSON: not an array", "device listing failed")};
  }
  Parsed parsed;
  for (const auto& element : *elements) {
    if (element.objectValue() == nullptr) continue;
    FlutterDevice device;
    device.targetPlatform = fieldText(element, "targetPlatform").value_or(fieldText(element, "platform").value_or("other"));
    device.id = fieldText(element, "id").value_or("");
    device.name = fieldText(element, "name").value_or(fieldText(element, "id").value_or("?"));
    device.category = FlutterDevice::categoryFor(device.targetPlatform);
    device.emulator = fieldFlag(element, "emulator", false);
    device.ephemeral = fieldFlag(element, "ephemeral", true);
    parsed.devices.push_back(std::move(device));
  }
  return parsed;
}

std::optional<FlutterDevice> FlutterDevices::preferred(const std::vector<FlutterDevice>& devices,
                                                       std::optional<FlutterDevice::Category> category) {
  if (devices.empty()) return std::nullopt;
  if (category) {
    auto found = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.category == *category; });
    if (found != devices.end()) return *found;
  }
  return devices.front();
}

std::pair<std::vector<FlutterDevice>, std::set<std::string>> FlutterDevices::mergeProvisional(
    const std::vector<FlutterDevice>& fetched, const std::vector<FlutterDevice>& shown,
    const std::map<std::string, long long>& announcedGeneration, long long currentGeneration) {
  std::set<std::string> fetchedIDs;
  for (const auto& device : fetched) fetchedIDs.insert(device.id);
  auto merged = fetched;
  std::set<std::string> kept;
  for (const auto& device : shown) {
    if (fetchedIDs.count(device.id) > 0) continue;
    auto generation = announcedGeneration.find(device.id);
    if (generation == announcedGeneration.end() || generation->second < currentGeneration - 1) continue;
    merged.push_back(device);
    kept.insert(device.id);
  }
  return {merged, kept};
}

std::vector<FlutterDevice> FlutterDevices::bringToFront(std::vector<FlutterDevice> devices,
                                                        const std::optional<std::string>& id) {
  if (!id) return devices;
  auto found = std::find_if(devices.begin(), devices.end(), [&](const auto& d) { return d.id == *id; });
  if (found == devices.end() || found == devices.begin()) return devices;
  std::rotate(devices.begin(), found, found + 1);
  return devices;
}

}  // namespace tw
