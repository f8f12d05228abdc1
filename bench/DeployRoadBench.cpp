// The deploy road: from the deploy request to the lane's spawn (the service's checks, job, lock,
// runner hand-off, environment and Bundler check), beside the fake lane's own start; and the
// parsing of fastlane's output lines.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "TWDomain/Deploy/DeployService.hpp"
#include "TWDomain/FastlaneRunner/DeployCtx.hpp"
#include "TWDomain/FastlaneRunner/FastlaneRunner.hpp"
#include "TWExecution/GroupProcess.hpp"
#include "TWExecution/JobManager.hpp"
#include "TWExecution/LockManager.hpp"

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
  if (executable) ::chmod(path.c_str(), 0755);
}

struct Road {
  fs::path root;
  std::shared_ptr<tw::JobManager> jobs = std::make_shared<tw::JobManager>();
  std::shared_ptr<tw::LockManager> locks;
  std::shared_ptr<tw::FastlaneRunner> runner;
  std::unique_ptr<tw::DeployService> service;

  Road() {
    std::string pattern = (fs::temp_directory_path() / "tw-bench-deploy-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    writeFile(root / "tide/pubspec.yaml", "name: tide\nversion: 1.0.0+1\n");
    writeFile(root / "tide/android/fastlane/Fastfile", "lane :build_aab do\nend\n");
    writeFile(root / "bin/bundle", "#!/bin/sh\nexit 0\n", true);
    writeFile(root / "bin/flutter", "#!/bin/sh\nexit 0\n", true);
    fs::create_directories(root / "locks");
    locks = std::make_shared<tw::LockManager>(root / "locks");
    tw::FastlaneRunner::Settings settings;
    settings.rubyFolders = std::vector<std::string>{};
    runner = tw::FastlaneRunner::make(jobs, locks, root / "jobs", {},
                                      {{"PATH", (root / "bin").string() + ":/usr/bin:/bin"}, {"HOME", root.string()}},
                                      settings);
    service = std::make_unique<tw::DeployService>(jobs, locks, runner, tw::DeployService::Collaborators{});
  }
  ~Road() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

void BM_DeployRequestToLaneSpawn(benchmark::State& state) {
  Road road;
  tw::DeployRequest request;
  request.platform = "android";
  request.lane = "build_aab";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const auto started = road.service->start("tide", road.root / "tide", request);
    auto events = road.jobs->subscribe(started.jobId, 0);
    std::chrono::steady_clock::time_point spawned;
    while (auto envelope = events->receive()) {
      if (auto* status = envelope->event.as<tw::JobEvent::Status>(); status && status->phase == "spawned") {
        spawned = std::chrono::steady_clock::now();
        break;
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(spawned - start).count());
    road.runner->waitUntilIdle();
  }
}
BENCHMARK(BM_DeployRequestToLaneSpawn)->UseManualTime()->Unit(benchmark::kMillisecond);

// The deploy service's own share: checks, job, lock and hand-off, until start() returns.
void BM_DeployStartReturns(benchmark::State& state) {
  Road road;
  tw::DeployRequest request;
  request.platform = "android";
  request.lane = "build_aab";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    road.service->start("tide", road.root / "tide", request);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    road.runner->waitUntilIdle();
  }
}
BENCHMARK(BM_DeployStartReturns)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FakeLaneOwnStart(benchmark::State& state) {
  Road road;
  for (auto _ : state) {
    auto handle = tw::GroupProcess::spawn({(road.root / "bin/bundle").string(), "exec", "fastlane", "build_aab"},
                                          (road.root / "tide/android").string(), {{"PATH", "/usr/bin:/bin"}}, true);
    benchmark::DoNotOptimize(handle.exitCode());
  }
}
BENCHMARK(BM_FakeLaneOwnStart)->Unit(benchmark::kMillisecond);

void BM_LaneLineParsing(benchmark::State& state) {
  const std::vector<std::string> lines{
      "[12:01:02]: \x1b[32mUploading AAB to Google Play...\x1b[0m",
      "[12:01:03]: versionCode: 4213",
      "[12:01:03]: track: 'production' release_status: completed",
      "[!] Google Api Error: Invalid request - This edit has expired",
      "INFO [2026-12-17 12:01:04.12]: Preparing to upload for language 'en-US'..."};
  std::size_t index = 0;
  tw::DeployCtx ctx;
  for (auto _ : state) {
    ctx.observe(lines[index++ % lines.size()], true);
    benchmark::DoNotOptimize(ctx.lastMeaningful);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LaneLineParsing);

}  // namespace
