// A container over a fresh temporary home, data root and main queue, with a recording gateway
// host and toasts.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/UserDefaults.hpp"
#include "TWCore/AtomicFile.hpp"
#include "TWCore/ErrorJournal.hpp"
#include "TWDomain/Gateway/ToolActivityLog.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw::testing {

namespace fs = std::filesystem;

class RecordingToasts final : public ToastPresenter {
 public:
  void show(ToastTone tone, const std::string& title, const std::optional<std::string>& detail) override {
    std::lock_guard lock(mutex);
    shown.emplace_back(tone, title, detail.value_or(""));
  }
  std::optional<std::uint64_t> post(ToastTone tone, const std::string& title,
                                    const std::optional<std::string>& detail) override {
    show(tone, title, detail);
    std::lock_guard lock(mutex);
    return shown.size();
  }
  void dismiss(std::uint64_t id) override {
    std::lock_guard lock(mutex);
    dismissed.push_back(id);
  }
  std::vector<std::tuple<ToastTone, std::string, std::string>> all() {
    std::lock_guard lock(mutex);
    return shown;
  }
  std::size_t count(const std::string& title) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(
        std::count_if(shown.begin(), shown.end(), [&](const auto& toast) { return std::get<1>(toast) == title; }));
  }
  std::mutex mutex;
  std::vector<std::tuple<ToastTone, std::string, std::string>> shown;
  std::vector<std::uint64_t> dismissed;
};

class FakeGateway final : public AgentGatewayHandle {
 public:
  void stop() override { ++stops; }
  AgentGatewayStats stats() override {
    AgentGatewayStats stats;
    stats.socketPath = "/run/fake-agent.sock";
    stats.listening = stops == 0;
    stats.toolCalls = toolCalls;
    return stats;
  }
  void sendToolsListChanged() override { ++listChanged; }
  std::atomic<int> stops{0};
  std::atomic<int> listChanged{0};
  std::atomic<std::int64_t> toolCalls{0};
};

class FakeGatewayHost final : public AgentGatewayHost {
 public:
  void attachEventLog(const std::shared_ptr<EventBus>&, JobManager&) override { ++attaches; }
  void loadActivityLog(const fs::path& file) override {
    ++loads;
    activityFile = file;
  }
  std::shared_ptr<AgentGatewayHandle> start(AppServices&, const AgentGatewayConfig& given, AgentGatewayDeps givenDeps) override {
    ++starts;
    config = given;
    deps = std::move(givenDeps);
    if (failStart) throw std::runtime_error("bind failed: address in use");
    gateway = std::make_shared<FakeGateway>();
    return gateway;
  }
  void activityAppQuit(Instant) override { ++appQuits; }
  std::shared_ptr<ToolActivityLog> activityLog() override { return activity; }

  std::atomic<int> attaches{0}, loads{0}, starts{0}, appQuits{0};
  bool failStart = false;
  fs::path activityFile;
  AgentGatewayConfig config;
  AgentGatewayDeps deps;
  std::shared_ptr<FakeGateway> gateway;
  std::shared_ptr<ToolActivityLog> activity =
      ToolActivityLog::create(ToolActivityLog::Config(), [](std::string_view) { return true; });
};

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-container-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      savedEnvironment_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    root_ = home_ / "data" / "Tidewell";
    queue_ = std::make_shared<MainQueue>();
    queue_->startThread();
    defaults_ = std::make_unique<UserDefaults>(home_ / "config" / "Tidewell" / "defaults.json");
    toasts_ = std::make_shared<RecordingToasts>();
    host_ = std::make_shared<FakeGatewayHost>();
    termination_ = std::make_shared<TerminationCenter>();
  }

  void TearDown() override {
    // The queue's thread ends first, so that no task of it holds the container at the end.
    queue_->stopAndJoin();
    services_.reset();
    ErrorJournal::setShared(nullptr);
    AtomicFile::keepPrivateUnder(std::nullopt);
    // A write still settling may land while the folder goes: a leftover in the temp folder is harmless.
    std::error_code leftover;
    fs::remove_all(home_, leftover);
    for (const auto& [name, value] : savedEnvironment_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1); else ::unsetenv(name.c_str());
    }
  }

  AppServices& make() {
    AppServices::Environment environment;
    environment.main = queue_;
    environment.termination = termination_;
    environment.userDefaults = defaults_.get();
    environment.resourcesFolder = home_ / "resources";
    environment.gatewayHost = host_;
    environment.toasts = toasts_;
    environment.executableDirectory = home_ / "bin";
    environment.syncSkills = false;
    if (customize_) customize_(environment);
    services_ = AppServices::make(TWPaths(root_), environment);
    return *services_;
  }

  void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

  // A portfolio folder with one Flutter app and a config.json pointing at it.
  fs::path writePortfolioConfig(const std::string& extra = "") {
    const fs::path portfolio = home_ / "apps";
    writeFile(portfolio / "weather_now" / "pubspec.yaml", "name: weather_now\nversion: 1.2.3+4\n");
    fs::create_directories(portfolio / "weather_now" / "android");
    writeFile(root_ / "config.json", "{\"portfolioRoots\": [{\"path\": \"" + portfolio.string() +
                                         "\", \"label\": \"Apps\"}]" + extra + "}");
    return portfolio;
  }

  fs::path home_;
  fs::path root_;
  std::shared_ptr<MainQueue> queue_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<RecordingToasts> toasts_;
  std::shared_ptr<FakeGatewayHost> host_;
  std::shared_ptr<TerminationCenter> termination_;
  std::shared_ptr<AppServices> services_;
  std::function<void(AppServices::Environment&)> customize_;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
};

}  // namespace tw::testing
