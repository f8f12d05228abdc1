#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw {

// A service whose own piece of the application is not built yet. Tools answer it with their
// not-wired error; the window says the feature is not available yet.
class ServiceUnavailable : public std::runtime_error {
 public:
  explicit ServiceUnavailable(std::string service);
  const std::string& service() const { return service_; }

 private:
  std::string service_;
};

// Stand-ins held by the service container until each service's own subsystem replaces them.
// Every operation that would do work throws ServiceUnavailable; an operation that only reports
// work in progress answers that there is none, which is true while the service cannot start any.
namespace pending {

class Service {
 public:
  explicit Service(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  [[noreturn]] void unavailable() const { throw ServiceUnavailable(name_); }

 private:
  std::string name_;
};

#define TW_PENDING_SERVICE(Type, label) \
  struct Type : Service {               \
    Type() : Service(label) {}          \
  }

// Runners, watchers and caches.
struct FlutterRunner : Service {
  FlutterRunner() : Service("flutter run") {}
  void stopAll() const {}
  std::optional<std::string> liveRun(const std::string&) const { return std::nullopt; }
};

struct DeviceWatcher : Service {
  using Service::Service;
  // Logs once that device watching is not available yet.
  void start() const;
};

TW_PENDING_SERVICE(DeviceListCache, "Device list");
TW_PENDING_SERVICE(RunCoordinator, "Run coordinator");

enum class AgentKind { claude = 0, codex = 1 };
enum class AgentEngine { structured = 0, terminal = 1 };

struct AgentSessionStatus {
  std::string appID;
  bool running = false;
  std::optional<std::int64_t> idleSeconds;
  AgentEngine engine = AgentEngine::structured;
  bool operator==(const AgentSessionStatus&) const = default;
};

class AgentSessionRegistry : public Service {
 public:
  AgentSessionRegistry(AgentKind kind, AgentEngine engine);
  AgentKind kind() const { return kind_; }
  AgentEngine engine() const { return engine_; }
  std::vector<AgentSessionStatus> statuses() const { return {}; }
  void shutdownAll() const {}
  void closeSession(const std::string&) const {}
  AgentSessionStatus ensureSession(const std::string&, const std::string&, const std::optional<std::string>&) const {
    unavailable();
  }
  // Kept for the sessions the registry will start.
  void setChildEnvironmentExtras(std::map<std::string, std::string> extras);
  std::map<std::string, std::string> childEnvironmentExtras() const;

 private:
  AgentKind kind_;
  AgentEngine engine_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> extras_;
};

struct FastlaneRunner : Service {
  FastlaneRunner() : Service("Fastlane runner") {}
  void cancelAll() const {}
};

TW_PENDING_SERVICE(DsymUploader, "dSYM upload");
TW_PENDING_SERVICE(PreflightRunner, "Preflight checks");

// Domain services.
TW_PENDING_SERVICE(DeployService, "Deploy");

struct Notifier : Service {
  Notifier() : Service("Notifications") {}
  void runSweepNotifications(const std::string&, bool, const std::set<std::string>&) const { unavailable(); }
};

struct PullService : Service {
  using Service::Service;
  struct QueueState {
    bool inFlight = false;
    std::int64_t queued = 0;
  };
  // Nothing can be queued while pulls are not built.
  QueueState queueState(const std::string&) const { return {}; }
};

TW_PENDING_SERVICE(ScreenshotOrderService, "Screenshot order");
TW_PENDING_SERVICE(PrivacyService, "Privacy policy");
TW_PENDING_SERVICE(AdmobService, "AdMob");
TW_PENDING_SERVICE(PlayInsightsService, "Play Console reports");
TW_PENDING_SERVICE(FirebaseService, "Firebase");
TW_PENDING_SERVICE(FirebaseCreateRunner, "Firebase project creation");
TW_PENDING_SERVICE(FlutterfireRunner, "FlutterFire");
TW_PENDING_SERVICE(CrashesService, "Crashes");
TW_PENDING_SERVICE(CSBatchService, "Review reply drafting");
TW_PENDING_SERVICE(DauService, "Daily active users");
TW_PENDING_SERVICE(DauPortfolio, "Portfolio daily active users");
TW_PENDING_SERVICE(AttentionService, "Attention");
TW_PENDING_SERVICE(AppUpdater, "Updates");

struct Aggregator : Service {
  using Service::Service;
  void sweep(const std::string&) const { unavailable(); }
};

struct PortfolioSync : Service {
  PortfolioSync() : Service("Store-state sweep") {}
  void sweep(bool, double) const { unavailable(); }
};

// Nothing ships to iOS while the pipeline is not built.
struct ShipIosRunGuard : Service {
  ShipIosRunGuard() : Service("Ship to iOS") {}
  std::set<std::string> inFlightApps() const { return {}; }
  bool isRunning(const std::string&) const { return false; }
};

// The window's agent panels; headless there are none.
struct TerminalPanelManager : Service {
  explicit TerminalPanelManager(AgentEngine preferred) : Service("Agent panels"), preferredEngine(preferred) {}
  AgentEngine preferredEngine;
  void closePanels(const std::string&) const {}
};

#undef TW_PENDING_SERVICE

}  // namespace pending
}  // namespace tw
