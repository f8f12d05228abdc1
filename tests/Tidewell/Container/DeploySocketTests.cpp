// The deploy road through the real agent socket: deploy_start called through `tw mcp`, a fake
// `bundle` first on the lane's PATH, then deploy_get showing the finished run in the history.
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "../../tw/TwRunner.hpp"
#include "TWCore/JSONValue.hpp"
#include "agent-protocol/SocketPing.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestFiles.hpp"

namespace {

namespace fs = std::filesystem;

tw::JSONValue structuredAnswer(const std::string& output, std::size_t line) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < line; ++i) start = output.find('\n', start) + 1;
  const tw::JSONValue answer = tw::JSONValue::parse(output.substr(start, output.find('\n', start) - start));
  const tw::JSONValue* result = answer["result"];
  if (!result) return answer;
  const tw::JSONValue* content = (*result)["structuredContent"];
  return content ? *content : *result;
}

std::string mcpSession(const std::string& calls) {
  return R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"claude","version":"1"},"capabilities":{}}})" "\n"
         R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n" +
         calls;
}

TEST(DeploySocket, DeployStartRunsAFakeLaneEndToEndAndTheHistoryShowsIt) {
  tw::testsupport::TempFolder home("tw-deploy-socket");
  const fs::path root = home / "data/Tidewell";
  const fs::path project = home / "apps/tide_app";
  const fs::path bin = home / "fakebin";
  tw::testsupport::writeText(project / "pubspec.yaml", "name: tide_app\nversion: 1.0.0+1\n");
  tw::testsupport::writeText(project / "android/app/build.gradle",
                             "android {\n    defaultConfig {\n        applicationId 'com.example.tide'\n    }\n}\n");
  tw::testsupport::writeText(project / "android/fastlane/Fastfile",
                             "TOVRIK_FASTFILE_VERSION = 1\nlane :internal do\nend\n");
  tw::testsupport::writeText(home / "keys/play.json", R"({"type":"service_account","client_email":"a@b.c"})");
  tw::testsupport::writeScript(bin / "bundle",
                               "[ \"$1\" = exec ] || exit 0\necho \"fastlane $3 for $SUPPLY_PACKAGE_NAME\"\n"
                               "echo 'versionCode: 7'\necho 'track: internal'\nexit 0\n");
  tw::testsupport::writeScript(bin / "flutter", "exit 0\n");
  // A login shell that puts the fake tools first, whatever /etc/profile says.
  for (const char* profile : {".bash_profile", ".profile"})
    tw::testsupport::writeText(home.path() / profile, "export PATH=" + bin.string() + ":$PATH\n");
  tw::testsupport::writeText(root / "config.json",
                             R"({"portfolioRoots": [{"path": ")" + (home / "apps").string() +
                                 R"(", "label": "Apps"}], "serviceAccountJsonGlob": ")" + (home / "keys/play.json").string() +
                                 R"("})");

  std::map<std::string, std::string> environment{{"HOME", home.str()},
                                                 {"XDG_DATA_HOME", (home / "data").string()},
                                                 {"XDG_CONFIG_HOME", (home / "config").string()},
                                                 {"PATH", bin.string() + ":/usr/bin:/bin"},
                                                 {"TW_NO_AUTOLAUNCH", "1"}};
  std::vector<std::string> childEnvironment;
  for (const auto& [name, value] : environment) childEnvironment.push_back(name + "=" + value);
  const pid_t pid = tw::testsupport::spawnProgram(std::string(TW_BINARY_DIR) + "/Tidewell/tidewell", {"--skip-import"},
                                                  childEnvironment);
  const std::string socket = (root / "run" / "agent.sock").string();
  ASSERT_TRUE(tw::testsupport::eventually([&] { return tw::SocketPing::pingBlocking(socket, 1000); }));
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) environment[name] = value;

  const tw::testing::TwResult started = tw::testing::runTw(
      {"mcp"}, environment,
      mcpSession(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"deploy_start","arguments":{"appId":"tide_app","platform":"android","lane":"internal","skipPreflight":true,"confirm":true}}})" "\n"));
  EXPECT_EQ(started.status, 0) << started.err;
  const tw::JSONValue start = structuredAnswer(started.out, 1);
  ASSERT_TRUE(start["jobId"]) << started.out;
  const std::string jobId = *(*start["jobId"]).stringValue();
  EXPECT_EQ(*start["lane"], tw::JSONValue("internal"));

  const fs::path record = root / "jobs" / (jobId + ".json");
  ASSERT_TRUE(tw::testsupport::eventually([&] { return fs::exists(record); }));
  const tw::JSONValue saved = tw::JSONValue::parse(tw::testsupport::readText(record));
  EXPECT_EQ(*saved["status"], tw::JSONValue("succeeded")) << tw::testsupport::readText(root / "jobs" / (jobId + ".log"));
  EXPECT_EQ(*saved["aabVersionCode"], tw::JSONValue(7));
  EXPECT_EQ(*saved["pkg"], tw::JSONValue("com.example.tide"));
  EXPECT_NE(tw::testsupport::readText(root / "jobs" / (jobId + ".log")).find("fastlane internal for com.example.tide"),
            std::string::npos);
  ASSERT_TRUE(tw::testsupport::eventually([&] { return !fs::exists(root / "locks/tide_app.android.lock"); }));

  const tw::testing::TwResult read = tw::testing::runTw(
      {"mcp"}, environment,
      mcpSession(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"deploy_get","arguments":{"appId":"tide_app","platform":"android","include":["recent","lock","lanes"]}}})" "\n"));
  const tw::JSONValue snapshot = structuredAnswer(read.out, 1);
  ASSERT_TRUE(snapshot["recent"]) << read.out;
  ASSERT_EQ(snapshot["recent"]->arrayValue()->size(), 1u);
  EXPECT_EQ(*(*snapshot["recent"]->arrayValue()->front()["id"]).stringValue(), jobId);
  EXPECT_TRUE(snapshot["lock"]->isNull());
  EXPECT_EQ(*snapshot["lanes"], tw::JSONValue::array({tw::JSONValue("internal")}));

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(tw::testsupport::waitExit(pid), 0);
}

}  // namespace
