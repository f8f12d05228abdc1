// portfolio_list paging over generated portfolios of 200, 2,000 and 10,000 small Flutter apps:
// one 100-app page from the middle of the list, and every page in turn. Calls go straight to the
// registered handler of a booted container (the gateway's own cost is measured elsewhere).
// The listing carries each app's git state: every page of 10,000 plain folders with nothing
// remembered, and 2,000 real repositories beside `git status --porcelain=v2` over the same
// repositories, as many at a time as the git cache lets run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "Platform/UserDefaults.hpp"
#include "TWCore/ErrorJournal.hpp"
#include "Tidewell/Bindings/AgentBindings.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"

namespace fs = std::filesystem;

namespace {

using namespace tw;

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Runs git with the given arguments and waits; false when it failed.
bool runGit(const std::vector<std::string>& arguments, bool quiet = true) {
  std::vector<std::string> full{"/usr/bin/git"};
  full.insert(full.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : full) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A repository with two commits, an upstream one commit behind and a few tracked files; copied
// into each app folder, the app's own files stay untracked.
void makeTemplateRepository(const fs::path& folder) {
  const std::string at = folder.string();
  runGit({"init", "-q", "-b", "main", "--template=", at});
  for (int i = 0; i < 24; ++i) write(folder / "lib" / ("screen_" + std::to_string(i) + ".dart"), "// screen\n");
  write(folder / "README.md", "# app\n");
  runGit({"-C", at, "add", "-A"});
  runGit({"-C", at, "-c", "user.name=Bench", "-c", "user.email=bench@example.com", "commit", "-q", "-m", "first"});
  runGit({"-C", at, "update-ref", "refs/remotes/origin/main", "HEAD"});
  write(folder / "README.md", "# app, second\n");
  runGit({"-C", at, "-c", "user.name=Bench", "-c", "user.email=bench@example.com", "commit", "-q", "-am", "second"});
  runGit({"-C", at, "config", "remote.origin.url", "/nowhere/origin.git"});
  runGit({"-C", at, "config", "remote.origin.fetch", "+refs/heads/*:refs/remotes/origin/*"});
  runGit({"-C", at, "config", "branch.main.remote", "origin"});
  runGit({"-C", at, "config", "branch.main.merge", "refs/heads/main"});
}

// A container booted over a fresh home whose one portfolio root holds `count` apps, each a git
// repository when `repositories` is set.
class BootedPortfolio {
 public:
  explicit BootedPortfolio(int count, bool repositories = false) {
    spdlog::set_level(spdlog::level::warn);
    std::string pattern = (fs::temp_directory_path() / "tw-list-bench-XXXXXX").string();
    home_ = ::mkdtemp(pattern.data());
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    const fs::path portfolio = home_ / "apps";
    const fs::path repository = home_ / "template";
    if (repositories) makeTemplateRepository(repository);
    for (int i = 0; i < count; ++i) {
      const std::string name = "app_" + std::to_string(100000 + i);
      const fs::path app = portfolio / name;
      write(app / "pubspec.yaml", "name: " + name + "\nversion: 1.0." + std::to_string(i) + "+1\n");
      write(app / "android/app/build.gradle",
            "android {\n  defaultConfig {\n    applicationId \"com.acme." + name + "\"\n  }\n}\n");
      write(app / "ios/Runner.xcodeproj/project.pbxproj",
            "buildSettings = {\n  PRODUCT_BUNDLE_IDENTIFIER = com.acme." + name + ";\n};\n");
      if (repositories) {
        fs::copy(repository, app, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        folders_.push_back(app.string());
      }
    }
    const fs::path root = home_ / "data" / "Tidewell";
    write(root / "config.json",
          "{\"portfolioRoots\": [{\"path\": \"" + portfolio.string() + "\", \"label\": \"Apps\"}]}");

    queue_ = std::make_shared<MainQueue>();
    queue_->startThread();
    defaults_ = std::make_unique<UserDefaults>(home_ / "config" / "Tidewell" / "defaults.json");
    AppServices::Environment environment;
    environment.main = queue_;
    environment.userDefaults = defaults_.get();
    environment.resourcesFolder = home_ / "resources";
    environment.executableDirectory = home_ / "bin";
    environment.syncSkills = false;
    services_ = AppServices::make(TWPaths(root), environment);
    services_->boot();
    registry_ = std::make_unique<ToolRegistry>(AgentBindings::registerAll(*services_));
  }

  ~BootedPortfolio() {
    registry_.reset();
    while (services_.use_count() > 1) std::this_thread::yield();
    services_.reset();
    queue_->stop();
    ErrorJournal::setShared(nullptr);
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  // Every page in turn; the number of apps listed.
  std::size_t listAll() {
    std::optional<std::string> cursor;
    std::size_t apps = 0;
    do {
      JSONValue page = list(cursor);
      apps += page["apps"]->arrayValue()->size();
      const JSONValue* next = page["nextCursor"];
      cursor = next ? std::optional<std::string>(*next->stringPointer()) : std::nullopt;
    } while (cursor);
    return apps;
  }

  // Nothing remembered of any git state: a cache miss for every app.
  void forgetGitStates() { services_->gitStatusCache = std::make_shared<GitStatusCache>(GitStatusCache::Deps{}); }

  const std::vector<std::string>& repositoryFolders() const { return folders_; }

  JSONValue list(const std::optional<std::string>& cursor) {
    JSONValue arguments = JSONValue::object({{"limit", 100}});
    if (cursor) arguments.set("cursor", *cursor);
    ToolCall call;
    call.descriptor = *CommandCatalog::descriptor("portfolio_list");
    call.args = ToolArguments{std::move(arguments)};
    call.progress = [](const std::string&) {};
    return (*registry_->handler("portfolio_list"))(call);
  }

 private:
  fs::path home_;
  std::shared_ptr<MainQueue> queue_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<AppServices> services_;
  std::unique_ptr<ToolRegistry> registry_;
  std::vector<std::string> folders_;
};

// One portfolio at a time: the 10,000-app one alone holds 30,000 files.
BootedPortfolio& portfolioOf(int count) {
  static std::unique_ptr<BootedPortfolio> current;
  static int currentCount = 0;
  if (currentCount != count) {
    current.reset();
    current = std::make_unique<BootedPortfolio>(count);
    currentCount = count;
  }
  return *current;
}

void BM_PortfolioListPage(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BootedPortfolio& portfolio = portfolioOf(count);
  const std::string middle = std::to_string(count / 2);
  portfolio.list(middle);  // the first call scans
  for (auto _ : state) {
    JSONValue page = portfolio.list(middle);
    if (page["apps"]->arrayValue()->size() != 100) state.SkipWithError("expected 100 apps");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_PortfolioListPage)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PortfolioListAllPages(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BootedPortfolio& portfolio = portfolioOf(count);
  portfolio.list(std::nullopt);
  for (auto _ : state) {
    std::optional<std::string> cursor;
    std::size_t apps = 0;
    do {
      JSONValue page = portfolio.list(cursor);
      apps += page["apps"]->arrayValue()->size();
      const JSONValue* next = page["nextCursor"];
      cursor = next ? std::optional<std::string>(*next->stringPointer()) : std::nullopt;
    } while (cursor);
    if (apps != static_cast<std::size_t>(count)) state.SkipWithError("pages missed apps");
  }
}
BENCHMARK(BM_PortfolioListAllPages)->Arg(200)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Every page of 10,000 folders that are not repositories, no git state remembered: under 0.5 s.
void BM_PortfolioListAllPagesGitColdNoRepositories(benchmark::State& state) {
  BootedPortfolio& portfolio = portfolioOf(10000);
  portfolio.list(std::nullopt);
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    portfolio.forgetGitStates();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (portfolio.listAll() != 10000) state.SkipWithError("pages missed apps");
    worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["worst_s"] = worst;
  state.counters["target_s"] = 0.5;
}
BENCHMARK(BM_PortfolioListAllPagesGitColdNoRepositories)->Iterations(3)->Unit(benchmark::kMillisecond);

// `git status --porcelain=v2` over every folder, `limit` at a time; seconds.
double plainGitStatusSeconds(const std::vector<std::string>& folders, int limit) {
  std::atomic<std::size_t> next{0};
  std::atomic<int> failures{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int i = 0; i < limit; ++i) {
    workers.emplace_back([&] {
      for (std::size_t index = next++; index < folders.size(); index = next++) {
        if (!runGit({"-C", folders[index], "status", "--porcelain=v2"})) ++failures;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  if (failures > 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 2,000 real repositories: every page with no git state remembered (`cold`, nothing read before),
// again once the cache has expired (`refresh`: the heads' commits are known), and plain
// `git status --porcelain=v2` over the same folders at the cache's concurrency. Target: the
// listing within 1.5x of plain status.
void BM_PortfolioListAllPagesGitRepositories(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BootedPortfolio portfolio(count, true);
  portfolio.list(std::nullopt);
  ::setenv("GIT_OPTIONAL_LOCKS", "0", 1);  // as the reader runs git: no index refresh written
  double plain = 0;
  double cold = 0;
  double refresh = 0;
  for (auto _ : state) {
    plain = plainGitStatusSeconds(portfolio.repositoryFolders(), GitStatusCache::maxConcurrentReads);
    if (plain < 0) state.SkipWithError("git status failed");

    portfolio.forgetGitStates();
    GitStatusReader::forgetLastCommits();
    auto start = std::chrono::steady_clock::now();
    if (portfolio.listAll() != static_cast<std::size_t>(count)) state.SkipWithError("pages missed apps");
    cold = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    portfolio.forgetGitStates();
    start = std::chrono::steady_clock::now();
    portfolio.listAll();
    refresh = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(cold);
  }
  state.counters["plainStatus_s"] = plain;
  state.counters["cold_s"] = cold;
  state.counters["refresh_s"] = refresh;
  state.counters["coldRatio"] = cold / plain;
  state.counters["refreshRatio"] = refresh / plain;
  state.counters["targetRatio"] = 1.5;
}
BENCHMARK(BM_PortfolioListAllPagesGitRepositories)
    ->Arg(2000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
