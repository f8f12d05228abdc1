#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace tw {

// A thread-safe, closeable queue between producers and consumers: the async stream of the
// services. Unbounded unless a capacity is given; a bounded channel never blocks a sender, it
// drops per its overflow policy. Held through std::shared_ptr so both ends can share it.
template <class T>
class Channel {
 public:
  enum class Overflow {
    dropOldest,  // keep the newest `capacity` items: the oldest waiting one makes room
    dropNewest,  // keep the oldest `capacity` items: the item being sent is discarded
  };
  enum class SendResult { enqueued, dropped, closed };
  // Why the channel ended: the producer closed it, or the consumer cancelled it.
  enum class Termination { finished, cancelled };

  // capacity 0 means unbounded.
  static std::shared_ptr<Channel> make(std::size_t capacity = 0, Overflow overflow = Overflow::dropOldest) {
    return std::shared_ptr<Channel>(new Channel(capacity, overflow));
  }

  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Never blocks. `dropped` says an item was discarded to respect the capacity (the oldest waiting
  // one or this one, per the overflow policy); `closed` that the channel no longer takes items.
  SendResult send(T value) {
    std::unique_lock lock(mutex_);
    if (closed_) return SendResult::closed;
    SendResult result = SendResult::enqueued;
    if (capacity_ > 0 && buffer_.size() >= capacity_) {
      if (overflow_ == Overflow::dropNewest) return SendResult::dropped;
      buffer_.pop_front();
      result = SendResult::dropped;
    }
    buffer_.push_back(std::move(value));
    lock.unlock();
    ready_.notify_one();
    return result;
  }

  // Producer side: no more items. Receivers still drain what is buffered, then get nothing.
  void close() { terminate(Termination::finished, false); }

  // Consumer side: stop listening. Buffered items are discarded and later sends are refused.
  void cancel() { terminate(Termination::cancelled, true); }

  // Blocks until an item arrives (returned), or the channel is closed and drained, cancelled, or
  // `stop` is requested (all three give nothing; a stop leaves the channel open).
  std::optional<T> receive(std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, stop, [&] { return !buffer_.empty() || closed_; });
    return takeLocked();
  }

  // As receive, giving up at `deadline`.
  template <class Clock, class Duration>
  std::optional<T> receiveUntil(std::chrono::time_point<Clock, Duration> deadline, std::stop_token stop = {}) {
    std::unique_lock lock(mutex_);
    ready_.wait_until(lock, stop, deadline, [&] { return !buffer_.empty() || closed_; });
    return takeLocked();
  }

  template <class Rep, class Period>
  std::optional<T> receiveFor(std::chrono::duration<Rep, Period> timeout, std::stop_token stop = {}) {
    return receiveUntil(std::chrono::steady_clock::now() + timeout, std::move(stop));
  }

  // An item when one is waiting, without blocking.
  std::optional<T> tryReceive() {
    std::lock_guard lock(mutex_);
    return takeLocked();
  }

  // Called once, on whichever thread closes or cancels the channel, outside the channel's lock.
  // Set it before handing the channel out; when the channel has already ended it runs at once.
  void setOnTermination(std::function<void(Termination)> handler) {
    std::unique_lock lock(mutex_);
    if (terminatedAs_) {
      auto how = *terminatedAs_;
      lock.unlock();
      if (handler) handler(how);
      return;
    }
    onTermination_ = std::move(handler);
  }

  bool isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  // True once no further item will ever be received.
  bool isFinished() const {
    std::lock_guard lock(mutex_);
    return closed_ && buffer_.empty();
  }
  std::size_t pendingCount() const {
    std::lock_guard lock(mutex_);
    return buffer_.size();
  }
  std::size_t capacity() const { return capacity_; }

 private:
  Channel(std::size_t capacity, Overflow overflow) : capacity_(capacity), overflow_(overflow) {}

  std::optional<T> takeLocked() {
    if (buffer_.empty()) return std::nullopt;
    std::optional<T> value(std::move(buffer_.front()));
    buffer_.pop_front();
    return value;
  }

  void terminate(Termination how, bool discard) {
    std::function<void(Termination)> handler;
    std::deque<T> discarded;
    {
      std::lock_guard lock(mutex_);
      if (discard) discarded.swap(buffer_);
      if (closed_) return;
      closed_ = true;
      terminatedAs_ = how;
      handler = std::move(onTermination_);
      onTermination_ = nullptr;
    }
    ready_.notify_all();
    if (handler) handler(how);
  }

  mutable std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<T> buffer_;
  const std::size_t capacity_;
  const Overflow overflow_;
  bool closed_ = false;
  std::optional<Termination> terminatedAs_;
  std::function<void(Termination)> onTermination_;
};

// The consuming end held by one consumer: cancels the channel when dropped, so a consumer that
// stops listening (its thread ends, its owner goes away) ends the stream for its producer too.
template <class T>
class ChannelReceiver {
 public:
  ChannelReceiver() = default;
  explicit ChannelReceiver(std::shared_ptr<Channel<T>> channel) : channel_(std::move(channel)) {}
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
    if (this != &other) {
      reset();
      channel_ = std::move(other.channel_);
    }
    return *this;
  }
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  ~ChannelReceiver() { reset(); }

  std::optional<T> receive(std::stop_token stop = {}) { return channel_ ? channel_->receive(std::move(stop)) : std::nullopt; }
  template <class Rep, class Period>
  std::optional<T> receiveFor(std::chrono::duration<Rep, Period> timeout, std::stop_token stop = {}) {
    return channel_ ? channel_->receiveFor(timeout, std::move(stop)) : std::nullopt;
  }
  std::optional<T> tryReceive() { return channel_ ? channel_->tryReceive() : std::nullopt; }

  // Stops listening now (the same as dropping the receiver).
  void reset() {
    if (channel_) {
      channel_->cancel();
      channel_.reset();
    }
  }

  explicit operator bool() const { return channel_ != nullptr; }
  const std::shared_ptr<Channel<T>>& channel() const { return channel_; }

 private:
  std::shared_ptr<Channel<T>> channel_;
};

}  // namespace tw
