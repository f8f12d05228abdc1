#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "TWCore/TWConfig.hpp"
#include "TWDomain/Gateway/AgentGateway.hpp"

namespace tw {

class AgentGatewayHandle;

// A value other threads may read: the lock is held only to copy or replace it.
template <class T>
class LockedBox {
 public:
  LockedBox() = default;
  explicit LockedBox(T value) : value_(std::move(value)) {}
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// What agents are told about the application's readiness.
using GatewayPhase = AgentGateway::Phase;

// The copy of the configuration for readers off the main thread; none before the first load.
using ConfigSnapshotBox = LockedBox<std::optional<TWConfig>>;
// The phase agents see; none until the boot publishes one.
using GatewayPhaseBox = LockedBox<std::optional<GatewayPhase>>;

// The running gateway and why it did not start.
struct GatewayState {
  std::shared_ptr<AgentGatewayHandle> gateway;
  std::optional<std::string> error;
};
using GatewayBox = LockedBox<GatewayState>;

// The rescan handed to services and tools; does nothing until the boot fills it.
class RescanBox {
 public:
  using Rescan = std::function<void()>;
  RescanBox() : rescan_([] {}) {}
  void set(Rescan rescan) {
    std::lock_guard lock(mutex_);
    rescan_ = std::move(rescan);
  }
  Rescan get() const {
    std::lock_guard lock(mutex_);
    return rescan_;
  }
  // Runs whatever the box holds at the time of the call.
  void operator()() const { get()(); }

 private:
  mutable std::mutex mutex_;
  Rescan rescan_;
};

}  // namespace tw
