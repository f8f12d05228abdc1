#include "TWExecution/AppCheckTokenScanner.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWExecution/BootClockSleep.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/ProcessRunner.hpp"
#include "TWExecution/ToolLocator.hpp"

namespace tw {

namespace {

const std::vector<std::string> kTokenMarkers{"debug secret", "app check debug token", "firebase app check debug token",
                                             "debugappcheckprovider"};

std::string lowercased(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool containsAny(std::string_view line, const std::vector<std::string>& needles) {
  const auto lower = lowercased(line);
  return std::any_of(needles.begin(), needles.end(), [&](const auto& needle) { return lower.find(needle) != std::string::npos; });
}

// Joins the job's cancel request with the running log command.
struct ScanControl {
  std::mutex lock;
  bool cancelled = false;
  std::optional<ProcessRunner::Handle> handle;

  bool cancel() {
    std::optional<ProcessRunner::Handle> running;
    {
      std::lock_guard guard(lock);
      cancelled = true;
      running = handle;
    }
    if (running) running->terminate();
    return true;
  }
  bool attach(const ProcessRunner::Handle& started) {
    std::lock_guard guard(lock);
    handle = started;
    return cancelled;
  }
  bool isCancelled() {
    std::lock_guard guard(lock);
    return cancelled;
  }
};

const std::vector<std::string> kPhysicalIPhoneAdvice{
    "Physical iPhones can't be log-scanned from here.",
    "Two easy ways to get the token:",
    "  1. Run the app on this device from the Run tab — the line",
    "     \"Firebase App Check Debug Token: …\" appears in the run logs.",
    "  2. Open Console.app on this Mac, select the iPhone, filter for",
    "     \"App Check debug token\", then launch the app on the phone.",
    "Register the token in Firebase Console → App Check → your iOS app →",
    "⋮ → Manage debug tokens.",
};

void meta(JobManager& jobs, const std::string& jobID, const std::string& line) {
  jobs.append(jobID, JobEvent::log(JobEvent::Stream::meta, line));
}

void runScan(const AppCheckTokenScanner::DeviceKind& device, JobManager& jobs, ToolLocator& locator,
             const std::shared_ptr<ScanControl>& control, const std::string& jobID, double timeout) {
  jobs.append(jobID, JobEvent::status("starting"));
  if (std::holds_alternative<AppCheckTokenScanner::IosPhysical>(device)) {
    for (const auto& line : kPhysicalIPhoneAdvice) meta(jobs, jobID, line);
    jobs.append(jobID, JobEvent::done(0));
    return;
  }
  std::string executable;
  std::vector<std::string> arguments;
  const std::vector<std::string>* keywords = nullptr;
  if (const auto* android = std::get_if<AppCheckTokenScanner::AndroidSerial>(&device)) {
    auto adb = locator.locate(Tool::adb);
    if (!adb) {
      jobs.append(jobID, JobEvent::error(TW_L("adb not found — install the Android SDK platform-tools", "App Check scan")));
      return;
    }
    executable = *adb;
    arguments = {"-s", android->serial, "logcat", "-d"};
    keywords = &AppCheckTokenScanner::androidContextKeywords();
  } else {
    const auto& simulator = std::get<AppCheckTokenScanner::IosSimulator>(device);
    executable = locator.locate(Tool::xcrun).value_or("/usr/bin/xcrun");
    arguments = {"simctl", "spawn", simulator.udid, "log", "show", "--last", "6h", "--style", "compact", "--predicate",
                 "eventMessage CONTAINS[c] \"app check debug token\""};
    keywords = &AppCheckTokenScanner::simulatorContextKeywords();
  }
  std::string commandLine = "$ " + executable;
  for (const auto& argument : arguments) commandLine += " " + argument;
  meta(jobs, jobID, commandLine);

  ProcessRunner::Handle handle;
  try {
    handle = ProcessRunner::start(executable, arguments, std::nullopt, std::nullopt, /*redact=*/true, /*stdinPipe=*/false);
  } catch (const std::exception& error) {
    jobs.append(jobID, JobEvent::error(TW_L("could not spawn scanner: ", "App Check scan") + std::string(error.what())));
    return;
  }
  if (control->attach(handle)) {
    handle.terminate();
    jobs.append(jobID, JobEvent::error("cancelled"));
    return;
  }
  std::atomic<bool> timedOut{false};
  std::jthread watchdog([&timedOut, handle, timeout](std::stop_token stop) {
    sleepCountingSuspend(timeout, stop);
    if (stop.stop_requested()) return;
    timedOut = true;
    handle.terminate();
  });

  std::vector<std::string> found;
  int contextLines = 0;
  while (auto line = handle.lines->receive()) {
    if (line->text.empty()) continue;
    if (AppCheckTokenScanner::isTokenLine(line->text)) {
      jobs.append(jobID, JobEvent::log(JobEvent::Stream::stdOut, line->text));
      for (auto& token : AppCheckTokenScanner::extractTokens(line->text)) {
        if (std::find(found.begin(), found.end(), token) != found.end()) continue;
        found.push_back(token);
        jobs.append(jobID, JobEvent::token(token));
      }
    } else if (contextLines < AppCheckTokenScanner::contextLineLimit &&
               AppCheckTokenScanner::isContextLine(line->text, *keywords)) {
      jobs.append(jobID, JobEvent::log(JobEvent::Stream::stdErr, line->text));
      ++contextLines;
    }
  }
  std::int32_t exitCode = handle.exitCode();
  watchdog.request_stop();
  watchdog.join();
  if (control->isCancelled()) {
    jobs.append(jobID, JobEvent::error("cancelled"));
    return;
  }
  if (timedOut) {
    meta(jobs, jobID, "scan timed out after " + std::to_string(static_cast<long long>(timeout)) + "s");
    exitCode = -1;
  }
  if (!found.empty()) {
    meta(jobs, jobID, "Register the token in Firebase Console → App Check → your app → ⋮ → Manage debug tokens.");
  } else {
    meta(jobs, jobID, "No App Check debug token found in the log buffer.");
    meta(jobs, jobID, "Launch the app on this device once (debug build), then scan again — the token is printed at startup.");
  }
  jobs.append(jobID, JobEvent::status("finishing"));
  jobs.append(jobID, JobEvent::done(exitCode));
}

}  // namespace

std::string AppCheckTokenScanner::scan(const DeviceKind& device, std::shared_ptr<JobManager> jobs,
                                       std::shared_ptr<ToolLocator> locator, double timeout) {
  std::map<std::string, std::string> meta{{"category", std::holds_alternative<AndroidSerial>(device) ? "android" : "ios"}};
  if (const auto* android = std::get_if<AndroidSerial>(&device)) meta["deviceId"] = android->serial;
  if (const auto* simulator = std::get_if<IosSimulator>(&device)) meta["deviceId"] = simulator->udid;
  auto control = std::make_shared<ScanControl>();
  auto job = jobs->create("appcheck-token", meta, [control] { return control->cancel(); });
  std::thread([device, jobs, locator, control, jobID = job.id, timeout] {
    runScan(device, *jobs, *locator, control, jobID, timeout);
  }).detach();
  return job.id;
}

bool AppCheckTokenScanner::isTokenLine(std::string_view line) { return containsAny(line, kTokenMarkers); }

std::vector<std::string> AppCheckTokenScanner::extractTokens(std::string_view line) {
  static const Regex pattern("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
  std::vector<std::string> tokens;
  try {
    for (const auto& match : pattern.findAll(line)) {
      std::string token(line.substr(match.start(), match.end() - match.start()));
      for (auto& c : token) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      tokens.push_back(std::move(token));
    }
  } catch (const RegexLimitError&) {
  }
  return tokens;
}

bool AppCheckTokenScanner::isContextLine(std::string_view line, const std::vector<std::string>& keywords) {
  return containsAny(line, keywords);
}

const std::vector<std::string>& AppCheckTokenScanner::androidContextKeywords() {
  static const std::vector<std::string> keywords{"adb:", "device offline", "unauthorized", "device not found", "no devices"};
  return keywords;
}

const std::vector<std::string>& AppCheckTokenScanner::simulatorContextKeywords() {
  static const std::vector<std::string> keywords{"error", "failed", "not booted", "unknown session", "permission denied"};
  return keywords;
}

}  // namespace tw
