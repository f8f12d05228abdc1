#pragma once
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "TWCore/StateStore.hpp"
#include "TWDomain/Doctor/LoginProbeEngine.hpp"
#include "TWDomain/Doctor/LoginReport.hpp"

namespace tw {

// Keeps the latest sign-in report in memory and in login-status.json; probe runs go one at a
// time through an engine made afresh for each run.
class LoginStatusService {
 public:
  struct Deps {
    std::filesystem::path stateURL;
    // None when there is no configuration to probe with.
    std::function<std::optional<LoginProbeEngine>()> makeEngine;
  };

  explicit LoginStatusService(Deps deps);

  // Runs every probe now and keeps the result; none without an engine.
  std::optional<LoginReport> refresh();
  // The kept report when it was checked less than `maxAge` seconds before `now`, else refresh().
  std::optional<LoginReport> report(Instant now, double maxAge);
  // The kept report (memory, else the state file), without probing.
  std::optional<LoginReport> current();

 private:
  Deps deps_;
  StateStore<LoginReport> store_;
  std::mutex runMutex_;  // one probe run at a time
  std::mutex mutex_;     // guards report_
  std::optional<LoginReport> report_;
};

}  // namespace tw
