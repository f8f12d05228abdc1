// Shared prologue of the tests that drive the real `tidewell` executable headless through the real
// `tw` helper: a temporary home, the data root inside it, and the environment both processes see.
#pragma once

#include <stdlib.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "agent-protocol/SocketPing.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw::testing {

class ThroughTwFixture : public ::testing::Test {
 protected:
  // `extraVariables` joins (or overrides) the base environment, e.g. SHELL for tools run in a login shell.
  explicit ThroughTwFixture(std::string homePrefix, std::map<std::string, std::string> extraVariables = {})
      : homePrefix_(std::move(homePrefix)), extraVariables_(std::move(extraVariables)) {}

  void SetUp() override {
    std::string pattern = "/tmp/" + homePrefix_ + "-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    root_ = home_ / "data" / "Tidewell";
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  std::map<std::string, std::string> environment() const {
    std::map<std::string, std::string> variables{{"HOME", home_.string()},
                                                 {"XDG_DATA_HOME", (home_ / "data").string()},
                                                 {"XDG_CONFIG_HOME", (home_ / "config").string()},
                                                 {"PATH", "/usr/bin:/bin"},
                                                 {"TW_NO_AUTOLAUNCH", "1"}};
    for (const auto& [name, value] : extraVariables_) variables[name] = value;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name)) variables[name] = value;
    return variables;
  }

  // Starts the application headless with environment(); the caller stops it.
  pid_t startTidewell() const {
    std::vector<std::string> childEnvironment;
    for (const auto& [name, value] : environment()) childEnvironment.push_back(name + "=" + value);
    return testsupport::spawnProgram(std::string(TW_BINARY_DIR) + "/Tidewell/tidewell", {}, childEnvironment);
  }

  bool agentSocketAnswers() const {
    const std::string socket = (root_ / "run" / "agent.sock").string();
    return testsupport::eventually([&] { return SocketPing::pingBlocking(socket, 1000); });
  }

  std::filesystem::path home_;
  std::filesystem::path root_;

 private:
  std::string homePrefix_;
  std::map<std::string, std::string> extraVariables_;
};

}  // namespace tw::testing
