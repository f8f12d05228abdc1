// What a shell command through `tw` costs: a bare start of the helper that does nothing
// (`tw --version`), `tw system get` against a running application, and auto-launch, timed from
// the application's first answer on its socket to the helper's exit. The programs are found
// beside this benchmark's build folder (../tw/tw, ../Tidewell/tidewell); TW_BENCH_TW names
// another helper to measure instead (an older build placed in a sibling folder, for comparison).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TWCore/SingleInstanceGuard.hpp"
#include "TWCore/TWPaths.hpp"
#include "agent-protocol/SocketPing.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path buildFolder() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
}

std::string helperProgram() {
  if (const char* chosen = std::getenv("TW_BENCH_TW"); chosen && *chosen) return chosen;
  return (buildFolder() / "tw" / "tw").string();
}

// A temporary home with an empty portfolio root, so the application starts quickly.
class BenchHome {
 public:
  BenchHome() {
    char pattern[] = "/tmp/twsu.XXXXXX";
    home_ = ::mkdtemp(pattern) ? pattern : "/tmp/twsu";
    fs::create_directories(home_ / "apps");
    fs::create_directories(dataRoot());
    std::ofstream(dataRoot() / "config.json") << "{\"portfolioRoots\": [{\"path\": \"" << (home_ / "apps").string()
                                              << "\"}]}";
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"HOME", home_.string()},
             {"XDG_DATA_HOME", (home_ / "data").string()},
             {"XDG_CONFIG_HOME", (home_ / "config").string()},
             {"PATH", "/usr/bin:/bin"}}) {
      environment_.push_back(key + "=" + value);
    }
  }
  ~BenchHome() {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }
  fs::path dataRoot() const { return home_ / "data" / "Tidewell"; }
  std::string socket() const { return (dataRoot() / "run" / "agent.sock").string(); }

  // Runs `program` with `arguments` in this home, output discarded; its exit status.
  int run(const std::string& program, std::vector<std::string> arguments) const {
    pid_t pid = spawn(program, std::move(arguments));
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t spawn(const std::string& program, std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = environment_;
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Stops the application that holds this home's data root and waits until it is gone.
  void stopApplication() const {
    auto holder = tw::SingleInstanceGuard{tw::TWPaths(dataRoot()).instanceLockFile()}.readHolderPID();
    if (!holder) return;
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, *holder, 0));
    if (pidfd < 0) return;
    ::syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
    pollfd entry{pidfd, POLLIN, 0};
    ::poll(&entry, 1, 20000);
    ::close(pidfd);
  }

  bool answers() const { return tw::SocketPing::pingBlocking(socket(), 1000); }

 private:
  fs::path home_;
  std::vector<std::string> environment_;
};

bool waitUntilAnswering(const BenchHome& home) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    if (home.answers()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

void BM_TwBareStart(benchmark::State& state) {
  BenchHome home;
  const std::string tw = helperProgram();
  for (auto _ : state) {
    if (home.run(tw, {"--version"}) != 0) {
      state.SkipWithError("tw --version failed");
      break;
    }
  }
}
BENCHMARK(BM_TwBareStart)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwSystemGet(benchmark::State& state) {
  BenchHome home;
  const pid_t app = home.spawn((buildFolder() / "Tidewell" / "tidewell").string(), {});
  if (app < 0 || !waitUntilAnswering(home)) {
    state.SkipWithError("tidewell did not answer");
    if (app > 0) ::kill(app, SIGTERM), ::waitpid(app, nullptr, 0);
    return;
  }
  const std::string tw = helperProgram();
  for (auto _ : state) {
    if (home.run(tw, {"system", "get"}) != 0) {
      state.SkipWithError("tw system get failed");
      break;
    }
  }
  ::kill(app, SIGTERM);
  ::waitpid(app, nullptr, 0);
}
BENCHMARK(BM_TwSystemGet)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// Manual time: from the first ping the launched application answers to the helper's exit. The
// watcher looks every half millisecond, so the figure may read up to that much short.
void BM_TwAutoLaunchAfterFirstAnswer(benchmark::State& state) {
  BenchHome home;
  const std::string tw = helperProgram();
  double totalSeconds = 0;
  for (auto _ : state) {
    const auto started = Clock::now();
    std::atomic<bool> done{false};
    std::optional<Clock::time_point> firstAnswer;
    std::thread watcher([&] {
      while (!done.load()) {
        if (home.answers()) {
          firstAnswer = Clock::now();
          return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    const int status = home.run(tw, {"system", "get"});
    const auto finished = Clock::now();
    done = true;
    watcher.join();
    home.stopApplication();
    if (status != 0 || !firstAnswer) {
      state.SkipWithError("auto-launch failed");
      break;
    }
    totalSeconds += std::chrono::duration<double>(finished - started).count();
    state.SetIterationTime(std::chrono::duration<double>(finished - *firstAnswer).count());
  }
  state.counters["launch_to_answer_ms"] =
      benchmark::Counter(totalSeconds * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TwAutoLaunchAfterFirstAnswer)->Iterations(15)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
