#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/AppEvent.hpp"

namespace tw {

class EventBus;

// Watches the portfolio roots with inotify (one watch per folder, new folders added as they
// appear, excluded folders skipped), classifies each changed path, merges bursts per part of an
// app and publishes one `file` event per burst 0.2 s after its first change. Raw events are handed
// over in batches: the first change of a quiet period at once, the following ones gathered for
// 0.3 s. Lost events (a kernel queue overflow) and folders that could not be watched become coarse
// "rescan" notices. All operations may be called from any thread; they run one at a time.
class FSWatcher {
 public:
  // One reported path with its flags (the FSEvents bit values, which the watcher speaks).
  struct RawFSEvent {
    std::string path;
    std::uint32_t flags = 0;
    bool operator==(const RawFSEvent&) const = default;
  };

  static constexpr std::uint32_t flagMustScanSubDirs = 0x1;
  static constexpr std::uint32_t flagUserDropped = 0x2;
  static constexpr std::uint32_t flagKernelDropped = 0x4;
  static constexpr std::uint32_t flagItemCreated = 0x100;
  static constexpr std::uint32_t flagItemRemoved = 0x200;
  static constexpr std::uint32_t flagItemRenamed = 0x800;

  static constexpr std::chrono::milliseconds debounce{200};
  static constexpr std::chrono::milliseconds latency{300};

  // `bus` must outlive the watcher.
  explicit FSWatcher(EventBus& bus);
  ~FSWatcher();  // stops
  FSWatcher(const FSWatcher&) = delete;
  FSWatcher& operator=(const FSWatcher&) = delete;

  bool isRunning() const;
  // Starts watching canonical `roots`; does nothing while running. Never throws: failures are
  // logged under "fs-watcher" and leave the watcher idle.
  void start(const std::vector<std::string>& roots, const std::vector<std::string>& excludedNames);
  // Stops and forgets pending changes, which are then never published.
  void stop();
  void restart(const std::vector<std::string>& roots, const std::vector<std::string>& excludedNames);

  // Applies a batch of raw events (ignored while stopped).
  void handle(const std::vector<RawFSEvent>& batch);
  // Applies one coarse notice.
  void handleRescan(const std::string& path, std::uint32_t flags);
  // Publishes the pending change of (kind, appID) when `token` is still its token.
  void flush(FileEventKind kind, const std::optional<std::string>& appID, std::uint64_t token);

  // `modified` unless created, removed or renamed; then decided by whether the path exists now.
  static FileChange changeKind(std::uint32_t flags, const std::string& path);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tw
