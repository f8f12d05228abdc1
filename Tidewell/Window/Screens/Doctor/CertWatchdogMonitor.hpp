#pragma once
// The window's copy of the last signing-asset scan: a slow poll (every 300 s while the window can
// be seen) that reads the stored result, and the forced recheck the certificate modal asks for.
// Lives on the GUI thread; the container's refresh runs through `offload`.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "TWDomain/DeployChecks/CertWatchdog.hpp"

namespace tw {

class CertWatchdogMonitor {
 public:
  static constexpr std::chrono::seconds pause{300};
  static constexpr std::chrono::seconds configRetry{2};

  using Result = std::optional<CertWatchdog::CertState>;
  struct Deps {
    std::function<Result(bool force)> refresh;  // off the GUI thread
    std::function<bool()> configLoaded;
    std::function<bool()> visible;
    std::function<void(std::chrono::milliseconds delay, std::function<void()> task)> schedule;
    // Runs `work` away from the GUI thread and hands its result to `deliver` on the GUI thread.
    std::function<void(const std::string& key, std::function<Result()> work, std::function<void(Result)> deliver)> offload;
  };

  explicit CertWatchdogMonitor(Deps deps);

  // Starts the poll once; later calls do nothing.
  void start();
  bool started() const { return started_; }
  // The window can be seen again: a poll step that waited for it runs now.
  void becameVisible();
  void recheck();

  const std::optional<CertWatchdog::CertState>& state() const { return state_; }
  void setState(std::optional<CertWatchdog::CertState> state);
  bool rechecking() const { return rechecking_; }
  const std::optional<std::string>& recheckError() const { return recheckError_; }

  // Every pill and the details sheet follow the one monitor; each hears of every change.
  std::uint64_t addObserver(std::function<void()> observer);
  void removeObserver(std::uint64_t token);

 private:
  void pollStep();
  void changed();

  Deps deps_;
  std::optional<CertWatchdog::CertState> state_;
  bool rechecking_ = false;
  std::optional<std::string> recheckError_;
  bool started_ = false;
  bool waitingForVisible_ = false;
  std::map<std::uint64_t, std::function<void()>> observers_;
  std::uint64_t nextToken_ = 1;
};

}  // namespace tw
