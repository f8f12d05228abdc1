#include "TWExecution/ADBDeviceWatcher.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <condition_variable>
#include <set>

#include "TWCore/EventBus.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TWLog.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWExecution/BootClockSleep.hpp"
#include "TWExecution/ProcessRunner.hpp"
#include "TWExecution/ReconnectingWatch.hpp"
#include "TWExecution/StreamSocket.hpp"

namespace tw {

namespace {

constexpr std::string_view kTrackRequest = "host:track-devices-l";

// Splits at every line break, the Unicode separators included.
std::vector<std::string> lineBreakPieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::string current;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t breakLength = 0;
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') breakLength = 1;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) breakLength = 2;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      breakLength = 3;
    }
    if (breakLength > 0) {
      pieces.push_back(std::move(current));
      current.clear();
      i += breakLength;
    } else {
      current.push_back(text[i++]);
    }
  }
  pieces.push_back(std::move(current));
  return pieces;
}

std::vector<std::string> blankSeparatedTokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (start < line.size()) {
    auto end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) tokens.emplace_back(line.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

}  // namespace

ADBDeviceWatcher::ADBDeviceWatcher() : ADBDeviceWatcher(Endpoint{}, reconnectDelaySeconds) {}

ADBDeviceWatcher::ADBDeviceWatcher(Endpoint endpoint, double reconnectDelay)
    : endpoint_(std::move(endpoint)), reconnectDelay_(reconnectDelay) {}

ADBDeviceWatcher::~ADBDeviceWatcher() { stop(); }

bool ADBDeviceWatcher::isRunning() {
  std::lock_guard guard(lock_);
  return runThread_.joinable();
}

std::vector<RunDeviceHint> ADBDeviceWatcher::currentDevices() {
  std::lock_guard guard(lock_);
  std::vector<RunDeviceHint> devices;
  if (!previous_) return devices;
  for (const auto& [serial, name] : *previous_) devices.push_back(hint(serial, name));  // the map is sorted
  return devices;
}

void ADBDeviceWatcher::start(EventBus& bus, const std::optional<std::string>& adb) {
  std::lock_guard guard(lock_);
  if (runThread_.joinable()) return;
  runThread_ = std::jthread([this, &bus, adb](std::stop_token stop) { run(bus, adb, stop); });
}

void ADBDeviceWatcher::stop() {
  std::jthread thread;
  {
    std::lock_guard guard(lock_);
    thread = std::move(runThread_);
  }
  if (!thread.joinable()) return;
  thread.request_stop();
  thread.join();
  std::lock_guard guard(lock_);
  previous_.reset();
}

RunDeviceHint ADBDeviceWatcher::hint(const std::string& serial, const std::string& name) {
  return RunDeviceHint{serial, name, RunDeviceHint::Platform::android, serial.starts_with("emulator-")};
}

void ADBDeviceWatcher::run(EventBus& bus, const std::optional<std::string>& adb, std::stop_token stop) {
  auto log = TWLog::logger("adb-watcher");
  if (!adb) {
    log->info("adb not found on PATH or in the Android SDK; Android device hot-plug detection disabled (manual device "
              "refresh still works)");
    return;
  }
  log->info("watching for Android device changes via {}", *adb);
  startServer(*adb);
  watchWithReconnect([this] { return StreamSocket(endpoint_.host, endpoint_.port); },
                     [&](StreamSocket& socket) { watchConnection(socket, bus, stop); },
                     [&](const StreamSocketError& error) {
                       {
                         std::lock_guard guard(lock_);
                         previous_.reset();
                       }
                       log->debug("stream ended ({}); reconnecting", error.what());
                       startServer(*adb);
                     },
                     reconnectDelay_, stop);
  log->info("adb device watcher cancelled");
}

void ADBDeviceWatcher::watchConnection(StreamSocket& socket, EventBus& bus, std::stop_token stop) {
  socket.connect();
  char length[8];
  std::snprintf(length, sizeof length, "%04x", static_cast<unsigned>(kTrackRequest.size()));
  socket.send(std::string(length) + std::string(kTrackRequest));
  const auto status = socket.receiveExactly(4);
  if (status != "OKAY") {
    std::string reason;
    try {
      reason = readFrame(socket);
    } catch (const StreamSocketError&) {
    }
    throw StreamSocketError(StreamSocketError::Case::rejected,
                            trimmingWhitespace("adb rejected track-devices: " + Regex::repairedUTF8(status) + " " + reason));
  }
  auto log = TWLog::logger("adb-watcher");
  while (!stop.stop_requested()) {
    auto current = parseDevices(readFrame(socket));
    std::optional<std::map<std::string, std::string>> old;
    {
      std::lock_guard guard(lock_);
      old = std::move(previous_);
      previous_ = current;
    }
    if (!old) continue;
    std::vector<RunDeviceHint> added;
    std::vector<std::string> removed;
    for (const auto& [serial, name] : current) {
      if (old->count(serial) == 0) added.push_back(hint(serial, name));
    }
    for (const auto& [serial, name] : *old) {
      if (current.count(serial) == 0) removed.push_back(serial);
    }
    if (added.empty() && removed.empty()) continue;
    bus.publish(TWEvent::RunDeviceChanged{added, removed});
    std::vector<std::string> addedSerials;
    for (const auto& device : added) addedSerials.push_back(device.id);
    if (!added.empty()) log->info("connected {}", joined(addedSerials));
    if (!removed.empty()) log->info("disconnected {}", joined(removed));
  }
}

std::string ADBDeviceWatcher::readFrame(StreamSocket& socket) {
  const auto header = socket.receiveExactly(4);
  std::string_view digits = header;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  long long length = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), length, 16);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw StreamSocketError(StreamSocketError::Case::badFraming, "non-hex length header");
  }
  if (negative || length <= 0) return "";
  return Regex::repairedUTF8(socket.receiveExactly(length));
}

std::map<std::string, std::string> ADBDeviceWatcher::parseDevices(std::string_view payload) {
  std::map<std::string, std::string> devices;
  for (const auto& piece : lineBreakPieces(payload)) {
    auto line = trimmingWhitespace(piece);
    if (line.empty()) continue;
    auto tokens = blankSeparatedTokens(line);
    if (tokens.size() < 2 || tokens[1] != "device") continue;
    std::string name = tokens[0];
    for (std::size_t i = 2; i < tokens.size(); ++i) {
      auto colon = tokens[i].find(':');
      if (colon == std::string::npos || tokens[i].substr(0, colon) != "model") continue;
      auto value = tokens[i].substr(colon + 1);
      std::replace(value.begin(), value.end(), '_', ' ');
      value = trimmingWhitespace(value);
      if (!value.empty()) name = value;
    }
    devices[tokens[0]] = name;
  }
  return devices;
}

void ADBDeviceWatcher::startServer(const std::string& adb) {
  ProcessRunner::Handle handle;
  try {
    handle = ProcessRunner::start(adb, {"start-server"}, std::nullopt, std::nullopt, false, false);
  } catch (const std::exception& error) {
    TWLog::logger("adb-watcher")->debug("adb start-server failed: {}", error.what());
    return;
  }
  std::jthread watchdog([handle](std::stop_token stop) {
    sleepCountingSuspend(startServerLimitSeconds, stop);
    if (!stop.stop_requested()) handle.terminate();
  });
  handle.exitCode();
  watchdog.request_stop();
}

}  // namespace tw
