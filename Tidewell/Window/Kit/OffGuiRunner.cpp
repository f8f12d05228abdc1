#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

#include <QCoreApplication>

#include <algorithm>

namespace tw {

OffGuiRunner& OffGuiRunner::shared() {
  static OffGuiRunner runner(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8));
  return runner;
}

OffGuiRunner& OffGuiRunner::thumbnails() {
  static OffGuiRunner runner(4);
  return runner;
}

void OffGuiRunner::shutdownAll() {
  shared().shutdown();
  thumbnails().shutdown();
}

OffGuiRunner::OffGuiRunner(std::size_t threads) : threadCount_(std::max<std::size_t>(threads, 1)) {
  for (std::size_t index = 0; index < threadCount_; ++index)
    threads_.emplace_back([this](std::stop_token stop) { workLoop(stop); });
}

OffGuiRunner::~OffGuiRunner() { shutdown(); }

bool OffGuiRunner::Generations::isNewest(const Ticket& ticket) const {
  std::lock_guard lock(mutex);
  const auto found = newest.find({ticket.identity, ticket.key});
  return found != newest.end() && found->second == ticket.generation;
}

void OffGuiRunner::Generations::forget(const QObject* receiver) {
  std::lock_guard lock(mutex);
  std::erase_if(newest, [receiver](const auto& entry) { return entry.first.first == receiver; });
}

void OffGuiRunner::deliverOnGuiThread(std::function<void()> delivery) {
  // The application object lives until the event loop has ended; the delivery itself checks
  // whether its receiver is still there.
  if (QCoreApplication* application = QCoreApplication::instance())
    QMetaObject::invokeMethod(application, std::move(delivery), Qt::QueuedConnection);
}

OffGuiRunner::Ticket OffGuiRunner::issue(QObject* receiver, const std::string& key) {
  watchDestruction(receiver);
  std::lock_guard lock(generations_->mutex);
  const std::uint64_t generation = generations_->next++;
  generations_->newest[{receiver, key}] = generation;
  return {QPointer<QObject>(receiver), receiver, key, generation};
}

void OffGuiRunner::watchDestruction(QObject* receiver) {
  {
    std::lock_guard lock(mutex_);
    if (watched_.count(receiver)) return;
  }
  // Direct: the receiver's destructor cancels its work before anything could be delivered to it.
  QMetaObject::Connection connection =
      QObject::connect(receiver, &QObject::destroyed, [this, receiver] { cancel(receiver); });
  std::lock_guard lock(mutex_);
  watched_[receiver] = connection;
}

void OffGuiRunner::enqueue(const QObject* owner, std::function<void(std::stop_token)> body) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    queue_.push_back({owner, std::move(body), std::make_shared<std::stop_source>()});
  }
  wake_.notify_one();
}

void OffGuiRunner::post(std::function<void(std::stop_token)> work) { enqueue(nullptr, std::move(work)); }

void OffGuiRunner::cancel(const QObject* receiver) {
  generations_->forget(receiver);
  std::lock_guard lock(mutex_);
  std::erase_if(queue_, [receiver](const Task& task) { return task.owner == receiver; });
  for (Task& task : running_)
    if (task.owner == receiver) task.stop->request_stop();
  if (const auto found = watched_.find(receiver); found != watched_.end()) {
    QObject::disconnect(found->second);
    watched_.erase(found);
  }
}

void OffGuiRunner::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    queue_.clear();
    for (Task& task : running_) task.stop->request_stop();
    for (auto& [receiver, connection] : watched_) QObject::disconnect(connection);
    watched_.clear();
  }
  for (std::jthread& thread : threads_) thread.request_stop();
  wake_.notify_all();
  for (std::jthread& thread : threads_)
    if (thread.joinable()) thread.join();
}

void OffGuiRunner::workLoop(std::stop_token stop) {
  while (true) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      running_.push_back({task.owner, {}, task.stop});
    }
    try {
      task.body(task.stop->get_token());
    } catch (...) {
      // Work reports its failures in its result; a throw must not end the program.
    }
    std::lock_guard lock(mutex_);
    std::erase_if(running_, [&](const Task& entry) { return entry.stop == task.stop; });
  }
}

}  // namespace tw
