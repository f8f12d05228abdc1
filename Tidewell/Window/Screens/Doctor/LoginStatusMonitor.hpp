#pragma once
// The window's view of the person's outside sign-ins: the newest logins report, a background
// check every 30 minutes while the window can be seen, a re-check on coming back, and the
// renewal actions a report offers. Lives on the GUI thread; service calls and script writing go
// out through `offload`. It never renews anything by itself.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "TWDomain/Doctor/LoginReport.hpp"
#include "Tidewell/Container/Toasts.hpp"

namespace tw {

class LoginStatusMonitor {
 public:
  static constexpr std::chrono::seconds readinessRetry{2};
  static constexpr std::chrono::seconds pollInterval{1800};
  static constexpr double activationThreshold = 120;
  static constexpr double renewalWindow = 900;

  // `work` runs away from the GUI thread; what it returns then runs on the GUI thread.
  using Offload = std::function<void(const std::string& key, std::function<std::function<void()>()> work)>;
  using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

  struct Deps {
    std::function<std::optional<LoginReport>()> cachedReport;  // off the GUI thread
    std::function<std::optional<LoginReport>()> refresh;       // off the GUI thread
    // The configuration is loaded and the boot is not waiting for the import offer.
    std::function<bool()> ready;
    std::function<bool()> visible;
    std::function<Instant()> now;
    Schedule schedule;
    Offload offload;
    // Writes the Terminal script and returns it; throws when it cannot (off the GUI thread).
    std::function<std::filesystem::path(const std::string& command, const std::string& title, Instant now)> writeScript;
    // Opens the script in a terminal; throws when no terminal starts (off the GUI thread).
    std::function<void(const std::filesystem::path& script)> openScript;
    std::function<void(const std::string& url)> openURL;
    std::function<void(ToastTone tone, const std::string& title, const std::optional<std::string>& detail)> toast;
  };

  explicit LoginStatusMonitor(Deps deps);

  // Starts the poll once; later calls do nothing.
  void start();
  bool started() const { return started_; }
  // One check pass. While a pass runs, a forced request queues one more pass and any other is dropped.
  void check(bool force);
  // The application came back to the front: re-check when the last pass is old enough or a
  // renewal was just started. Also resumes a poll that waited for the window to be seen.
  void becameActive();
  // Runs a renewal action of an item: a web page, or its command in a terminal that waits for Enter.
  void runAction(const LoginAction& action, const LoginItem& item);

  const std::optional<LoginReport>& report() const { return report_; }
  // Stores a report (also the agent tools' one); observers hear only of a different report.
  void setReport(std::optional<LoginReport> report);
  bool running() const { return running_; }
  bool modalOpen() const { return modalOpen_; }
  void setModalOpen(bool open);
  std::optional<Instant> lastRunAt() const { return lastRunAt_; }
  std::optional<Instant> renewalWindowEnd() const { return renewalWindowEnd_; }
  bool followUpQueued() const { return followUpQueued_; }

  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }
  // Every view that shows the logins hears of each change; an observer may remove itself.
  std::uint64_t addObserver(std::function<void()> observer);
  void removeObserver(std::uint64_t token);

 private:
  void pollStep();
  void refreshOnce();
  void finishPass();
  bool renewalWindowOpen(Instant now) const;
  void changed();

  Deps deps_;
  std::optional<LoginReport> report_;
  bool running_ = false;
  bool modalOpen_ = false;
  bool started_ = false;
  bool waitingForVisible_ = false;
  bool pollAfterPass_ = false;
  std::optional<Instant> lastRunAt_;
  std::optional<Instant> renewalWindowEnd_;
  bool followUpQueued_ = false;
  std::function<void()> onChange_;
  std::map<std::uint64_t, std::function<void()>> observers_;
  std::uint64_t nextToken_ = 1;
};

}  // namespace tw
