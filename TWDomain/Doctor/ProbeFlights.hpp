#pragma once
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tw {

// Runs probe bodies on threads of their own against a deadline. A body that outlives its deadline
// is never stopped (it may hold a child process or a token request), but while it still runs a
// later call for the same probe id waits on it instead of starting another, so hung tools never
// pile up threads however often the probes are run.
template <class Value>
class ProbeFlights : public std::enable_shared_from_this<ProbeFlights<Value>> {
 public:
  // The body's value, or none when the deadline came first; rethrows what the body threw.
  std::optional<Value> await(const std::string& probeID, double seconds, std::function<Value()> body) {
    const std::shared_ptr<Flight> flight = joinOrStart(probeID, std::move(body));
    std::unique_lock lock(flight->mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    if (!flight->finished.wait_until(lock, deadline, [&] { return flight->done; })) return std::nullopt;
    if (flight->error) std::rethrow_exception(flight->error);
    return flight->value;
  }

  // Whether a body for the id is still running.
  bool isRunning(const std::string& probeID) {
    std::lock_guard lock(mutex_);
    return flights_.contains(probeID);
  }

 private:
  struct Flight {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<Value> value;
    std::exception_ptr error;
  };

  std::shared_ptr<Flight> joinOrStart(const std::string& probeID, std::function<Value()> body) {
    std::lock_guard lock(mutex_);
    if (auto running = flights_.find(probeID); running != flights_.end()) return running->second;
    auto flight = std::make_shared<Flight>();
    flights_.emplace(probeID, flight);
    // A body that ends after the registry is gone only reports to its own waiters.
    std::thread([registry = this->weak_from_this(), probeID, flight, body = std::move(body)] {
      std::optional<Value> value;
      std::exception_ptr error;
      try {
        value.emplace(body());
      } catch (...) {
        error = std::current_exception();
      }
      if (auto flights = registry.lock()) flights->forget(probeID, flight);
      std::lock_guard done(flight->mutex);
      flight->value = std::move(value);
      flight->error = error;
      flight->done = true;
      flight->finished.notify_all();
    }).detach();
    return flight;
  }

  void forget(const std::string& probeID, const std::shared_ptr<Flight>& flight) {
    std::lock_guard lock(mutex_);
    if (auto found = flights_.find(probeID); found != flights_.end() && found->second == flight) flights_.erase(found);
  }

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Flight>> flights_;
};

}  // namespace tw
