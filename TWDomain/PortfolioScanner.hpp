#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/TWConfig.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWExecution/FolderChangeMonitor.hpp"

namespace tw {

class EventBus;

// Turns the portfolio roots into the list of apps: one level below each root, every folder with a
// pubspec.yaml is indexed, and every Flutter app among them (pubspec.yaml plus an android or ios
// folder) is read. Keeps the last result under a signature of folder and sidecar modification
// times, so an unchanged portfolio is not read again. Operations run one at a time; a scan holds
// the scanner until it is done.
//
// The kept result is shared and immutable: callers that only read it take `scanShared` and copy
// nothing. Checking the signature lists every root and stats every app folder and sidecar file,
// so the scanner also watches what the signature reads (one non-recursive inotify watch per root,
// per candidate app folder and per sidecar folder) and while nothing was reported it answers
// from the kept result with a few stats of the roots and sidecar folders only. When a watch
// cannot be set (the per-user limit among others) every scan checks the signature as before.
class PortfolioScanner {
 public:
  struct ScannedApp {
    std::string appID;
    std::filesystem::path rootPath;  // resolved
    std::string rootLabel;
    std::filesystem::path projectPath;  // resolved
    bool operator==(const ScannedApp&) const = default;
  };

  // A root as given to a scan: its canonical path and its label.
  struct Root {
    std::string path;
    std::string label;
    bool operator==(const Root&) const = default;
  };

  using ContextProvider = std::function<ProjectReader::ScanContext()>;

  // `bus` is only held; it may be null. `addWatch` replaces inotify_add_watch (tests).
  PortfolioScanner(EventBus* bus, ContextProvider contextProvider, FolderChangeMonitor::AddWatch addWatch = {});
  PortfolioScanner(const PortfolioScanner&) = delete;
  PortfolioScanner& operator=(const PortfolioScanner&) = delete;

  // Never fails: every problem becomes a warning.
  ScanResult scan(const std::vector<Root>& roots, const std::vector<std::string>& excludeDirs);
  // The same scan, handing out the kept result itself.
  std::shared_ptr<const ScanResult> scanShared(const std::vector<Root>& roots,
                                               const std::vector<std::string>& excludeDirs);
  // Re-reads the given apps into the kept result; nothing when only a full scan can bring it up to date.
  std::optional<ScanResult> readApp(const std::set<std::string>& appIDs);
  void invalidate();
  std::optional<ScanResult> lastResult() const;
  std::shared_ptr<const ScanResult> lastResultShared() const;
  std::optional<ScannedApp> scannedApp(const std::string& appID) const;
  std::vector<ScannedApp> scannedApps() const;
  // The checked project folder of an app; throws TWError invalidAppID, appNotFound or pathEscapes.
  std::filesystem::path resolveApp(const std::string& appID);

  EventBus* bus() const { return bus_; }

  // First 8 lower-case hex digits of the SHA-1 of the path's UTF-8 text.
  static std::string rootId(std::string_view rootPath);
  // The configured portfolio roots, canonical, with their labels, in configuration order.
  static std::vector<Root> rootsOf(const TWConfig& config);
  static bool isFlutterApp(const std::filesystem::path& folder);

 private:
  struct Entry {
    std::filesystem::path path;
    std::string name;
  };

  // What a kept signature was computed from, beside the folders the monitor watches.
  struct SignatureInputs {
    std::vector<Root> roots;
    std::vector<std::string> excludeDirs;
    std::string contextLine;
    std::vector<std::string> anchors;  // identity and times of the roots and sidecar folders
    bool operator==(const SignatureInputs&) const = default;
  };

  std::shared_ptr<const ScanResult> scanLocked(const std::vector<Root>& roots,
                                               const std::vector<std::string>& excludeDirs);
  bool unchangedSinceSignature(const SignatureInputs& inputs);
  // Also watches what it reads, so that a later change shows in `monitor_`.
  std::vector<std::string> signature(const std::vector<Root>& roots, const std::vector<std::string>& excludeDirs,
                                     const ProjectReader::ScanContext& context);
  static SignatureInputs signatureInputs(const std::vector<Root>& roots, const std::vector<std::string>& excludeDirs,
                                         const ProjectReader::ScanContext& context);
  static std::vector<Entry> listFolder(const std::filesystem::path& folder);  // throws TWError / filesystem_error
  static bool passesFilter(const Entry& entry, const std::vector<std::string>& excludeDirs);
  static bool isSymlink(const std::filesystem::path& path);

  EventBus* bus_;
  ContextProvider contextProvider_;

  mutable std::mutex mutex_;  // one operation at a time
  std::map<std::string, ScannedApp> index_;
  std::shared_ptr<const ScanResult> cachedResult_;
  std::optional<std::vector<std::string>> cachedSignature_;
  std::optional<SignatureInputs> cachedInputs_;
  FolderChangeMonitor monitor_;
  bool watchLimitLogged_ = false;
  std::vector<Root> lastRoots_;
  std::vector<std::string> lastExcludeDirs_;
};

}  // namespace tw
