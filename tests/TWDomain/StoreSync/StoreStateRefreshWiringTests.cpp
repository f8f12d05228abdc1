#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "../DomainTestSupport.hpp"
#include "TWCore/EventBus.hpp"
#include "TWDomain/StoreSync/AscDrift.hpp"
#include "TWDomain/StoreSync/StoreStateRefreshWiring.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"

namespace tw {
namespace {

// No request may leave: both clients run without credentials.
struct NoNetwork : HTTPTransport {
  std::atomic<int> requests{0};
  HTTPResponse send(const HTTPRequest&, std::stop_token) override {
    ++requests;
    throw std::runtime_error("no network in tests");
  }
};

struct Wired {
  test::TempDir dir;
  std::shared_ptr<NoNetwork> network = std::make_shared<NoNetwork>();
  std::shared_ptr<ASCClient> asc = std::make_shared<ASCClient>(network, nullptr, dir / "asc-cache",
                                                                [] { return std::optional<std::string>(); });
  std::shared_ptr<PlayClient> play = std::make_shared<PlayClient>(
      network, [](const std::string&, const std::vector<std::string>&, std::stop_token) -> std::string {
        throw std::runtime_error("no token in tests");
      },
      nullptr, dir / "play-cache", [] { return std::optional<std::string>(); });
  std::vector<std::string> toasts;
  int rescans = 0;
};

TEST(StoreStateRefreshWiringTests, RefreshOverRealClientsWithoutKeysReportsTheMissingCredentials) {
  Wired wired;
  auto deps = StoreStateRefreshWiring::deps(
      wired.asc, wired.play, [&] { ++wired.rescans; },
      [&](const std::string& title, const std::string&) { wired.toasts.push_back(title); }, wired.dir / "jobs",
      [] { return *ISODate::parse("2026-03-01T09:00:00Z"); }, std::make_shared<EventBus>());
  StoreStateRefreshFlow flow(deps);
  AppSummary app;
  app.id = "myapp";
  app.name = "My App";
  app.androidApplicationId = "com.example.app";
  app.iosBundleId = "com.example.ios";

  auto ios = flow.refresh(app, wired.dir.path(), Platform::ios, false, true);
  EXPECT_EQ(ios.error, StoreStateRefreshFlow::missingAscKeyText());
  EXPECT_FALSE(ios.driftDetected);
  auto android = flow.refresh(app, wired.dir.path(), Platform::android, false, true);
  EXPECT_EQ(android.error, StoreStateRefreshFlow::missingServiceAccountText());
  EXPECT_EQ(wired.rescans, 2);
  EXPECT_TRUE(wired.toasts.empty());
  EXPECT_EQ(wired.network->requests, 0);
}

TEST(StoreStateRefreshWiringTests, DriftCheckStoresTheSeenHashInTheClientsCache) {
  Wired wired;
  auto check = StoreStateRefreshWiring::driftCheck(
      wired.asc, [&](const std::string& title, const std::string&) { wired.toasts.push_back(title); },
      wired.dir / "jobs");
  IosStoreState state;
  state.bundleId = "com.example.ios";
  TestFlightBuild build;
  build.buildId = "b1";
  build.uploadedDate = *ISODate::parse("2026-03-01T09:00:00Z");
  state.testflightBuilds.push_back(build);

  EXPECT_TRUE(check("myapp", "My App", state));
  EXPECT_EQ(wired.toasts, std::vector<std::string>{"Changes made outside Tidewell — My App"});
  auto cached = wired.asc->cachedState("com.example.ios");
  ASSERT_TRUE(cached.has_value());
  EXPECT_EQ(cached->twSeenStateHash, AscDrift::stateHash(state));
  EXPECT_TRUE(std::filesystem::exists(wired.asc->sidecarPath("com.example.ios")));

  state.twSeenStateHash = cached->twSeenStateHash;
  EXPECT_FALSE(check("myapp", "My App", state));
  EXPECT_EQ(wired.toasts.size(), 1u);
}

}  // namespace
}  // namespace tw
