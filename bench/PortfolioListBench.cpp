// portfolio_list paging over generated portfolios of 200, 2,000 and 10,000 small Flutter apps:
// one 100-app page from the middle of the list, and every page in turn. Calls go straight to the
// registered handler of a booted container (the gateway's own cost is measured elsewhere).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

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

// A container booted over a fresh home whose one portfolio root holds `count` apps.
class BootedPortfolio {
 public:
  explicit BootedPortfolio(int count) {
    spdlog::set_level(spdlog::level::warn);
    std::string pattern = (fs::temp_directory_path() / "tw-list-bench-XXXXXX").string();
    home_ = ::mkdtemp(pattern.data());
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    const fs::path portfolio = home_ / "apps";
    for (int i = 0; i < count; ++i) {
      const std::string name = "app_" + std::to_string(100000 + i);
      const fs::path app = portfolio / name;
      write(app / "pubspec.yaml", "name: " + name + "\nversion: 1.0." + std::to_string(i) + "+1\n");
      write(app / "android/app/build.gradle",
            "android {\n  defaultConfig {\n    applicationId \"com.acme." + name + "\"\n  }\n}\n");
      write(app / "ios/Runner.xcodeproj/project.pbxproj",
            "buildSettings = {\n  PRODUCT_BUNDLE_IDENTIFIER = com.acme." + name + ";\n};\n");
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

}  // namespace
