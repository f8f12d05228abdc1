#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tw {

// A device that can run an app, as the device watchers see it.
struct RunDeviceHint {
  enum class Platform { android, ios };

  std::string id;
  std::string name;
  Platform platform = Platform::android;
  bool emulator = false;

  bool operator==(const RunDeviceHint&) const = default;
};

std::string_view toString(RunDeviceHint::Platform platform);
std::optional<RunDeviceHint::Platform> runDevicePlatformFromString(std::string_view text);

// Which part of an app's project a changed path belongs to.
enum class FileEventKind { metadata, assets, answers, state, pubspec, sourceAssets };

std::string_view toString(FileEventKind kind);
std::optional<FileEventKind> fileEventKindFromString(std::string_view text);
inline constexpr std::array<FileEventKind, 6> allFileEventKinds = {
    FileEventKind::metadata, FileEventKind::assets,  FileEventKind::answers,
    FileEventKind::state,    FileEventKind::pubspec, FileEventKind::sourceAssets};

enum class FileChange { added, modified, deleted };

std::string_view toString(FileChange change);
std::optional<FileChange> fileChangeFromString(std::string_view text);

// The closed set of events on the application's event bus. Every payload is a plain value, so
// each subscriber gets its own copy.
struct TWEvent {
  // A file of an app's project changed; appID is absent in the container's own announcements.
  struct File {
    FileEventKind kind = FileEventKind::metadata;
    std::optional<std::string> appID;
    std::string path;
    FileChange change = FileChange::modified;
    bool operator==(const File&) const = default;
  };
  // Devices that appeared, and the ids of those that went away, since the watcher's last report.
  struct RunDeviceChanged {
    std::vector<RunDeviceHint> added;
    std::vector<std::string> removed;
    bool operator==(const RunDeviceChanged&) const = default;
  };
  // type is "crash-aggregator:snapshot-updated" or "review-aggregator:snapshot-updated".
  struct AggregatorSnapshotUpdated {
    std::string type;
    std::string ts;
    bool operator==(const AggregatorSnapshotUpdated&) const = default;
  };
  // A live flutter run started (jobID set) or ended (jobID absent).
  struct RunStateChanged {
    std::string appID;
    std::optional<std::string> jobID;
    bool operator==(const RunStateChanged&) const = default;
  };
  struct DeployStarted {
    std::string appID;
    std::string platform;
    std::string jobID;
    std::string origin;
    bool operator==(const DeployStarted&) const = default;
  };
  struct StoreStateUpdated {
    std::string appID;
    std::string platform;
    bool operator==(const StoreStateUpdated&) const = default;
  };
  struct AgentMutation {
    std::string kind;
    std::optional<std::string> appID;
    std::string origin;
    std::string tool;
    bool operator==(const AgentMutation&) const = default;
  };
  struct ConfigRootsChanged {
    bool operator==(const ConfigRootsChanged&) const = default;
  };
  struct ConfigSettingsChanged {
    bool operator==(const ConfigSettingsChanged&) const = default;
  };

  using Case = std::variant<File, RunDeviceChanged, AggregatorSnapshotUpdated, RunStateChanged, DeployStarted,
                            StoreStateUpdated, AgentMutation, ConfigRootsChanged, ConfigSettingsChanged>;

  Case value;

  TWEvent() : value(ConfigSettingsChanged{}) {}
  // Any case converts to an event: bus.publish(TWEvent::RunStateChanged{"app", std::nullopt}).
  template <class C>
    requires std::is_constructible_v<Case, C&&> && (!std::is_same_v<std::remove_cvref_t<C>, TWEvent>)
  TWEvent(C&& c) : value(std::forward<C>(c)) {}

  template <class C>
  const C* as() const {
    return std::get_if<C>(&value);
  }
  template <class C>
  bool is() const {
    return std::holds_alternative<C>(value);
  }

  bool operator==(const TWEvent&) const = default;
};

}  // namespace tw
