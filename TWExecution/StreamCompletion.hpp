#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tw {

// Finishes a child's line stream exactly once: when every pipe reader reached end of file, or,
// when descendants keep the pipes open, 3 seconds after the child exited (readers detached, their
// accumulators flushed). The delayed close runs on the process-wide drain queue
// "com.quorlin.tidewell.child-stream-drain".
class StreamCompletion : public std::enable_shared_from_this<StreamCompletion> {
 public:
  static constexpr std::chrono::seconds drainDelay{3};

  static std::shared_ptr<StreamCompletion> make(int expectedReaders, std::function<void()> detachReaders,
                                                std::function<void()> finish);

  void addFlushHook(std::function<void()> hook);
  // A reader reached end of file and flushed its accumulator.
  void readerFinished();
  // The child has exited: force the close after the drain delay.
  void armDrainDeadline();
  // Finishes now unless already finished.
  void forceClose();

  bool isClosed() const;

 private:
  StreamCompletion(int expectedReaders, std::function<void()> detachReaders, std::function<void()> finish)
      : expectedReaders_(expectedReaders), detachReaders_(std::move(detachReaders)), finish_(std::move(finish)) {}

  mutable std::mutex lock_;
  const int expectedReaders_;
  int readersFinished_ = 0;
  bool closed_ = false;
  std::vector<std::function<void()>> flushHooks_;
  const std::function<void()> detachReaders_;
  const std::function<void()> finish_;
};

// The serial queue of delayed stream closes, made on first use.
class DrainQueue {
 public:
  static DrainQueue& shared();
  static constexpr const char* label = "com.quorlin.tidewell.child-stream-drain";

  void schedule(std::chrono::steady_clock::time_point when, std::function<void()> work);

 private:
  DrainQueue();
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tw
