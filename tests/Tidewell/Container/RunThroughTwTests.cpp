// The device, run and git tools end to end: the real `tidewell` executable headless, the real
// `tw` helper over the agent socket, and a fake `flutter` in the home folder's Flutter SDK place.
#include <signal.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../../tw/TwRunner.hpp"
#include "ThroughTwFixture.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/FakeFlutter.hpp"
#include "tests/support/TestGitRepo.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

class RunThroughTwTest : public ThroughTwFixture {
 protected:
  RunThroughTwTest() : ThroughTwFixture("tw-run", {{"SHELL", "/bin/sh"}}) {}

  JSONValue call(const std::string& tool, const std::string& arguments) {
    const TwResult result = runTw({"call", tool, "--json", arguments}, environment());
    EXPECT_EQ(result.status, 0) << tool << ": " << result.err << result.out;
    try {
      return JSONValue::parse(result.out);
    } catch (const std::exception&) {
      ADD_FAILURE() << tool << " answered " << result.out << result.err;
      return JSONValue();
    }
  }
};

std::string textAt(const JSONValue& value, std::initializer_list<const char*> keys) {
  const JSONValue* current = &value;
  for (const char* key : keys) {
    current = current ? (*current)[key] : nullptr;
  }
  return current && current->stringValue() ? *current->stringValue() : "<none>";
}

TEST_F(RunThroughTwTest, ListsDevicesRunsReloadsAndStopsAFakeFlutter) {
  const fs::path sdk = home_ / "flutter" / "bin";
  testsupport::writeFakeFlutter(sdk);
  testsupport::writeText(sdk / "devices.json", R"([{"id":"linux","name":"Linux","targetPlatform":"linux-x64","emulator":false}])");
  const fs::path project = home_ / "apps" / "notes";
  testsupport::writeText(project / "pubspec.yaml", "name: notes\nversion: 1.0.0+1\n");
  testsupport::writeText(project / "android" / "app" / "build.gradle",
                         "android {\n  defaultConfig {\n    applicationId \"com.example.notes\"\n  }\n}\n");
  testsupport::initRepository(project);
  testsupport::commitFile(project, "README.md", "notes\n", "first");
  testsupport::writeText(root_ / "config.json",
                         JSONValue::object({{"portfolioRoots", JSONValue::array({JSONValue::object(
                                                                   {{"path", (home_ / "apps").string()}, {"label", "Apps"}})})}})
                             .encoded());

  const pid_t pid = startTidewell();
  // A failed assertion must not leave the application running.
  struct StopsApplication {
    pid_t pid;
    bool stopped = false;
    ~StopsApplication() {
      if (stopped) return;
      ::kill(pid, SIGTERM);
      testsupport::waitExit(pid);
    }
  } application{pid};
  ASSERT_TRUE(agentSocketAnswers());

  const JSONValue devices = call("run_devices", R"({"appId":"notes"})");
  ASSERT_NE(devices["devices"], nullptr) << devices.encoded();
  ASSERT_EQ(devices["devices"]->arrayValue()->size(), 1u) << devices.encoded();
  EXPECT_EQ(textAt((*devices["devices"]->arrayValue())[0], {"category"}), "linux");

  const JSONValue started = call("run_start", R"({"appId":"notes","deviceId":"linux","mode":"debug"})");
  const std::string jobId = textAt(started, {"jobId"});
  EXPECT_EQ(textAt(started, {"mode"}), "debug");
  const JSONValue reloaded = call("run_control", R"({"appId":"notes","action":"hot_reload"})");
  EXPECT_EQ(textAt(reloaded, {"running", "jobId"}), jobId) << reloaded.encoded();

  const JSONValue app = call("app_get", R"({"appId":"notes","include":["run","git"]})");
  EXPECT_EQ(textAt(app, {"run", "active", "jobID"}), jobId) << app.encoded();
  EXPECT_EQ(textAt(app, {"run", "lastRun", "deviceId"}), "linux");
  EXPECT_EQ(textAt(app, {"git", "state"}), "ok") << app.encoded();
  EXPECT_EQ(textAt(app, {"git", "branch"}), "main");
  EXPECT_EQ(textAt(app, {"git", "lastCommit", "subject"}), "first");

  const JSONValue stopped = call("run_control", R"({"appId":"notes","action":"stop"})");
  ASSERT_NE(stopped["running"], nullptr);
  EXPECT_TRUE(stopped["running"]->isNull()) << stopped.encoded();
  const TwResult again = runTw({"call", "run_control", "--json", R"({"appId":"notes","action":"stop"})"}, environment());
  EXPECT_NE(again.status, 0);
  EXPECT_NE((again.out + again.err).find("live run not found: notes"), std::string::npos) << again.out << again.err;

  application.stopped = true;
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(testsupport::waitExit(pid), 0);
}

}  // namespace
}  // namespace tw::testing
