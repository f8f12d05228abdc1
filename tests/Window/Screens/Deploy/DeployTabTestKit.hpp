#pragma once
// A Deploy tab over a real job engine, real lock files and a real project folder, with the store
// side faked: what the tab model and its views are tested against.
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "TWDomain/AppSummary.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/LockManager.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "tests/Tidewell/Container/ContainerFixture.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployTabBackend.hpp"

namespace tw::testing {

// The newest toast the tab posted; all empty when none.
struct ShownToast {
  ToastTone tone = ToastTone::info;
  std::string title;
  std::string detail;
};

struct DeployTabWorld {
  explicit DeployTabWorld(const std::filesystem::path& home) : home(home) {
    project = home / "projects" / "alpha";
    jobsFolder = home / "jobs";
    std::filesystem::create_directories(project);
    std::filesystem::create_directories(jobsFolder);
    std::filesystem::create_directories(home / "locks");
    jobs = std::make_shared<JobManager>();
    locks = std::make_shared<LockManager>(home / "locks");
    toasts = std::make_shared<RecordingToasts>();
    app.id = "alpha";
    app.name = "Alpha";
    app.path = project.string();
    app.platforms = {Platform::android, Platform::ios};
    app.health.android.fastlane = true;
  }

  void writeFile(const std::filesystem::path& path, const std::string& text) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  void fastfile(const std::string& folder, const std::vector<std::string>& lanes) const {
    std::string text = "default_platform(:" + folder + ")\nplatform :" + folder + " do\n";
    for (const auto& lane : lanes) text += "  lane :" + lane + " do\n  end\n";
    text += "end\n";
    writeFile(project / folder / "fastlane" / "Fastfile", text);
  }

  void lockFor(const std::string& platform, const std::string& jobId, const std::string& lane) const {
    locks->acquire(app.id, platform, jobId, lane, static_cast<std::int32_t>(::getpid()));
  }

  ShownToast lastToast() const {
    const auto all = toasts->all();
    if (all.empty()) return {};
    return {std::get<0>(all.back()), std::get<1>(all.back()), std::get<2>(all.back())};
  }

  DeployTabBackend backend() const {
    DeployTabBackend backend;
    backend.jobs = jobs;
    backend.locks = locks;
    backend.jobsFolder = jobsFolder;
    backend.ascCacheFolder = home / "asc-cache";
    backend.runPreflight = [](const std::string& appId, const std::filesystem::path&, Platform) {
      PreflightResult result;
      result.appId = appId;
      result.ok = true;
      return result;
    };
    backend.logTail = [folder = jobsFolder](const std::string& jobId, std::int64_t from, std::int64_t maxBytes) {
      return FastlaneRunner::readLogTail(folder, jobId, from, maxBytes);
    };
    backend.toasts = toasts;
    backend.windowVisible = [] { return true; };
    return backend;
  }

  std::filesystem::path home;
  std::filesystem::path project;
  std::filesystem::path jobsFolder;
  std::shared_ptr<JobManager> jobs;
  std::shared_ptr<LockManager> locks;
  std::shared_ptr<RecordingToasts> toasts;
  AppSummary app;
};

}  // namespace tw::testing
