#pragma once
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "TWDomain/Doctor/DoctorReport.hpp"

namespace tw {

// Produces doctor reports one run at a time and keeps the last one in doctor-state.json.
class DoctorService {
 public:
  struct Deps {
    std::filesystem::path runtimeDir;
    // One whole report; never throws (an unreadable configuration is itself a report).
    std::function<DoctorReport()> runReport;
  };

  explicit DoctorService(Deps deps);
  ~DoctorService();  // waits for a run started in the background
  DoctorService(const DoctorService&) = delete;
  DoctorService& operator=(const DoctorService&) = delete;

  // The stored report with `stale` worked out against `now`, or the "never_run" placeholder.
  DoctorReport currentReport(Instant now) const;
  bool isRunning() const;
  // Runs the probes and stores the report. A call while a run is in flight waits for that run
  // and answers its report instead of starting another. Throws when the report cannot be saved.
  DoctorReport run();
  // Starts run() on a thread of its own unless one is in flight; its outcome is only stored.
  void startRun();

 private:
  struct Flight;
  std::shared_ptr<std::promise<DoctorReport>> claimLocked();
  DoctorReport execute(const std::shared_ptr<std::promise<DoctorReport>>& promise);
  Deps deps_;
  mutable std::mutex mutex_;
  std::shared_ptr<Flight> flight_;
  std::jthread background_;
};

}  // namespace tw
