#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/AppEvent.hpp"
#include "TWExecution/FolderChangeMonitor.hpp"

namespace tw {

class EventBus;

// Watches the portfolio roots with inotify, classifies each changed path, merges bursts per part of
// an app and publishes one `file` event per burst 0.2 s after its first change. Raw events are
// handed over in batches: the first change of a quiet period at once, the following ones gathered
// for 0.3 s. Lost events (a kernel queue overflow) and folders that could not be watched become
// coarse "rescan" notices. All operations may be called from any thread; they run one at a time.
//
// Watch budget: inotify is not recursive and every watch counts against the user's limit, so only
// the folders whose files the classifier gives a kind get one, new ones as they appear: each root;
// each folder directly below it (an app: its pubspec.yaml, answers and state files); the app's
// "android" and "ios" folders; and the whole trees of its "fastlane", "android/fastlane",
// "ios/fastlane" and "store-assets" folders. Hidden folders (.git, .gradle, .dart_tool, ...),
// "build", "Pods", "node_modules" and the configured exclusions are never entered. A realistic
// project thus costs about 10 watches plus a few per metadata locale (see `watchesPerLocale`),
// however large its lib/, Pods or build outputs are. When the kernel refuses a watch for the
// limit (ENOSPC) the watcher says so once and from then on also asks for a refresh of every app
// each `Options::fallbackRescanInterval`; start-up never fails for it.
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
  // The budget's per-locale share: the locale folder, its images, screenshot kinds and changelogs.
  static constexpr int watchesPerLocale = 8;

  struct Options {
    FolderChangeMonitor::AddWatch addWatch;  // inotify_add_watch when empty (tests inject failures)
    std::chrono::milliseconds fallbackRescanInterval{std::chrono::seconds(30)};
  };

  // `bus` must outlive the watcher.
  explicit FSWatcher(EventBus& bus);
  FSWatcher(EventBus& bus, Options options);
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
  // Whether `folder` (below one of the resolved `roots`) gets a watch, by the budget above; the
  // configured exclusions are the caller's.
  static bool needsWatch(const std::vector<std::string>& roots, const std::string& folder);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tw
