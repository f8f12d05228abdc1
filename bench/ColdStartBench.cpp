// The built application from a cold start to ready over a generated portfolio of 200 Flutter
// apps, and the round trip of `tw system get` against the running application. The programs are
// found beside this benchmark's build folder (../Tidewell/tidewell, ../tw/tw).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "agent-protocol/AgentConnection.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kApps = 200;

fs::path buildFolder() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A temporary home with 200 small Flutter projects and a config.json naming their folder.
class BenchHome {
 public:
  BenchHome() {
    char pattern[] = "/tmp/twcs.XXXXXX";
    home_ = ::mkdtemp(pattern) ? pattern : "/tmp/twcs";
    const fs::path apps = home_ / "apps";
    for (int i = 0; i < kApps; ++i) {
      const std::string name = "app_" + std::to_string(1000 + i);
      writeFile(apps / name / "pubspec.yaml", "name: " + name + "\nversion: 1.0." + std::to_string(i) + "+1\n");
      writeFile(apps / name / "android" / "app" / "build.gradle",
                "android {\n  defaultConfig {\n    applicationId \"com.example." + name + "\"\n  }\n}\n");
      if (i % 2 == 0) {
        writeFile(
            apps / name / "ios" / "Runner.xcodeproj" / "project.pbxproj",
            "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = com.example." +
                name + ";\n};\n");
      }
    }
    writeFile(dataRoot() / "config.json", "{\"portfolioRoots\": [{\"path\": \"" + apps.string() + "\"}]}");
    environment_ = {{"HOME", home_.string()},
                    {"XDG_DATA_HOME", (home_ / "data").string()},
                    {"XDG_CONFIG_HOME", (home_ / "config").string()},
                    {"PATH", "/usr/bin:/bin"}};
  }
  ~BenchHome() {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }
  fs::path dataRoot() const { return home_ / "data" / "Tidewell"; }
  std::string socket() const { return (dataRoot() / "run" / "agent.sock").string(); }
  const std::map<std::string, std::string>& environment() const { return environment_; }

 private:
  fs::path home_;
  std::map<std::string, std::string> environment_;
};

pid_t startApp(const BenchHome& home) {
  std::vector<std::string> entries;
  for (const auto& [key, value] : home.environment()) entries.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = (buildFolder() / "Tidewell" / "tidewell").string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

void stopApp(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Asks for the phase until the application says it is ready; false when it never does.
bool waitUntilReady(const BenchHome& home) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  std::int64_t id = 0;
  while (Clock::now() < deadline) {
    try {
      auto connection = tw::AgentConnection::connect(home.socket());
      while (Clock::now() < deadline) {
        const std::string frame = "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(++id) +
                                  ",\"method\":\"tools/call\",\"params\":{\"name\":\"system_get\","
                                  "\"arguments\":{\"include\":[\"phase\"]}}}";
        if (!connection.sendFrame(frame)) break;
        auto answer = connection.readFrame(deadline);
        if (answer.status != tw::AgentConnection::ReadStatus::frame) break;
        const tw::JSONValue reply = tw::JSONValue::parse(answer.frame);
        const tw::JSONValue* result = reply["result"];
        const tw::JSONValue* structured = result ? (*result)["structuredContent"] : nullptr;
        const tw::JSONValue* phase = structured ? (*structured)["phase"] : nullptr;
        if (phase && phase->stringValue() == "ready") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // no socket yet
    }
  }
  return false;
}

void BM_ColdStartToReady(benchmark::State& state) {
  BenchHome home;
  for (auto _ : state) {
    const pid_t pid = startApp(home);
    if (pid < 0) {
      state.SkipWithError("tidewell could not be started");
      break;
    }
    const bool ready = waitUntilReady(home);
    state.PauseTiming();
    stopApp(pid);
    state.ResumeTiming();
    if (!ready) {
      state.SkipWithError("tidewell did not become ready");
      break;
    }
  }
  state.counters["apps"] = kApps;
}
BENCHMARK(BM_ColdStartToReady)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwSystemGetRoundTrip(benchmark::State& state) {
  BenchHome home;
  const pid_t pid = startApp(home);
  if (pid < 0 || !waitUntilReady(home)) {
    state.SkipWithError("tidewell did not become ready");
    if (pid > 0) stopApp(pid);
    return;
  }
  const std::string tw = (buildFolder() / "tw" / "tw").string();
  for (auto _ : state) {
    auto result = tw::BoundedProcess::run({tw, "system", "get"}, std::nullopt, home.environment(), 30.0);
    if (result.exitCode != 0) {
      state.SkipWithError("tw system get failed");
      break;
    }
    benchmark::DoNotOptimize(result.stdoutData);
  }
  stopApp(pid);
}
BENCHMARK(BM_TwSystemGetRoundTrip)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
