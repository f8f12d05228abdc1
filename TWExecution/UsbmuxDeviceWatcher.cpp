#include "TWExecution/UsbmuxDeviceWatcher.hpp"

#include <plist/plist.h>
#include <sys/stat.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>

#include "TWCore/EventBus.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWLog.hpp"
#include "TWExecution/ReconnectingWatch.hpp"
#include "TWExecution/StreamSocket.hpp"

namespace tw {

namespace {

constexpr std::uint32_t kMaxFrameLength = 1'048'576;

struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistRoot = std::unique_ptr<void, PlistDeleter>;

// The dictionary a payload holds, or nothing.
PlistRoot plistDictionary(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxFrameLength) return nullptr;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  PlistRoot owned(root);
  if (!root || plist_get_node_type(root) != PLIST_DICT) return nullptr;
  return owned;
}

std::optional<std::string> textAt(plist_t dictionary, const char* key) {
  plist_t node = dictionary ? plist_dict_get_item(dictionary, key) : nullptr;
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* value = nullptr;
  plist_get_string_val(node, &value);
  if (!value) return std::nullopt;
  std::string text(value);
  std::free(value);
  return text;
}

// An integer or a real with its integer value; nothing for any other kind.
std::optional<std::int64_t> numberAt(plist_t dictionary, const char* key) {
  plist_t node = dictionary ? plist_dict_get_item(dictionary, key) : nullptr;
  if (!node) return std::nullopt;
  if (plist_get_node_type(node) == PLIST_UINT) {
    std::uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return static_cast<std::int64_t>(value);
  }
  if (plist_get_node_type(node) == PLIST_REAL) {
    double value = 0;
    plist_get_real_val(node, &value);
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

void putLittleEndian(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t littleEndianAt(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
  return value;
}

// One framed message's payload, checked to be a property-list dictionary.
std::string readUsbmuxMessage(StreamSocket& socket) {
  auto header = UsbmuxDeviceWatcher::decodeHeader(socket.receiveExactly(16));
  if (!header) throw StreamSocketError(StreamSocketError::Case::badFraming, "short usbmux header");
  if (header->length - 17u > kMaxFrameLength - 17u) {
    throw StreamSocketError(StreamSocketError::Case::badFraming, "implausible usbmux length " + std::to_string(header->length));
  }
  auto payload = socket.receiveExactly(header->length - 16);
  if (!plistDictionary(payload)) throw StreamSocketError(StreamSocketError::Case::badFraming, "non-plist usbmux payload");
  return payload;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

UsbmuxDeviceWatcher::UsbmuxDeviceWatcher() : UsbmuxDeviceWatcher(defaultSocketPath, reconnectDelaySeconds, settleSeconds) {}

UsbmuxDeviceWatcher::UsbmuxDeviceWatcher(std::string socketPath, double reconnectDelay, double settle)
    : socketPath_(std::move(socketPath)), reconnectDelay_(reconnectDelay), settle_(settle) {}

UsbmuxDeviceWatcher::~UsbmuxDeviceWatcher() { stop(); }

bool UsbmuxDeviceWatcher::isRunning() {
  std::lock_guard guard(lock_);
  return runThread_.joinable();
}

RunDeviceHint UsbmuxDeviceWatcher::hint(const std::string& udid) {
  static const std::string placeholder = TW_L("iOS device", "Placeholder name of a just-connected iPhone/iPad");
  return RunDeviceHint{udid, placeholder, RunDeviceHint::Platform::ios, false};
}

std::vector<RunDeviceHint> UsbmuxDeviceWatcher::currentDevices() {
  std::lock_guard guard(lock_);
  std::set<std::string> udids;
  for (const auto& [id, udid] : attached_) udids.insert(udid);
  std::vector<RunDeviceHint> devices;
  for (const auto& udid : udids) devices.push_back(hint(udid));
  return devices;
}

void UsbmuxDeviceWatcher::start(EventBus& bus) {
  std::lock_guard guard(lock_);
  if (runThread_.joinable()) return;
  runThread_ = std::jthread([this, &bus](std::stop_token stop) { run(bus, stop); });
}

void UsbmuxDeviceWatcher::stop() {
  std::jthread thread;
  {
    std::lock_guard guard(lock_);
    thread = std::move(runThread_);
  }
  if (!thread.joinable()) return;
  thread.request_stop();
  thread.join();
  std::lock_guard guard(lock_);
  attached_.clear();
}

void UsbmuxDeviceWatcher::run(EventBus& bus, std::stop_token stop) {
  auto log = TWLog::logger("usbmux-watcher");
  struct stat info {};
  if (::stat(socketPath_.c_str(), &info) != 0) {
    log->info("{} not present; iOS device hot-plug detection disabled (manual device refresh still works)", socketPath_);
    return;
  }
  log->info("watching for iOS device changes via {}", socketPath_);
  watchWithReconnect([this] { return StreamSocket(socketPath_); },
                     [&](StreamSocket& socket) { watchConnection(socket, bus, stop); },
                     [&](const StreamSocketError& error) {
                       {
                         std::lock_guard guard(lock_);
                         attached_.clear();
                       }
                       log->debug("stream ended ({}); reconnecting", error.what());
                     },
                     reconnectDelay_, stop);
  log->info("usbmux device watcher cancelled");
}

void UsbmuxDeviceWatcher::watchConnection(StreamSocket& socket, EventBus& bus, std::stop_token stop) {
  socket.connect();
  {
    std::lock_guard guard(lock_);
    attached_.clear();
  }
  socket.send(listenMessage(1));
  auto reply = plistDictionary(readUsbmuxMessage(socket));
  if (auto result = numberAt(reply.get(), "Number"); result && *result != 0) {
    throw StreamSocketError(StreamSocketError::Case::rejected, "usbmuxd rejected Listen: result " + std::to_string(*result));
  }
  const auto settled = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                              std::chrono::duration<double>(settle_));
  auto log = TWLog::logger("usbmux-watcher");
  while (!stop.stop_requested()) {
    const auto payload = readUsbmuxMessage(socket);
    std::optional<Change> change;
    {
      std::lock_guard guard(lock_);
      change = parse(payload, attached_);
    }
    if (!change || std::chrono::steady_clock::now() < settled) continue;
    if (const auto* added = std::get_if<Attached>(&*change)) {
      bus.publish(TWEvent::RunDeviceChanged{{added->hint}, {}});
      log->info("connected {}", added->hint.id);
    } else {
      const auto& removed = std::get<Detached>(*change);
      bus.publish(TWEvent::RunDeviceChanged{{}, {removed.udid}});
      log->info("disconnected {}", removed.udid);
    }
  }
}

std::string UsbmuxDeviceWatcher::encodeHeader(const Header& header) {
  std::string bytes;
  for (auto value : {header.length, header.version, header.type, header.tag}) putLittleEndian(bytes, value);
  return bytes;
}

std::optional<UsbmuxDeviceWatcher::Header> UsbmuxDeviceWatcher::decodeHeader(std::string_view bytes) {
  if (bytes.size() != 16) return std::nullopt;
  return Header{littleEndianAt(bytes, 0), littleEndianAt(bytes, 4), littleEndianAt(bytes, 8), littleEndianAt(bytes, 12)};
}

std::string UsbmuxDeviceWatcher::listenMessage(std::uint32_t tag) {
  PlistRoot listen(plist_new_dict());
  plist_dict_set_item(listen.get(), "MessageType", plist_new_string("Listen"));
  plist_dict_set_item(listen.get(), "ClientVersionString", plist_new_string("Tidewell"));
  plist_dict_set_item(listen.get(), "ProgName", plist_new_string("Tidewell"));
  plist_dict_set_item(listen.get(), "kLibUSBMuxVersion", plist_new_uint(3));
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(listen.get(), &xml, &length);
  std::string payload(xml, length);
  plist_to_xml_free(xml);
  return encodeHeader({static_cast<std::uint32_t>(payload.size() + 16), 1, 8, tag}) + payload;
}

std::string UsbmuxDeviceWatcher::udidFromSerial(std::string_view serial) {
  auto begin = serial.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return "";
  auto trimmed = serial.substr(begin, serial.find_last_not_of(" \t") - begin + 1);
  if (trimmed.size() == 24 && std::all_of(trimmed.begin(), trimmed.end(), isHexDigit)) {
    return std::string(trimmed.substr(0, 8)) + "-" + std::string(trimmed.substr(8));
  }
  return std::string(trimmed);
}

std::optional<UsbmuxDeviceWatcher::Change> UsbmuxDeviceWatcher::parse(std::string_view plist,
                                                                    std::map<std::int64_t, std::string>& attached) {
  auto message = plistDictionary(plist);
  if (!message) return std::nullopt;
  auto type = textAt(message.get(), "MessageType");
  if (!type) return std::nullopt;
  if (*type == "Attached") {
    plist_t properties = plist_dict_get_item(message.get(), "Properties");
    if (!properties || plist_get_node_type(properties) != PLIST_DICT) return std::nullopt;
    if (textAt(properties, "ConnectionType") != "USB") return std::nullopt;
    auto deviceID = numberAt(properties, "DeviceID");
    if (!deviceID) deviceID = numberAt(message.get(), "DeviceID");
    auto serial = textAt(properties, "SerialNumber");
    if (!deviceID || !serial || serial->empty()) return std::nullopt;
    const auto udid = udidFromSerial(*serial);
    bool known = false;
    for (const auto& [id, value] : attached) known = known || value == udid;
    attached[*deviceID] = udid;
    if (known) return std::nullopt;
    return Attached{hint(udid)};
  }
  if (*type == "Detached") {
    auto deviceID = numberAt(message.get(), "DeviceID");
    if (!deviceID) return std::nullopt;
    auto found = attached.find(*deviceID);
    if (found == attached.end()) return std::nullopt;
    const auto udid = found->second;
    attached.erase(found);
    for (const auto& [id, value] : attached) {
      if (value == udid) return std::nullopt;
    }
    return Detached{udid};
  }
  return std::nullopt;
}

}  // namespace tw
