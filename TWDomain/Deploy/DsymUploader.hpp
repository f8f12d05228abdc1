#pragma once
// Sends the debug symbols of an app's last iOS build to Crashlytics by running the project's
// upload-symbols tool in its own process group, as a job of its own or inside a deploy job.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWExecution/GroupProcess.hpp"

namespace tw {

class JobManager;

class DsymUploader {
 public:
  struct Prereqs {
    std::optional<std::filesystem::path> dsymPath;
    std::optional<std::filesystem::path> plistPath;
    std::optional<std::filesystem::path> uploadSymbolsBin;
    std::vector<std::string> missing;
    bool isReady() const { return missing.empty(); }
    bool operator==(const Prereqs&) const = default;
  };

  // text, stream name ("stdout", "stderr" or "meta")
  using LineCallback = std::function<void(const std::string&, const std::string&)>;

  static constexpr std::size_t summaryLimit = 240;

  DsymUploader(std::shared_ptr<JobManager> jobs, std::filesystem::path jobsDir, double cancelWaitSeconds,
               std::map<std::string, std::string> environment);

  static Prereqs prereqs(const std::filesystem::path& projectRoot);
  // The tool's environment: only what it needs from the application's own (no secrets).
  static std::map<std::string, std::string> cleanEnvironment(const std::map<std::string, std::string>& inherited);

  // Inside another job; true only when the tool exited 0.
  bool run(const std::string& jobId, const std::filesystem::path& projectRoot, const LineCallback& line);
  // The body of a stand-alone upload job; never throws.
  void upload(const std::string& jobId, const std::filesystem::path& projectRoot, const std::string& appId);
  bool cancel(const std::string& jobId);
  bool isRunning(const std::string& jobId) const;

 private:
  std::vector<std::string> command(const Prereqs& prereqs) const;
  std::optional<GroupProcess::Handle> spawn(const std::string& jobId, const Prereqs& prereqs, std::string& error);
  void finish(const std::string& jobId);
  static void recordUpload(const std::filesystem::path& projectRoot, const std::filesystem::path& dsymPath);

  std::shared_ptr<JobManager> jobs_;
  std::filesystem::path jobsDir_;
  double cancelWaitSeconds_;
  std::map<std::string, std::string> environment_;
  mutable std::mutex mutex_;
  std::map<std::string, GroupProcess::Handle> running_;
  std::set<std::string> userCancelled_;
};

}  // namespace tw
