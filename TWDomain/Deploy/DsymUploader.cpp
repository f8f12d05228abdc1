#include "TWDomain/Deploy/DsymUploader.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWLog.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWExecution/GroupKill.hpp"
#include "TWExecution/JobManager.hpp"

#include <spdlog/spdlog.h>

namespace tw {

namespace fs = std::filesystem;

namespace {

bool holdsDsymBundle(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return false;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".dSYM") == 0) return true;
  }
  return false;
}

std::string joinedCommand(const std::vector<std::string>& words) {
  std::string text = "$";
  for (const std::string& word : words) text += " " + word;
  return text;
}

JobEvent::Stream streamNamed(const std::string& name) {
  if (name == "stderr") return JobEvent::Stream::stdErr;
  if (name == "meta") return JobEvent::Stream::meta;
  return JobEvent::Stream::stdOut;
}

std::string firstScalars(const std::string& text, std::size_t count) {
  return std::string(leadingCodePoints(text, count));
}

bool signalUploadChild(std::int32_t pid, int signal) {
  const GroupKill::Target target = GroupKill::target(pid, "TWDomain/DsymUploader");
  if (target.kind == GroupKill::Target::Kind::gone) return false;
  if (target.kind == GroupKill::Target::Kind::group) {
    if (::kill(-target.groupID, signal) == 0) return true;
    if (errno == ESRCH) return false;
  }
  return ::kill(pid, signal) == 0 || errno != ESRCH;
}

}  // namespace

DsymUploader::DsymUploader(std::shared_ptr<JobManager> jobs, fs::path jobsDir, double cancelWaitSeconds,
                           std::map<std::string, std::string> environment)
    : jobs_(std::move(jobs)),
      jobsDir_(std::move(jobsDir)),
      cancelWaitSeconds_(cancelWaitSeconds),
      environment_(cleanEnvironment(environment)) {}

std::map<std::string, std::string> DsymUploader::cleanEnvironment(const std::map<std::string, std::string>& inherited) {
  std::map<std::string, std::string> clean;
  for (const char* name : {"PATH", "HOME", "USER", "LANG", "LC_ALL", "TMPDIR"}) {
    auto found = inherited.find(name);
    if (found != inherited.end()) clean[name] = found->second;
  }
  return clean;
}

DsymUploader::Prereqs DsymUploader::prereqs(const fs::path& projectRoot) {
  Prereqs prereqs;
  for (const char* candidate : {"build/ios/archive/Runner.xcarchive/dSYMs", "build/ios/ipa"}) {
    if (holdsDsymBundle(projectRoot / candidate)) {
      prereqs.dsymPath = projectRoot / candidate;
      break;
    }
  }
  std::error_code error;
  const fs::path plist = projectRoot / "ios/Runner/GoogleService-Info.plist";
  if (fs::exists(plist, error) && !fs::is_directory(plist, error)) prereqs.plistPath = plist;
  const fs::path tool = projectRoot / "ios/Pods/FirebaseCrashlytics/upload-symbols";
  if (fs::exists(tool, error) && !fs::is_directory(tool, error) && ::access(tool.c_str(), X_OK) == 0)
    prereqs.uploadSymbolsBin = tool;
  if (!prereqs.dsymPath)
    prereqs.missing.push_back(localized("no dSYMs found at build/ios/archive/Runner.xcarchive/dSYMs/ \u2014 run `flutter "
                                        "build ipa --release` (or any iOS deploy lane) first"));
  if (!prereqs.plistPath)
    prereqs.missing.push_back(localized("ios/Runner/GoogleService-Info.plist missing \u2014 Firebase isn't wired for iOS "
                                        "yet. Run /kel-firebase-analytics."));
  if (!prereqs.uploadSymbolsBin)
    prereqs.missing.push_back(localized("ios/Pods/FirebaseCrashlytics/upload-symbols not found \u2014 run `cd ios && pod "
                                        "install` first (or `flutter precache --ios`)"));
  return prereqs;
}

std::vector<std::string> DsymUploader::command(const Prereqs& prereqs) const {
  return {prereqs.uploadSymbolsBin->string(), "-gsp", prereqs.plistPath->string(), "-p", "ios", prereqs.dsymPath->string()};
}

std::optional<GroupProcess::Handle> DsymUploader::spawn(const std::string& jobId, const Prereqs& prereqs,
                                                        std::string& error) {
  try {
    GroupProcess::Handle handle =
        GroupProcess::spawn(command(prereqs), prereqs.dsymPath->parent_path().string(), environment_, true);
    std::lock_guard lock(mutex_);
    running_[jobId] = handle;
    return handle;
  } catch (const std::exception& spawnError) {
    error = spawnError.what();
    return std::nullopt;
  }
}

void DsymUploader::finish(const std::string& jobId) {
  std::lock_guard lock(mutex_);
  running_.erase(jobId);
}

void DsymUploader::recordUpload(const fs::path& projectRoot, const fs::path& dsymPath) {
  ProjectReader::updateProjectState(projectRoot, [&](ProjectReader::Dictionary& state) {
    JSONValue& ios = state["ios"];
    if (!ios.objectValue()) ios = JSONValue::object();
    JSONValue::Object& iosObject = *ios.mutableObject();
    JSONValue& notes = iosObject["notes"];
    if (!notes.objectValue()) notes = JSONValue::object();
    notes.set("dsym_uploaded_at", JSONValue(ISODate::string(std::chrono::system_clock::now())));
    notes.set("dsym_uploaded_path", JSONValue(dsymPath.string()));
  });
}

bool DsymUploader::run(const std::string& jobId, const fs::path& projectRoot, const LineCallback& line) {
  line("\u2500\u2500 starting Firebase Crashlytics dSYM upload \u2500\u2500", "meta");
  const Prereqs found = prereqs(projectRoot);
  if (!found.isReady()) {
    for (const std::string& message : found.missing) line("dsym upload skipped: " + message, "meta");
    return false;
  }
  line(joinedCommand(command(found)), "meta");
  std::string error;
  const std::optional<GroupProcess::Handle> handle = spawn(jobId, found, error);
  if (!handle) {
    line("dsym upload errored: " + error, "stderr");
    return false;
  }
  {
    auto lines = GroupProcess::lines(*handle, std::chrono::seconds(10));
    while (auto output = lines.receive()) line(output->text, toString(output->stream));
  }
  const std::int32_t exitCode = handle->exitCode();
  finish(jobId);
  if (exitCode != 0) {
    line("\u2500\u2500 Crashlytics dSYM upload failed (exit " + std::to_string(exitCode) + ") \u2500\u2500", "stderr");
    return false;
  }
  try {
    recordUpload(projectRoot, *found.dsymPath);
  } catch (const std::exception& failure) {
    TWLog::logger("dsym")->error("inline dsym sidecar update failed: {}", failure.what());
  }
  line("\u2500\u2500 Crashlytics dSYM upload succeeded \u2500\u2500", "meta");
  return true;
}

void DsymUploader::upload(const std::string& jobId, const fs::path& projectRoot, const std::string& appId) {
  const auto startedAt = std::chrono::system_clock::now();
  std::error_code ignored;
  fs::create_directories(jobsDir_, ignored);
  std::FILE* log = nullptr;
  const bool plainId = !jobId.empty() && jobId.find('/') == std::string::npos && jobId != "." && jobId != "..";
  if (plainId) {
    const int fd = ::open((jobsDir_ / (jobId + ".log")).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && !(log = ::fdopen(fd, "w"))) ::close(fd);
  }
  std::mutex boxLock;
  std::string lastMeaningful;
  const Prereqs found = prereqs(projectRoot);
  jobs_->append(jobId, JobEvent::status("starting", std::nullopt, std::nullopt, {{"kind", "dsym-upload"}}));

  auto logLine = [&](const std::string& text, const std::string& stream) {
    if (log) {
      std::fwrite(text.data(), 1, text.size(), log);
      std::fputc('\n', log);
      std::fflush(log);
    }
    const std::string trimmed = trimmingWhitespaceAndNewlines(text);
    if (!trimmed.empty()) {
      std::lock_guard guard(boxLock);
      lastMeaningful = trimmed;
    }
    jobs_->append(jobId, JobEvent::log(streamNamed(stream), text));
  };
  auto writeRecord = [&](const std::string& status, std::optional<std::int32_t> exitCode) {
    if (!plainId) return;
    std::string summary;
    {
      std::lock_guard guard(boxLock);
      summary = lastMeaningful;
    }
    JSONValue record = JSONValue::object(
        {{"id", jobId},
         {"appId", appId},
         {"lane", "dsym_upload"},
         {"platform", "ios"},
         {"startedAt", ISODate::string(startedAt)},
         {"finishedAt", ISODate::string(std::chrono::system_clock::now())},
         {"exitCode", exitCode ? JSONValue(static_cast<long long>(*exitCode)) : JSONValue()},
         {"status", status},
         {"summary", summary.empty() ? JSONValue() : JSONValue(firstScalars(summary, summaryLimit))}});
    try {
      std::string bytes = AtomicFile::encodeJSON(record);
      std::string escaped;
      for (char c : bytes) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
      AtomicFile::write(escaped, jobsDir_ / (jobId + ".json"));
    } catch (const std::exception& error) {
      TWLog::logger("dsym")->error("could not write dsym job record: {}", error.what());
    }
  };
  auto failFinish = [&](const std::string& message, std::optional<std::int32_t> exitCode) {
    jobs_->append(jobId, JobEvent::error(message));
    if (log) std::fclose(log);
    log = nullptr;
    writeRecord(message == "cancelled" ? "cancelled" : "failed", exitCode);
  };

  if (!found.isReady()) {
    for (const std::string& message : found.missing) logLine("dsym upload skipped: " + message, "error");
    failFinish("dSYM upload prerequisites missing", std::nullopt);
    return;
  }
  logLine(joinedCommand(command(found)), "meta");
  std::string error;
  const std::optional<GroupProcess::Handle> handle = spawn(jobId, found, error);
  if (!handle) {
    failFinish("could not spawn upload-symbols: " + error, std::nullopt);
    return;
  }
  {
    auto lines = GroupProcess::lines(*handle, std::chrono::seconds(10));
    while (auto output = lines.receive()) logLine(output->text, toString(output->stream));
  }
  const std::int32_t exitCode = handle->exitCode();
  bool cancelled = false;
  {
    std::lock_guard lock(mutex_);
    running_.erase(jobId);
    cancelled = userCancelled_.erase(jobId) > 0;
  }
  if (cancelled && exitCode != 0) {
    failFinish("cancelled", exitCode);
    return;
  }
  if (exitCode == 0) {
    try {
      recordUpload(projectRoot, *found.dsymPath);
    } catch (const std::exception& failure) {
      TWLog::logger("dsym")->error("dsym sidecar update failed: {}", failure.what());
    }
  }
  if (log) std::fclose(log);
  log = nullptr;
  writeRecord(exitCode == 0 ? "succeeded" : "failed", exitCode);
  jobs_->append(jobId, JobEvent::done(exitCode));
}

bool DsymUploader::cancel(const std::string& jobId) {
  GroupProcess::Handle handle;
  {
    std::lock_guard lock(mutex_);
    auto found = running_.find(jobId);
    if (found == running_.end() || found->second.currentExitCode()) return false;
    userCancelled_.insert(jobId);
    handle = found->second;
  }
  if (!signalUploadChild(handle.pid, SIGTERM)) return false;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(cancelWaitSeconds_));
  while (std::chrono::steady_clock::now() < deadline && !handle.currentExitCode())
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!handle.currentExitCode()) signalUploadChild(handle.pid, SIGKILL);
  return true;
}

bool DsymUploader::isRunning(const std::string& jobId) const {
  std::lock_guard lock(mutex_);
  auto found = running_.find(jobId);
  return found != running_.end() && !found->second.currentExitCode();
}

}  // namespace tw
