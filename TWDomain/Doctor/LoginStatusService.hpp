#pragma once
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "TWCore/StateStore.hpp"
#include "TWDomain/Doctor/LoginProbeEngine.hpp"
#include "TWDomain/Doctor/LoginReport.hpp"

namespace tw {

class APICounter;
class HTTPTransport;

// Owns the Logins report: the newest one in memory and in login-status.json. Checks run one at a
// time through an engine made afresh for each; callers arriving during a check share its report.
class LoginStatusService {
 public:
  static constexpr double defaultMaxAge = 1800.0;

  struct Deps {
    std::filesystem::path stateURL;
    // None when there is no configuration to probe with.
    std::function<std::optional<LoginProbeEngine>()> makeEngine;
  };

  explicit LoginStatusService(Deps deps);

  bool isRefreshing() const;
  // The report in memory, reading the state file the first time; never starts a check.
  std::optional<LoginReport> cachedReport();
  // Starts a check or joins the running one; none when no engine could be made.
  std::optional<LoginReport> refresh();
  // The cached report when younger than `maxAge` seconds, else a fresh one, else the cached one.
  std::optional<LoginReport> report(double maxAge, Instant now);

  // One authenticated App Store Connect request proving the key works: its status and body as
  // they came. Throws when no token can be made or no answer arrives.
  static LoginProbeEngine::ASCPing pingASC(const AscKeyWrapper& key, HTTPTransport& transport,
                                           const std::string& apiRoot, APICounter* counter);

 private:
  Deps deps_;
  StateStore<LoginReport> store_;
  mutable std::mutex mutex_;
  std::optional<LoginReport> cached_;
  bool loadedFromDisk_ = false;
  std::optional<std::shared_future<std::optional<LoginReport>>> inFlight_;
};

}  // namespace tw
