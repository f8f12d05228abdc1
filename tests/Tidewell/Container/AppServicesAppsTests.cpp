#include <sys/stat.h>

#include <thread>

#include "ContainerFixture.hpp"

namespace tw::testing {
namespace {

class AppsTest : public ContainerTest {
 protected:
  void SetUp() override {
    ContainerTest::SetUp();
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    // A stand-in flutter: makes the project's pubspec and android folder, or waits first when
    // asked to, so that a second creation can be tried while one runs.
    const fs::path bin = home_ / "fake-bin";
    writeFile(bin / "flutter",
              "#!/bin/sh\n"
              "for last; do :; done\n"
              "if [ -f \"" + (home_ / "hold").string() + "\" ]; then\n"
              "  touch \"" + (home_ / "started").string() + "\"\n"
              "  while [ -f \"" + (home_ / "hold").string() + "\" ]; do sleep 0.05; done\n"
              "fi\n"
              "mkdir -p \"$last/android\" && printf 'name: %s\\n' \"$(basename \"$last\")\" > \"$last/pubspec.yaml\"\n");
    ::chmod((bin / "flutter").c_str(), 0755);
    ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", savedPath_.c_str(), 1);
    ContainerTest::TearDown();
  }

  AppServices& readyServices() {
    writePortfolioConfig(", \"flutter\": {\"org\": \"com.quorlin\"}");
    AppServices& services = make();
    services.setConfig(services.configStore->ensureLoaded());
    services.rescan(false);
    return services;
  }

  std::string savedPath_;
};

TEST_F(AppsTest, CreatingAnAppRunsFlutterCreateAndRescans) {
  AppServices& services = readyServices();
  auto created = services.createApp("new_app", std::nullopt);
  EXPECT_EQ(created.appId, "new_app");
  EXPECT_EQ(fs::path(created.path), fs::canonical(home_ / "apps") / "new_app");
  ASSERT_TRUE(services.scan());
  EXPECT_EQ(services.scan()->apps.size(), 2u);

  // The same name under the same root is refused only while it is being created.
  EXPECT_THROW(services.createApp("new_app", std::nullopt), PortfolioCreate::CreateError);  // now it exists
}

TEST_F(AppsTest, ASecondCreationOfTheSameNameWaitsItsTurn) {
  AppServices& services = readyServices();
  writeFile(home_ / "hold", "");
  std::thread first([&] { services.createApp("my_app", std::nullopt); });
  while (!fs::exists(home_ / "started")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  try {
    services.createApp(" My_App ", std::nullopt);
    ADD_FAILURE() << "the second creation ran";
  } catch (const PortfolioCreate::CreateError& error) {
    EXPECT_EQ(error.status(), 409);
    EXPECT_EQ(error.detail(), " My_App  is already being created — wait for that to finish");
  }
  fs::remove(home_ / "hold");
  first.join();
  // Once the first has ended the guard lets the name through; the creation itself then finds
  // the app that now exists.
  try {
    services.createApp(" My_App ", std::nullopt);
  } catch (const PortfolioCreate::CreateError& error) {
    EXPECT_EQ(error.detail().find("already being created"), std::string::npos) << error.detail();
  }
}

TEST_F(AppsTest, DeletionIsRefusedWhileWorkRunsForTheApp) {
  AppServices& services = readyServices();
  const std::string project = (home_ / "apps" / "weather_now").string();
  auto refusal = [&] {
    try {
      services.deleteApp("weather_now", project, "weather_now");
    } catch (const PortfolioDelete::DeleteError& error) {
      EXPECT_EQ(error.status(), 409);
      return error.detail();
    }
    return std::string("deleted");
  };

  auto job = services.jobs->create("pull", {{"appId", "weather_now"}});
  EXPECT_EQ(refusal(), "a pull job is running for this app — cancel it in Queue or wait for it to finish before deleting");
  services.jobs->append(job.id, JobEvent::done(0));
  services.jobs->create("sweep");  // no app id: no refusal

  writeFile(root_ / "locks" / "weather_now.ios.lock",
            R"({"jobId": "j", "pid": )" + std::to_string(::getpid()) + R"(, "lane": "beta", "platform": "ios"})");
  EXPECT_EQ(refusal(), "a ios deploy is in progress — cancel it or wait for it to finish before deleting this app");
  writeFile(root_ / "locks" / "weather_now.ios.lock", R"({"jobId": "j", "lane": "beta", "platform": "ios"})");

  writeFile(home_ / "data" / "tovrik" / "locks" / "weather_now.android.lock",
            R"({"pid": )" + std::to_string(::getpid()) + R"(, "lane": "internal"})");
  EXPECT_EQ(refusal(), "a legacy android deploy is in progress (internal) — wait for it to finish before deleting this app");
  fs::remove(home_ / "data" / "tovrik" / "locks" / "weather_now.android.lock");

  // Nothing runs any more: the checks of the deletion itself apply.
  try {
    services.deleteApp("weather_now", project, "wrong");
    ADD_FAILURE();
  } catch (const PortfolioDelete::DeleteError& error) {
    EXPECT_EQ(error.status(), 400);
  }
  EXPECT_TRUE(fs::exists(project));
}

TEST_F(AppsTest, ADeletedAppGoesToTheTrashAndLeavesTheScan) {
  AppServices& services = readyServices();
  const std::string project = (home_ / "apps" / "weather_now").string();
  services.rememberDetail("weather_now", {"deploy", "ios"});
  auto deleted = services.deleteApp("weather_now", project, "weather_now");
  EXPECT_FALSE(services.detailMemory("weather_now"));
  EXPECT_EQ(deleted.appId, "weather_now");
  EXPECT_FALSE(fs::exists(project));
  EXPECT_TRUE(services.scan()->apps.empty());
}

}  // namespace
}  // namespace tw::testing
