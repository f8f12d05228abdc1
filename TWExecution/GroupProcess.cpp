#include "TWExecution/GroupProcess.hpp"

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "TWExecution/ChildSpawn.hpp"
#include "TWExecution/ChildWatch.hpp"

namespace tw {

namespace {

// Sleeps unless stopped first; false when stopped.
bool sleepUnlessStopped(std::stop_token stop, std::chrono::milliseconds duration) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  return !wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

}  // namespace

GroupProcess::Handle GroupProcess::spawn(const std::vector<std::string>& argv, const std::string& cwd,
                                         const std::map<std::string, std::string>& environment, bool redact) {
  if (argv.empty() || argv.front().empty()) throw SpawnError("no executable given to start");
  ChildSpawnRequest request;
  request.argv = argv;
  request.cwd = cwd;
  request.environment = environment;
  request.ownProcessGroup = true;
  SpawnedChild child;
  try {
    child = spawnChild(request);
  } catch (const ChildSpawnError& error) {
    throw SpawnError(error.what());
  }

  Handle handle;
  handle.pid = child.pid;
  handle.lines = ProcessRunner::LineChannel::make();
  handle.exitBox = std::make_shared<ProcessExitBox>();
  auto pidfd = std::make_shared<UniqueFd>(openPidfd(child.pid));
  ChildWatch::start(child.pid, std::move(child.stdoutRead), std::move(child.stderrRead), pidfd, redact, handle.lines,
                    [box = handle.exitBox](int status) { box->complete(exitCodeFromWaitStatus(status)); });
  return handle;
}

ChannelReceiver<ProcessRunner::Line> GroupProcess::lines(const Handle& handle, std::chrono::milliseconds grace) {
  auto bounded = ProcessRunner::LineChannel::make();
  auto stop = std::make_shared<std::stop_source>();
  // The consumer stopping (or the stream ending) ends both helpers.
  bounded->setOnTermination([stop](auto) { stop->request_stop(); });

  std::thread([source = handle.lines, bounded, token = stop->get_token()] {
    while (auto line = source->receive(token)) bounded->send(std::move(*line));
    if (!token.stop_requested()) bounded->close();
  }).detach();

  std::thread([box = handle.exitBox, bounded, stop, grace] {
    auto token = stop->get_token();
    while (!box->current()) {
      if (!sleepUnlessStopped(token, std::chrono::milliseconds(50))) return;
    }
    if (!sleepUnlessStopped(token, grace)) return;
    bounded->close();
    stop->request_stop();
  }).detach();

  return ChannelReceiver<ProcessRunner::Line>(bounded);
}

}  // namespace tw
