// A booted container over a fresh temporary home and portfolio, and the tool registry the
// bindings fill for it; calls go straight to the registered handlers.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/UserDefaults.hpp"
#include "TWCore/CurrentEnvironment.hpp"
#include "TWCore/ErrorJournal.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "Tidewell/Bindings/AgentBindings.hpp"
#include "Tidewell/Bindings/AgentSurfaceHost.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw::testing {

namespace fs = std::filesystem;

// Sets environment variables for the test's lifetime.
class ScopedEnvironment {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // HOME and the XDG data and configuration folders inside `home`.
  void useHome(const fs::path& home) {
    set("HOME", home.string());
    set("XDG_DATA_HOME", (home / "data").string());
    set("XDG_CONFIG_HOME", (home / "config").string());
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct FixtureApp {
  std::string folder;
  std::optional<std::string> applicationId;
  std::optional<std::string> bundleId;
  std::optional<std::string> pubspecName;
};

class BindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-bind-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    environment_.useHome(home_);
    root_ = home_ / "data" / "Tidewell";
    portfolio_ = home_ / "apps";
    fs::create_directories(portfolio_);
    queue_ = std::make_shared<MainQueue>();
    queue_->startThread();
    defaults_ = std::make_unique<UserDefaults>(home_ / "config" / "Tidewell" / "defaults.json");
  }

  void TearDown() override {
    if (services_)
      if (auto gateway = services_->agentGateway()) gateway->stop();
    registry_.reset();
    // The container's background threads take it briefly through weak references; the last one
    // must let go on this thread, or the container would stop its threads from one of them.
    while (services_ && services_.use_count() > 1) std::this_thread::yield();
    services_.reset();
    queue_->stop();
    ErrorJournal::setShared(nullptr);
    // A write still settling may land while the folder goes: a leftover in the temp folder is harmless.
    std::error_code leftover;
    fs::remove_all(home_, leftover);
  }

 public:
  static void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }

 protected:
  // A Flutter project in the portfolio: pubspec.yaml plus the platform folders its ids ask for.
  void addApp(const FixtureApp& app, const fs::path& under = {}) {
    const fs::path folder = (under.empty() ? portfolio_ : under) / app.folder;
    writeFile(folder / "pubspec.yaml", "name: " + app.pubspecName.value_or(app.folder) + "\nversion: 1.0.0+1\n");
    if (app.applicationId || !app.bundleId) {
      writeFile(folder / "android" / "app" / "build.gradle",
                app.applicationId
                    ? "android {\n  defaultConfig {\n    applicationId \"" + *app.applicationId + "\"\n  }\n}\n"
                    : "android {}\n");
    }
    if (app.bundleId) {
      writeFile(folder / "ios" / "Runner.xcodeproj" / "project.pbxproj",
                "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = " +
                    *app.bundleId + ";\n};\n");
    }
  }

  void writeConfig(const std::string& extra = "") {
    writeFile(root_ / "config.json",
              "{\"portfolioRoots\": [{\"path\": \"" + portfolio_.string() + "\", \"label\": \"Apps\"}]" + extra + "}");
  }

  // Builds the container, boots it and fills the registry.
  AppServices& boot(AgentBindings::Surface surface = {}) {
    AppServices::Environment environment;
    environment.main = queue_;
    environment.userDefaults = defaults_.get();
    environment.resourcesFolder = home_ / "resources";
    environment.executableDirectory = home_ / "bin";
    environment.syncSkills = false;
    environment.configFileWriter = configFileWriter_;
    services_ = AppServices::make(TWPaths(root_), environment);
    services_->boot();
    registry_.emplace(AgentBindings::registerAll(*services_, surface));
    return *services_;
  }

  // Builds and boots the container with the real agent surface: the gateway listens on its socket.
  // The registry is left to the test.
  AppServices& bootWithSurface() {
    AppServices::Environment environment;
    environment.main = queue_;
    environment.userDefaults = defaults_.get();
    environment.resourcesFolder = home_ / "resources";
    environment.executableDirectory = home_ / "bin";
    environment.syncSkills = false;
    environment.gatewayHost = makeAgentSurfaceHost();
    services_ = AppServices::make(TWPaths(root_), environment);
    services_->boot();
    return *services_;
  }

  // The real `tw` helper against the booted container's socket, with this process's environment.
  BoundedProcess::Result tw(std::vector<std::string> arguments) const {
    std::map<std::string, std::string> variables = currentEnvironment();
    variables["TW_SOCKET"] = services_->paths.agentSocket().string();
    arguments.insert(arguments.begin(), std::string(TW_BINARY_DIR) + "/tw/tw");
    return BoundedProcess::run(arguments, std::nullopt, variables, 120);
  }

  JSONValue call(const std::string& tool, JSONValue arguments = JSONValue::object()) {
    const ToolDescriptor* descriptor = CommandCatalog::descriptor(tool);
    if (!descriptor) throw std::logic_error("no catalogue tool " + tool);
    ToolCall toolCall;
    toolCall.descriptor = *descriptor;
    toolCall.args = ToolArguments{std::move(arguments)};
    toolCall.progress = [this](const std::string& text) { progress_.push_back(text); };
    const ToolRegistry::Handler* handler = registry_->handler(tool);
    if (!handler) throw std::logic_error("no handler for " + tool);
    return (*handler)(toolCall);
  }

  // The agent error a call fails with; a test failure when it answers.
  AgentError callError(const std::string& tool, JSONValue arguments = JSONValue::object()) {
    try {
      JSONValue answer = call(tool, std::move(arguments));
      ADD_FAILURE() << tool << " answered " << answer.encoded();
    } catch (const AgentError& error) {
      return error;
    }
    return AgentError(AgentError::Code::internalError, "no error");
  }

  static std::string text(const JSONValue* value) {
    return value && value->stringPointer() ? *value->stringPointer() : std::string("<none>");
  }

  fs::path home_;
  fs::path root_;
  fs::path portfolio_;
  ScopedEnvironment environment_;
  std::shared_ptr<MainQueue> queue_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<AppServices> services_;
  std::optional<ToolRegistry> registry_;
  std::vector<std::string> progress_;
  // How the container writes config.json; none: atomically, as the application does.
  ConfigStore::FileWriter configFileWriter_;
};

}  // namespace tw::testing
