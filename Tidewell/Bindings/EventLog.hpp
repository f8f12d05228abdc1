#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "TWCore/AppEvent.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"

namespace tw {

class EventBus;
class JobManager;

// The application-wide, in-memory record of notable happenings that agents follow by
// long-polling: every bus event and every finished job becomes an entry numbered 1, 2, 3 ... in
// the order appended. A launch id, new for every run, tells readers that the numbering restarted.
// Nothing is written to disk. A serial service: one lock guards the ring and is held only while
// it is read or changed.
class EventLog : public std::enable_shared_from_this<EventLog> {
 public:
  static constexpr std::size_t defaultCapacity = 4096;

  struct Entry {
    std::int64_t seq = 0;
    std::string kind;
    Instant ts{};
    JSONValue payload;
    bool operator==(const Entry&) const = default;
    JSONValue json() const;
  };

  struct Window {
    std::vector<Entry> events;
    std::int64_t nextSeq = 0;
    bool gap = false;
    bool reset = false;
    std::string launch;
    bool operator==(const Window&) const = default;
    JSONValue json() const;
  };

  static std::shared_ptr<EventLog> create(std::size_t capacity = defaultCapacity);
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  const std::string& launch() const { return launch_; }
  std::int64_t lastSeq() const;
  void append(std::string kind, JSONValue payload);
  // Drains the bus into the log until stopped; a second start while draining does nothing.
  void start(EventBus& bus);
  // Adds a "job_terminal" entry for every job that finishes from now on.
  void observe(JobManager& jobs);
  void ingest(const TWEvent& event);
  Window window(std::int64_t after, const std::optional<std::set<std::string>>& kinds, std::size_t limit,
                const std::optional<std::string>& launch) const;
  // The window, or when it is empty the first one with entries within the timeout.
  Window wait(std::int64_t after, const std::optional<std::set<std::string>>& kinds, std::size_t limit,
              std::chrono::steady_clock::duration timeout, const std::optional<std::string>& launch,
              std::stop_token stop = {});
  // Stops draining and wakes every waiter.
  void stop();

  static std::optional<std::pair<std::string, JSONValue>> entryFor(const TWEvent& event);

 private:
  explicit EventLog(std::size_t capacity);
  Window windowLocked(std::int64_t after, const std::optional<std::set<std::string>>& kinds, std::size_t limit,
                      const std::optional<std::string>& launch) const;

  const std::size_t capacity_;
  const std::string launch_;

  mutable std::mutex mutex_;
  std::condition_variable_any appended_;
  std::deque<Entry> ring_;
  std::int64_t nextSeq_ = 1;
  std::uint64_t generation_ = 0;  // bumped by every append and by stop
  std::jthread busTask_;
};

}  // namespace tw
