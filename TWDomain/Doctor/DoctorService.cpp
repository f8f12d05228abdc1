#include "TWDomain/Doctor/DoctorService.hpp"

#include <future>

#include "TWCore/TWLog.hpp"

namespace tw {

struct DoctorService::Flight {
  std::shared_future<DoctorReport> result;
};

DoctorService::DoctorService(Deps deps) : deps_(std::move(deps)) {}

DoctorService::~DoctorService() = default;

DoctorReport DoctorService::currentReport(Instant now) const {
  return DoctorStateStore::currentReport(deps_.runtimeDir, now);
}

bool DoctorService::isRunning() const {
  std::lock_guard lock(mutex_);
  return flight_ != nullptr;
}

std::shared_ptr<std::promise<DoctorReport>> DoctorService::claimLocked() {
  auto promise = std::make_shared<std::promise<DoctorReport>>();
  flight_ = std::make_shared<Flight>();
  flight_->result = promise->get_future().share();
  return promise;
}

DoctorReport DoctorService::execute(const std::shared_ptr<std::promise<DoctorReport>>& promise) {
  try {
    DoctorReport report = deps_.runReport();
    DoctorStateStore::save(report, deps_.runtimeDir);
    promise->set_value(report);
  } catch (...) {
    promise->set_exception(std::current_exception());
  }
  std::shared_ptr<Flight> done;
  {
    std::lock_guard lock(mutex_);
    done = std::move(flight_);
  }
  return done->result.get();
}

DoctorReport DoctorService::run() {
  std::shared_ptr<std::promise<DoctorReport>> promise;
  std::shared_future<DoctorReport> inFlight;
  {
    std::lock_guard lock(mutex_);
    if (flight_) {
      inFlight = flight_->result;
    } else {
      promise = claimLocked();
    }
  }
  if (!promise) return inFlight.get();
  return execute(promise);
}

void DoctorService::startRun() {
  std::lock_guard lock(mutex_);
  if (flight_) return;
  // No flight means the previous background run has stored its report and is on its way out.
  if (background_.joinable()) background_.join();
  background_ = std::jthread([this, promise = claimLocked()] {
    try {
      execute(promise);
    } catch (const std::exception& error) {
      TWLog::logger("doctor")->warn("doctor run failed: {}", error.what());
    }
  });
}

}  // namespace tw
