#include "TWExecution/FlutterRunner.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "TWCore/ChildLocale.hpp"
#include "TWCore/CurrentEnvironment.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/ProcessRunner.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWExecution/VMServiceMonitor.hpp"

namespace tw {

namespace {

constexpr std::array<std::string_view, 13> kInheritedVariables = {
    "PATH",      "HOME",         "USER",        "LANG",         "LC_ALL",           "TMPDIR",      "SHELL",
    "JAVA_HOME", "ANDROID_HOME", "ANDROID_SDK_ROOT", "GRADLE_OPTS", "GRADLE_USER_HOME", "FLUTTER_ROOT"};

// Linux desktop and browser runs need the session's display and bus.
constexpr std::array<std::string_view, 5> kLinuxSessionVariables = {
    "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "PUB_CACHE"};

bool isInherited(const std::string& name) {
  auto in = [&](const auto& list) { return std::find(list.begin(), list.end(), name) != list.end(); };
  return in(kInheritedVariables) || in(kLinuxSessionVariables);
}

const Regex& controlSequencePattern() {
  static const Regex pattern("\x1B\\[[0-9;?]*[a-zA-Z]|\x1B\\][^\x07]*\x07|\x1B[=>]|\r");
  return pattern;
}

std::vector<std::string> pathPieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find(':', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

bool isDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

struct JobIDBox {
  std::mutex lock;
  std::optional<std::string> id;
};

}  // namespace

FlutterRunError FlutterRunError::conflict(std::string appID, std::optional<std::string> existingJobID) {
  FlutterRunError error;
  error.errorCase = Case::conflict;
  error.message = TW_L("a flutter run is already live for ", "run refused") + appID;
  error.appID = std::move(appID);
  error.existingJobID = std::move(existingJobID);
  return error;
}

FlutterRunError FlutterRunError::spawnFailed(std::string message) {
  FlutterRunError error;
  error.errorCase = Case::spawnFailed;
  error.message = std::move(message);
  return error;
}

FlutterRunError FlutterRunError::flutterNotFound() {
  FlutterRunError error;
  error.errorCase = Case::flutterNotFound;
  error.message = ToolMissingCopy::flutter();
  return error;
}

bool operator==(const FlutterRunError& a, const FlutterRunError& b) {
  return a.errorCase == b.errorCase && a.appID == b.appID && a.existingJobID == b.existingJobID &&
         (a.errorCase != FlutterRunError::Case::spawnFailed || a.message == b.message);
}

struct FlutterRunner::Shared : std::enable_shared_from_this<FlutterRunner::Shared> {
  struct LiveRun {
    std::string jobID;
    std::string deviceID;
    RunMode mode = RunMode::debug;
    ProcessRunner::Handle handle;
    std::shared_ptr<std::jthread> monitor;
    std::deque<std::string> stderrTail;
    bool stopRequested = false;
  };

  Shared(JobManager& jobs, ToolLocator& locator, const TWPaths& paths, double stopGraceSeconds)
      : jobs(jobs), locator(locator), stopGraceSeconds(stopGraceSeconds), state(paths) {}

  JobManager& jobs;
  ToolLocator& locator;
  double stopGraceSeconds;
  RunStateStore state;

  std::mutex lock;
  std::condition_variable pumpsDone;
  std::condition_variable runGone;
  std::map<std::string, LiveRun> runs;
  std::set<std::string> starting;
  std::set<std::string> finishing;  // jobs whose run has ended and whose done event is on its way
  int pumps = 0;

  bool stop(const std::string& appID, const std::optional<std::string>& jobID) {
    ProcessRunner::Handle handle;
    std::string stoppedJob;
    {
      std::lock_guard guard(lock);
      auto found = runs.find(appID);
      if (found == runs.end() || (jobID && *jobID != found->second.jobID)) return false;
      found->second.stopRequested = true;
      handle = found->second.handle;
      stoppedJob = found->second.jobID;
    }
    if (handle.writeStdin) handle.writeStdin("q\n");
    const auto waitEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(stopGraceSeconds);
    while (std::chrono::steady_clock::now() < waitEnd && !handle.currentExitCode()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!handle.currentExitCode()) {
      handle.terminate();
      handle.exitCode();
    }
    waitUntilGone(appID, stoppedJob);
    return true;
  }

  // The run leaves `runs` once its output has ended, shortly after the exit; a stop returns only
  // then, so the app is free for the next start.
  void waitUntilGone(const std::string& appID, const std::string& jobID) {
    std::unique_lock guard(lock);
    runGone.wait_for(guard, std::chrono::seconds(10), [&] {
      auto found = runs.find(appID);
      return (found == runs.end() || found->second.jobID != jobID) && finishing.count(jobID) == 0;
    });
  }

  void startMonitor(const std::string& appID, const std::string& jobID, const std::string& serviceURL, double budget) {
    std::lock_guard guard(lock);
    auto found = runs.find(appID);
    if (found == runs.end() || found->second.jobID != jobID || found->second.monitor) return;
    found->second.monitor = std::make_shared<std::jthread>([&jobs = jobs, jobID, serviceURL, budget](std::stop_token stop) {
      VMServiceMonitor::run(
          serviceURL, budget,
          [&jobs, &jobID](const VMServiceMonitor::Event& event) {
            if (const auto* meta = std::get_if<VMServiceMonitor::Meta>(&event)) {
              jobs.append(jobID, JobEvent::log(JobEvent::Stream::meta, meta->line));
            } else {
              jobs.append(jobID, JobEvent{JobEvent::Frame{std::get<SlowFrame>(event)}});
            }
          },
          stop);
    });
  }

  void pump(const std::string& appID, const std::string& jobID, const ProcessRunner::Handle& handle,
            const std::string& deviceID, double budget, RunMode mode) {
    while (auto line = handle.lines->receive()) {
      auto text = cleanLine(line->text);
      if (line->stream == JobEvent::Stream::stdErr) {
        std::lock_guard guard(lock);
        if (auto found = runs.find(appID); found != runs.end() && found->second.jobID == jobID) {
          auto& tail = found->second.stderrTail;
          tail.push_back(text);
          if (tail.size() > stderrTailLines) tail.pop_front();
        }
      }
      jobs.append(jobID, JobEvent::log(line->stream, text));
      if (line->stream == JobEvent::Stream::stdOut && mode != RunMode::release) {
        if (auto url = VMServiceMonitor::serviceURL(text)) startMonitor(appID, jobID, *url, budget);
      }
    }
    const auto exitCode = handle.exitCode();
    std::shared_ptr<std::jthread> monitor;
    std::vector<std::string> tail;
    bool stopRequested = false;
    {
      std::lock_guard guard(lock);
      if (auto found = runs.find(appID); found != runs.end() && found->second.jobID == jobID) {
        monitor = found->second.monitor;
      }
    }
    if (monitor) {
      monitor->request_stop();
      monitor->join();
    }
    {
      std::lock_guard guard(lock);
      if (auto found = runs.find(appID); found != runs.end() && found->second.jobID == jobID) {
        tail.assign(found->second.stderrTail.begin(), found->second.stderrTail.end());
        stopRequested = found->second.stopRequested;
        runs.erase(found);
        finishing.insert(jobID);
      }
    }
    if (exitCode != 0 && !stopRequested) state.recordError(appID, jobID, exitCode, deviceID, std::move(tail));
    state.clearActive(appID, jobID);
    jobs.append(jobID, JobEvent{JobEvent::Done{exitCode}});
    std::lock_guard guard(lock);
    finishing.erase(jobID);
    runGone.notify_all();
  }
};

FlutterRunner::FlutterRunner(JobManager& jobs, ToolLocator& locator, const TWPaths& paths, double stopGraceSeconds)
    : shared_(std::make_shared<Shared>(jobs, locator, paths, stopGraceSeconds)) {}

FlutterRunner::~FlutterRunner() {
  stopAll();
  std::unique_lock guard(shared_->lock);
  shared_->pumpsDone.wait(guard, [this] { return shared_->pumps == 0; });
}

std::vector<std::string> FlutterRunner::arguments(const std::string& deviceID, RunMode mode) {
  std::vector<std::string> arguments{"run", "-d", deviceID, "--no-version-check"};
  if (mode == RunMode::profile) arguments.push_back("--profile");
  if (mode == RunMode::release) arguments.push_back("--release");
  return arguments;
}

std::string FlutterRunner::start(const std::string& appID, const std::string& projectDir, const std::string& deviceID,
                                 RunMode mode, int refreshHz) {
  auto& shared = *shared_;
  {
    std::lock_guard guard(shared.lock);
    if (auto found = shared.runs.find(appID); found != shared.runs.end()) {
      throw FlutterRunError::conflict(appID, found->second.jobID);
    }
    if (shared.starting.count(appID) > 0) throw FlutterRunError::conflict(appID, std::nullopt);
    shared.starting.insert(appID);
  }
  struct StartingMark {
    Shared& shared;
    std::string appID;
    ~StartingMark() {
      std::lock_guard guard(shared.lock);
      shared.starting.erase(appID);
    }
  } mark{shared, appID};

  auto flutter = shared.locator.locate(Tool::flutter);
  if (!flutter) throw FlutterRunError::flutterNotFound();
  const auto args = arguments(deviceID, mode);
  auto loginDirs = shared.locator.loginShellDirs();
  std::optional<std::string> loginPATH;
  for (const auto& dir : loginDirs) loginPATH = loginPATH ? *loginPATH + ":" + dir : dir;
  const char* home = std::getenv("HOME");
  auto environment = runEnvironment(*flutter, currentEnvironment(), home != nullptr ? home : "", loginPATH,
                                    shared.locator.loginShellEnvironment());
  shared.state.clearLastError(appID);

  auto box = std::make_shared<JobIDBox>();
  std::weak_ptr<Shared> weak = shared_;
  auto job = shared.jobs.create("run",
                                {{"appId", appID},
                                 {"deviceId", deviceID},
                                 {"mode", toString(mode)},
                                 {"refreshHz", std::to_string(refreshHz)}},
                                [box, weak, appID] {
                                  std::optional<std::string> id;
                                  {
                                    std::lock_guard guard(box->lock);
                                    id = box->id;
                                  }
                                  auto runner = weak.lock();
                                  return id && runner ? runner->stop(appID, id) : false;
                                });
  const std::string jobID = job.id;
  {
    std::lock_guard guard(box->lock);
    box->id = jobID;
  }
  shared.jobs.append(jobID, JobEvent::status("starting"));
  std::string commandLine = "$ " + *flutter;
  for (const auto& argument : args) commandLine += " " + argument;
  shared.jobs.append(jobID, JobEvent::log(JobEvent::Stream::meta, commandLine + "  (cwd=" + projectDir + ")"));
  shared.state.recordStart(appID, jobID, deviceID, mode);

  ProcessRunner::Handle handle;
  try {
    handle = ProcessRunner::start(*flutter, args, projectDir, environment, /*redact=*/true, /*stdinPipe=*/true);
  } catch (const std::exception& error) {
    const std::string message = "could not spawn flutter: " + std::string(error.what());
    shared.state.clearActive(appID, jobID);
    shared.jobs.append(jobID, JobEvent{JobEvent::Error{message}});
    throw FlutterRunError::spawnFailed(message);
  }
  {
    std::lock_guard guard(shared.lock);
    shared.runs[appID] = Shared::LiveRun{jobID, deviceID, mode, handle, nullptr, {}, false};
    ++shared.pumps;
  }
  shared.jobs.append(jobID, JobEvent::status("spawned", handle.pid));
  const double budget = VMServiceMonitor::budgetMs(refreshHz);
  std::thread([keep = shared_, appID, jobID, handle, deviceID, budget, mode] {
    keep->pump(appID, jobID, handle, deviceID, budget, mode);
    std::lock_guard guard(keep->lock);
    --keep->pumps;
    keep->pumpsDone.notify_all();
  }).detach();
  return jobID;
}

std::optional<ActiveRun> FlutterRunner::activeRun(const std::string& appID) {
  std::lock_guard guard(shared_->lock);
  auto found = shared_->runs.find(appID);
  if (found == shared_->runs.end()) return std::nullopt;
  return ActiveRun{found->second.jobID, found->second.deviceID, found->second.mode};
}

std::map<std::string, ActiveRun> FlutterRunner::activeRuns() {
  std::lock_guard guard(shared_->lock);
  std::map<std::string, ActiveRun> runs;
  for (const auto& [appID, run] : shared_->runs) runs[appID] = ActiveRun{run.jobID, run.deviceID, run.mode};
  return runs;
}

bool FlutterRunner::send(const std::string& key, const std::string& appID) {
  if (key != "r" && key != "R") return false;
  ProcessRunner::Handle handle;
  {
    std::lock_guard guard(shared_->lock);
    auto found = shared_->runs.find(appID);
    if (found == shared_->runs.end()) return false;
    handle = found->second.handle;
  }
  if (!handle.writeStdin) return false;
  handle.writeStdin(key + "\n");
  return true;
}

bool FlutterRunner::stop(const std::string& appID, const std::optional<std::string>& jobID) {
  return shared_->stop(appID, jobID);
}

void FlutterRunner::stopAll() {
  std::vector<std::string> apps;
  {
    std::lock_guard guard(shared_->lock);
    for (const auto& [appID, run] : shared_->runs) apps.push_back(appID);
  }
  std::vector<std::jthread> stops;
  for (const auto& appID : apps) stops.emplace_back([this, appID] { stop(appID); });
}

RunStateStore& FlutterRunner::state() { return shared_->state; }

std::map<std::string, std::string> FlutterRunner::runEnvironment(const std::string& flutter,
                                                                 const std::map<std::string, std::string>& inherited,
                                                                 const std::string& home,
                                                                 const std::optional<std::string>& loginPATH,
                                                                 const std::map<std::string, std::string>& loginEnvironment) {
  std::map<std::string, std::string> environment;
  for (const auto& [name, value] : inherited) {
    if (isInherited(name)) environment[name] = value;
  }
  for (const auto& [name, value] : loginEnvironment) {
    if (isInherited(name)) environment.emplace(name, value);
  }
  std::vector<std::string> candidates;
  for (const auto& folder : ToolLocator::flutterDirectories(home)) {
    if (isDirectory(folder)) candidates.push_back(folder);
  }
  for (const char* folder : {"/opt/homebrew/bin", "/usr/local/bin"}) {
    if (isDirectory(folder)) candidates.emplace_back(folder);
  }
  std::error_code error;
  auto resolved = std::filesystem::canonical(flutter, error);
  candidates.push_back((error ? std::filesystem::path(flutter) : resolved).parent_path().string());

  std::vector<std::string> path = pathPieces(loginPATH.value_or(""));
  auto inheritedPath = environment.find("PATH");
  for (auto& piece : pathPieces(inheritedPath != environment.end() ? inheritedPath->second : "")) {
    path.push_back(std::move(piece));
  }
  for (const auto& candidate : candidates) {
    if (!candidate.empty() && std::find(path.begin(), path.end(), candidate) == path.end()) path.push_back(candidate);
  }
  std::vector<std::string> unique;
  for (auto& piece : path) {
    if (!piece.empty() && std::find(unique.begin(), unique.end(), piece) == unique.end()) unique.push_back(piece);
  }
  std::string joined;
  for (const auto& piece : unique) joined += (joined.empty() ? "" : ":") + piece;
  environment["PATH"] = joined;
  ChildLocale::apply(environment, environment);
  return environment;
}

std::string FlutterRunner::cleanLine(std::string_view line) {
  std::string text;
  try {
    text = controlSequencePattern().replacingAll(line, "");
  } catch (const RegexLimitError&) {
    text = std::string(line);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\v' || text.back() == '\f')) {
    text.pop_back();
  }
  return text;
}

}  // namespace tw
