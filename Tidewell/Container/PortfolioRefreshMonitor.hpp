#pragma once
// Follows the refresh-all sweep for the window and the agents: starts a forced sweep with a
// cancel event of its own, or attaches to one that runs already, reads its progress every poll,
// forwards a stop request, and when the sweep ends posts one summary toast and rescans.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "TWDomain/Health/PortfolioSync.hpp"
#include "Tidewell/Container/SweepScheduler.hpp"
#include "Tidewell/Container/Toasts.hpp"

namespace tw {

class PortfolioRefreshMonitor {
 public:
  struct Deps {
    std::shared_ptr<PortfolioSync> sync;
    std::function<void(ToastTone, const std::string& title, const std::optional<std::string>& detail)> toast;
    std::function<void()> rescan;
    double pollSeconds = 1.5;
  };

  explicit PortfolioRefreshMonitor(Deps deps);
  ~PortfolioRefreshMonitor();
  PortfolioRefreshMonitor(const PortfolioRefreshMonitor&) = delete;
  PortfolioRefreshMonitor& operator=(const PortfolioRefreshMonitor&) = delete;

  // Starts a forced sweep, or re-attaches to the one running; nothing while one is followed.
  void start();
  // Follows a sweep that runs without having been started here.
  void attach();
  // Asks the sweep started here to stop; nothing for a sweep only attached to.
  void stop();
  // Stops following and waits for the threads started here (the application's termination).
  void shutdown();

  bool isActive() const;
  bool stopping() const;
  bool holdsCancelHook() const;
  std::optional<SweepProgress> progress() const;

  // Observers are told after every change of the progress, the stopping flag or the cancel hook,
  // on whichever thread made it (often the poll thread); never under the monitor's lock.
  std::uint64_t addObserver(std::function<void()> observer);
  void removeObserver(std::uint64_t token);

  // "<app> (<platform>): <message>", and "… — and N more" when there are more errors.
  static std::string errorDetail(const SweepProgress& progress);

 private:
  void follow(const SweepProgress& first);
  void pollLoop(std::stop_token stop, SweepProgress first);
  void launchSweep(const std::shared_ptr<SweepCancelEvent>& cancel);
  void finishFollowing(const SweepProgress& last);
  bool pause(std::stop_token stop) const;
  void changed() const;

  Deps deps_;
  mutable std::mutex mutex_;
  std::optional<SweepProgress> progress_;
  bool stopping_ = false;
  bool polling_ = false;
  bool shutDown_ = false;
  std::shared_ptr<SweepCancelEvent> cancelEvent_;
  mutable std::mutex observerMutex_;
  std::map<std::uint64_t, std::function<void()>> observers_;
  std::uint64_t nextObserver_ = 1;
  // Guards the two thread handles; the threads themselves never take it.
  std::mutex threadMutex_;
  std::jthread pollThread_;
  std::jthread sweepThread_;
};

}  // namespace tw
