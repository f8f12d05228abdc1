// A signing tool answering for real: the headless application on its agent socket, reached by the
// `tw` helper's MCP relay, writing the fastlane scaffold into a project of its portfolio.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "../../tw/TwRunner.hpp"
#include "TWCore/JSONValue.hpp"
#include "agent-protocol/SocketPing.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/TestPaths.hpp"

namespace {

namespace fs = std::filesystem;

TEST(SigningSocket, ScaffoldToolWritesTheFastlaneFilesThroughTheRealSocket) {
  tw::testsupport::TempFolder home("tw-signing-socket");
  const fs::path root = home / "data/Tidewell";
  const fs::path project = home / "apps/tide_app";
  tw::testsupport::writeText(project / "pubspec.yaml", "name: tide_app\nversion: 1.0.0+1\n");
  tw::testsupport::writeText(project / "android/app/build.gradle",
                             "android {\n    defaultConfig {\n        applicationId 'com.example.tide'\n    }\n}\n");
  tw::testsupport::writeText(root / "config.json",
                             R"({"portfolioRoots": [{"path": ")" + (home / "apps").string() + R"(", "label": "Apps"}]})");

  std::map<std::string, std::string> environment{{"HOME", home.str()},
                                                 {"XDG_DATA_HOME", (home / "data").string()},
                                                 {"XDG_CONFIG_HOME", (home / "config").string()},
                                                 {"PATH", "/usr/bin:/bin"},
                                                 {"TW_NO_AUTOLAUNCH", "1"}};
  std::vector<std::string> childEnvironment;
  for (const auto& [name, value] : environment) childEnvironment.push_back(name + "=" + value);
  const pid_t pid = tw::testsupport::spawnProgram(std::string(TW_BINARY_DIR) + "/Tidewell/tidewell", {"--skip-import"},
                                                  childEnvironment);
  const std::string socket = (root / "run" / "agent.sock").string();
  ASSERT_TRUE(tw::testsupport::eventually([&] { return tw::SocketPing::pingBlocking(socket, 1000); }));
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) environment[name] = value;

  const std::string input =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"claude","version":"1"},"capabilities":{}}})" "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"signing_scaffold_fastlane","arguments":{"appId":"tide_app","platform":"android"}}})" "\n";
  const tw::testing::TwResult result = tw::testing::runTw({"mcp"}, environment, input);
  EXPECT_EQ(result.status, 0) << result.err;
  const std::size_t second = result.out.find('\n') + 1;
  ASSERT_GT(second, 0u) << result.out;
  const tw::JSONValue answer = tw::JSONValue::parse(result.out.substr(second, result.out.find('\n', second) - second));
  const tw::JSONValue* content = (*answer["result"])["structuredContent"];
  ASSERT_TRUE(content) << result.out;
  EXPECT_EQ(*(*content)["packageName"], tw::JSONValue("com.example.tide"));
  EXPECT_EQ((*content)["files"]->arrayValue()->size(), 3u);
  EXPECT_TRUE(fs::exists(project / "android/fastlane/Fastfile"));
  EXPECT_TRUE(fs::exists(project / "android/Gemfile"));

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(tw::testsupport::waitExit(pid), 0);
}

}  // namespace
