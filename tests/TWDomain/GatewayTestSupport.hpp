#pragma once
// A small tool catalogue, clocks and waiting helpers for the agent gateway's tests.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TWDomain/Gateway/GatewayCatalog.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"
#include "agent-protocol/ToolDescriptor.hpp"
#include "tests/support/ChildProcess.hpp"

namespace tw::test {

inline SchemaProperty stringProperty(std::string name, bool required = false) {
  SchemaProperty property;
  property.name = std::move(name);
  property.type = SchemaType::string();
  property.description = "a text";
  property.required = required;
  return property;
}

inline SchemaProperty typedProperty(std::string name, SchemaType type, bool required = false,
                                    std::optional<JSONValue> defaultValue = std::nullopt) {
  SchemaProperty property;
  property.name = std::move(name);
  property.type = type;
  property.description = "a value";
  property.required = required;
  property.defaultValue = std::move(defaultValue);
  return property;
}

inline ToolDescriptor tool(std::string name, std::vector<SchemaProperty> properties = {}, ToolTraits traits = {},
                           ToolProfile profile = ToolProfile::full) {
  ToolDescriptor descriptor;
  descriptor.name = name;
  descriptor.title = "Title of " + name;
  descriptor.description = "Does " + name + ".";
  descriptor.inputSchema.properties = std::move(properties);
  descriptor.traits = traits;
  descriptor.profile = profile;
  auto underscore = name.find('_');
  descriptor.cli.group = underscore == std::string::npos ? name : name.substr(0, underscore);
  if (underscore != std::string::npos) descriptor.cli.verb = name.substr(underscore + 1);
  return descriptor;
}

inline ToolTraits readOnlyTraits() {
  ToolTraits traits;
  traits.readOnly = true;
  return traits;
}

// echo_run (core, read-only), thing_delete (destructive, mutation "thing"), thing_set (mutation
// with a dryRun argument), system_get and describe, call (coreHelper, destructive trait), and a
// few tools for readiness and long calls.
inline std::vector<ToolDescriptor> testTools() {
  std::vector<ToolDescriptor> tools;
  tools.push_back(tool("echo_run", {stringProperty("text"), stringProperty("appId")}, readOnlyTraits(), ToolProfile::core));
  ToolTraits destructive;
  destructive.destructive = true;
  destructive.mutation = "thing";
  tools.push_back(tool("thing_delete", {stringProperty("appId", true)}, destructive));
  ToolTraits changing;
  changing.mutation = "thing";
  tools.push_back(tool("thing_set", {stringProperty("appId"), typedProperty("dryRun", SchemaType::boolean())}, changing));
  tools.push_back(tool("thing_save", {stringProperty("appId"),
                                      typedProperty("dryRun", SchemaType::boolean(), false, JSONValue(false))},
                       changing));
  ToolTraits early = readOnlyTraits();
  early.allowedBeforeReady = true;
  tools.push_back(tool("system_get", {}, early, ToolProfile::core));
  tools.push_back(tool("describe", {stringProperty("tool")}, readOnlyTraits(), ToolProfile::coreHelper));
  ToolTraits meta;
  meta.destructive = true;
  tools.push_back(tool("call", {stringProperty("tool", true), typedProperty("args", SchemaType::object())}, meta,
                       ToolProfile::coreHelper));
  ToolTraits longPoll = readOnlyTraits();
  longPoll.longPoll = true;
  tools.push_back(tool("wait_run", {typedProperty("token", SchemaType::string())}, longPoll));
  tools.push_back(tool("unbound_get", {}, readOnlyTraits()));
  return tools;
}

inline std::shared_ptr<const GatewayCatalog> testCatalog(std::vector<ToolDescriptor> tools = testTools()) {
  GatewayCatalog::Contents contents;
  contents.tools = std::move(tools);
  contents.catalogHash = "hash-of-test-catalogue";
  contents.instructions = "Use the tools.";
  contents.resources = {{"tw://guide", "guide", "Guide", "The guide.", "text/markdown"},
                        {"tw://apps", "apps", std::nullopt, "The apps.", "application/json"}};
  contents.templates = {{"tw://app/{appId}", "app", "App", "One app.", "application/json"}};
  contents.recognisesResource = [](std::string_view uri) { return uri == "tw://guide" || uri == "tw://apps"; };
  return std::make_shared<const GatewayCatalog>(std::move(contents));
}

// A clock the test moves by hand.
class ManualClock {
 public:
  using Monotonic = std::chrono::steady_clock::time_point;
  Monotonic monotonic() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
  }
  Instant wall() const {
    std::lock_guard lock(mutex_);
    return wall_;
  }
  void advance(std::chrono::steady_clock::duration by) {
    std::lock_guard lock(mutex_);
    monotonic_ += by;
    wall_ += std::chrono::duration_cast<Instant::duration>(by);
  }

 private:
  mutable std::mutex mutex_;
  Monotonic monotonic_ = Monotonic{} + std::chrono::hours(1000);
  Instant wall_ = Instant{} + std::chrono::seconds(1772356500);  // 2026-03-01T09:15:00Z
};

// Delayed saves that run only when the test says so.
class ManualScheduler {
 public:
  struct Pending {
    std::chrono::steady_clock::duration delay;
    std::function<void()> work;
    bool cancelled = false;
  };

  ToolActivityLog::Timing::Scheduler scheduler() {
    return [this](std::chrono::steady_clock::duration delay, std::function<void()> work) {
      std::lock_guard lock(mutex_);
      auto pending = std::make_shared<Pending>(Pending{delay, std::move(work)});
      scheduled_.push_back(pending);
      return [this, pending] {
        std::lock_guard inner(mutex_);
        pending->cancelled = true;
      };
    };
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return scheduled_.size();
  }
  std::shared_ptr<Pending> at(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return scheduled_.at(index);
  }
  // Runs the work of a scheduled save (as its timer would).
  void fire(std::size_t index) {
    auto pending = at(index);
    if (!pending->cancelled) pending->work();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Pending>> scheduled_;
};

inline ToolActivityLog::Timing manualTiming(ManualClock& clock, ManualScheduler& scheduler) {
  return ToolActivityLog::Timing{[&clock] { return clock.monotonic(); }, [&clock] { return clock.wall(); },
                                 scheduler.scheduler()};
}

// Waits (up to a generous bound) for a condition other threads make true.
inline bool eventually(const std::function<bool()>& condition) {
  return testsupport::eventually(condition, 2000) || condition();
}

// An activity log over the test catalogue and hand-driven time.
class ActivityLogTest : public ::testing::Test {
 protected:
  std::shared_ptr<ToolActivityLog> makeLog(ToolActivityLog::Config config = {}) {
    return ToolActivityLog::create(config, [c = catalog](std::string_view name) { return c->knows(name); },
                                   manualTiming(clock, scheduler));
  }
  AgentContext caller(std::string origin = "agent:codex", std::optional<std::string> cwd = std::nullopt) {
    AgentContext context;
    context.origin = std::move(origin);
    context.cwd = std::move(cwd);
    return context;
  }

  ManualClock clock;
  ManualScheduler scheduler;
  std::shared_ptr<const GatewayCatalog> catalog = testCatalog();
  const Instant t0 = Instant{} + std::chrono::seconds(1772356500);
};

// A fresh short folder under /tmp (socket paths must stay short).
class SocketDir {
 public:
  SocketDir() {
    char pattern[] = "/tmp/twg.XXXXXX";
    path_ = ::mkdtemp(pattern) ? pattern : "";
  }
  ~SocketDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  SocketDir(const SocketDir&) = delete;
  SocketDir& operator=(const SocketDir&) = delete;
  const std::string& str() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace tw::test
