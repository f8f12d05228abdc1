#pragma once
// Work that must not block the GUI thread (files, sockets, children, lock files, git) runs here,
// on one bounded pool, and its result comes back to the GUI thread. A result is delivered only
// while its receiver is alive and only when its request is still the newest one for its key; a
// receiver's destruction cancels its pending work; shutdown() joins every task before quit.
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tw {

class OffGuiRunner {
 public:
  // The window's pool for general work, and the one that decodes images (at most 4 at once).
  static OffGuiRunner& shared();
  static OffGuiRunner& thumbnails();
  // Joins both pools; called once the event loop has ended.
  static void shutdownAll();

  explicit OffGuiRunner(std::size_t threads);
  ~OffGuiRunner();
  OffGuiRunner(const OffGuiRunner&) = delete;
  OffGuiRunner& operator=(const OffGuiRunner&) = delete;

  // Runs `work` on the pool; `deliver` then runs on the receiver's thread with its result, unless
  // the receiver is gone, a newer request of the same receiver and key was made, or the work was
  // cancelled. An exception thrown by `work` is swallowed: work reports failures in its result.
  template <class Result>
  void run(QObject* receiver, std::string key, std::function<Result(std::stop_token)> work,
           std::function<void(Result)> deliver) {
    const Ticket ticket = issue(receiver, key);
    enqueue(receiver, [generations = generations_, ticket, work = std::move(work),
                       deliver = std::move(deliver)](std::stop_token stop) mutable {
      Result result = work(stop);
      if (stop.stop_requested()) return;
      deliverOnGuiThread([generations, ticket, result = std::move(result), deliver = std::move(deliver)]() mutable {
        if (ticket.receiver && generations->isNewest(ticket)) deliver(std::move(result));
      });
    });
  }

  // Fire and forget, still bounded and joined at quit (an opener that reports by toast).
  void post(std::function<void(std::stop_token)> work);

  // Stops the receiver's queued and running work; their results are never delivered.
  void cancel(const QObject* receiver);
  // Stops every task and joins the threads; later requests are dropped.
  void shutdown();

  std::size_t threadCount() const { return threadCount_; }

 private:
  struct Ticket {
    QPointer<QObject> receiver;
    const QObject* identity = nullptr;
    std::string key;
    std::uint64_t generation = 0;
  };
  // The newest request of each receiver and key; shared with results in flight, which may
  // arrive after the runner is gone.
  struct Generations {
    mutable std::mutex mutex;
    std::map<std::pair<const QObject*, std::string>, std::uint64_t> newest;
    std::uint64_t next = 1;
    bool isNewest(const Ticket& ticket) const;
    void forget(const QObject* receiver);
  };
  struct Task {
    const QObject* owner = nullptr;
    std::function<void(std::stop_token)> body;
    std::shared_ptr<std::stop_source> stop;
  };

  static void deliverOnGuiThread(std::function<void()> delivery);
  Ticket issue(QObject* receiver, const std::string& key);
  void enqueue(const QObject* owner, std::function<void(std::stop_token)> body);
  void watchDestruction(QObject* receiver);
  void workLoop(std::stop_token stop);

  std::size_t threadCount_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Task> queue_;
  std::vector<Task> running_;
  std::shared_ptr<Generations> generations_ = std::make_shared<Generations>();
  std::map<const QObject*, QMetaObject::Connection> watched_;
  bool stopped_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace tw
