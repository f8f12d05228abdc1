#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "TWExecution/AgentSessionRegistry.hpp"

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

// The agent sessions are real; these names keep the container's older spelling.
using AgentKind = ::tw::AgentKind;
using AgentEngine = ::tw::AgentEngine;
using AgentSessionStatus = ::tw::AgentSessionStatus;
using AgentSessionRegistry = ::tw::AgentSessionRegistry;

TW_PENDING_SERVICE(PreflightRunner, "Preflight checks");

// Domain services.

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
TW_PENDING_SERVICE(CrashesService, "Crashes");

// The window's agent panels; headless there are none.
struct TerminalPanelManager : Service {
  explicit TerminalPanelManager(AgentEngine preferred) : Service("Agent panels"), preferredEngine(preferred) {}
  AgentEngine preferredEngine;
  void closePanels(const std::string&) const {}
};

#undef TW_PENDING_SERVICE

}  // namespace pending
}  // namespace tw
