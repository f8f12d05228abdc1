#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ASCTestSupport.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using asctest::ClientRig;
using asctest::FakeTransport;
using asctest::Scratch;

const asctest::KeyPair& testKey() {
  static const asctest::KeyPair key = asctest::generateP256();
  return key;
}

// A small App Store Connect: routes by the request's path and query; `overrides` answer first.
struct FakeASC {
  std::string bundleId = "com.example.app";
  std::map<std::string, std::vector<FakeTransport::Answer>> overrides;  // by URL fragment, used in order
  std::mutex mutex;
  std::function<void(const HTTPRequest&)> onRequest;

  FakeTransport::Answer answer(const HTTPRequest& request) {
    if (onRequest) onRequest(request);
    {
      std::lock_guard lock(mutex);
      for (auto& [fragment, answers] : overrides) {
        if (request.url.find(fragment) != std::string::npos && !answers.empty()) {
          auto next = answers.front();
          answers.erase(answers.begin());
          return next;
        }
      }
    }
    const std::string& url = request.url;
    auto ok = [](std::string body) { return FakeTransport::Answer(HTTPResponse{200, std::move(body), {}}); };
    if (url.find("/v1/apps?") != std::string::npos) {
      return ok(R"({"data":[{"type":"apps","id":"A1","attributes":{"bundleId":")" + bundleId + R"("}}],"links":{"self":"x"}})");
    }
    if (url.find("/v1/builds?") != std::string::npos) {
      return ok(R"({"data":[{"type":"builds","id":"b1","attributes":{"version":"7","processingState":"VALID"},
                 "relationships":{"preReleaseVersion":{"data":{"type":"preReleaseVersions","id":"p1"}}}}],
                 "included":[{"type":"preReleaseVersions","id":"p1","attributes":{"version":"2.0.0"}}]})");
    }
    if (url.find("/v1/apps/A1/appStoreVersions") != std::string::npos) {
      return ok(R"({"data":[{"type":"appStoreVersions","id":"V1","attributes":{"versionString":"1.0","appStoreState":"READY_FOR_SALE","createdDate":"2025-01-01T00:00:00Z"}},
                           {"type":"appStoreVersions","id":"V2","attributes":{"versionString":"2.0","appStoreState":"PREPARE_FOR_SUBMISSION","createdDate":"2026-01-01T00:00:00Z"}}]})");
    }
    if (url.find("/v1/appStoreVersions/V2/appStoreVersionLocalizations") != std::string::npos) {
      if (url.find("include=appScreenshotSets") != std::string::npos) {
        return ok(R"({"data":[],"included":[{"type":"appScreenshotSets","id":"s1","attributes":{"screenshotDisplayType":"APP_IPHONE_69"}}]})");
      }
      return ok(R"({"data":[{"id":"l1","attributes":{"locale":"en-US"}},{"id":"l2","attributes":{"locale":"de-DE"}}]})");
    }
    if (url.find("/v1/apps/A1/buildUploads") != std::string::npos) {
      return ok(R"({"data":[{"type":"buildUploads","id":"u1","attributes":{"platform":"IOS","state":{"state":"COMPLETE"}}}]})");
    }
    return FakeTransport::Answer(HTTPResponse{404, R"({"errors":[{"status":"404","title":"Not found"}]})", {}});
  }
  void override(const std::string& fragment, FakeTransport::Answer answer) {
    std::lock_guard lock(mutex);
    overrides[fragment].push_back(std::move(answer));
  }
};

struct SyncRig {
  Scratch scratch;
  ClientRig rig{scratch.root() / "caches" / "asc-cache"};
  FakeASC asc;

  SyncRig() {
    rig.keyPath = P8Keystore::writeKey("ABCDE12345", "issuer-0001", testKey().privatePEM, scratch.root() / "keys").path;
    rig.transport->setResponder([this](const HTTPRequest& request) { return asc.answer(request); });
  }
  ASCClient& client() { return *rig.client; }
  std::string sidecarText(const std::string& name = "com.example.app.json") {
    return asctest::readText(scratch.root() / "caches" / "asc-cache" / name);
  }
};

TEST(ASCSyncTests, WithoutKeyNothingIsSent) {
  SyncRig s;
  s.rig.keyPath.reset();
  auto state = s.client().sync("com.example.app", true);
  EXPECT_FALSE(state.ascApiKeyAvailable);
  EXPECT_EQ(state.error, "no ASC API key configured");
  EXPECT_EQ(state.bundleId, "com.example.app");
  EXPECT_EQ(s.rig.transport->requestCount(), 0u);

  IosStoreState cached = IosStoreState::placeholder("com.example.app", true);
  cached.error = "ASC HTTP 500";
  s.client().updateCachedState("com.example.app", cached);
  s.rig.keyPath = (s.scratch.root() / "keys" / "missing.json").string();  // configured but absent
  state = s.client().sync("com.example.app", false);
  EXPECT_EQ(state.error, "ASC HTTP 500");
  EXPECT_FALSE(state.ascApiKeyAvailable);
  EXPECT_FALSE(s.client().isKeyConfigured());
  EXPECT_FALSE(fs::exists(s.client().sidecarPath("com.example.app")));
}

TEST(ASCSyncTests, SuccessfulSyncStoresStateInMemoryAndSidecar) {
  SyncRig s;
  const auto state = s.client().sync("com.example.app", false);
  EXPECT_EQ(state.error, std::nullopt);
  EXPECT_EQ(state.appId, "A1");
  EXPECT_EQ(state.bundleId, "com.example.app");
  EXPECT_EQ(state.fetchedAt, s.rig.wallNow);
  ASSERT_EQ(state.testflightBuilds.size(), 1u);
  EXPECT_EQ(state.testflightBuilds[0].marketingVersion, "2.0.0");
  ASSERT_EQ(state.appStoreVersions.size(), 2u);
  EXPECT_EQ(state.appStoreVersions[0].versionId, "V2");
  EXPECT_EQ(state.metadataLocales, (std::vector<std::string>{"de-DE", "en-US"}));
  EXPECT_EQ(state.screenshotDeviceClasses, (std::vector<std::string>{"iphone-6-9"}));
  ASSERT_TRUE(state.buildUploads);
  EXPECT_EQ(state.buildUploads->size(), 1u);
  EXPECT_TRUE(state.ascApiKeyAvailable);
  EXPECT_FALSE(state.rateLimited);

  EXPECT_EQ(s.rig.transport->requestCount(), 6u);
  EXPECT_EQ(s.rig.counted(), 6);
  for (const auto& request : s.rig.transport->requests()) {
    const auto authorization = asctest::headerValue(request, "Authorization");
    ASSERT_TRUE(authorization);
    EXPECT_TRUE(asctest::verifyES256(authorization->substr(7), testKey().publicPEM));
  }
  EXPECT_EQ(IosStoreState::decodeSidecar(s.sidecarText()), state);
  EXPECT_EQ(s.client().cachedState("com.example.app"), state);
  EXPECT_EQ(s.client().cachedMetadataLocales("com.example.app"), state.metadataLocales);
  EXPECT_EQ(s.client().cachedScreenshotDeviceClasses("com.example.app"), state.screenshotDeviceClasses);
}

TEST(ASCSyncTests, SixtySecondRuleHoldsBackUnforcedSyncs) {
  SyncRig s;
  const auto first = s.client().sync("com.example.app", false);
  const std::size_t sent = s.rig.transport->requestCount();
  const Instant finished = s.rig.wallNow;
  EXPECT_EQ(s.client().nextSyncAt("com.example.app"), finished + std::chrono::seconds(60));

  s.rig.advance(10);
  const auto second = s.client().sync("com.example.app", false);
  EXPECT_TRUE(second.rateLimited);
  EXPECT_EQ(second.nextSyncAt, finished + std::chrono::seconds(60));
  EXPECT_EQ(second.appId, first.appId);
  EXPECT_EQ(second.fetchedAt, first.fetchedAt);
  EXPECT_EQ(s.rig.transport->requestCount(), sent);

  const auto forced = s.client().sync("com.example.app", true);
  EXPECT_FALSE(forced.rateLimited);
  EXPECT_EQ(s.rig.transport->requestCount(), 2 * sent);

  s.rig.advance(60);
  EXPECT_EQ(s.client().nextSyncAt("com.example.app"), std::nullopt);
  EXPECT_FALSE(s.client().sync("com.example.app", false).rateLimited);
  EXPECT_EQ(s.rig.transport->requestCount(), 3 * sent);
}

TEST(ASCSyncTests, FailedFetchKeepsThePreviousStateAndNoWindow) {
  SyncRig s;
  const auto first = s.client().sync("com.example.app", false);
  s.rig.advance(120);
  for (int i = 0; i < 3; ++i) s.asc.override("/appStoreVersions?", HTTPResponse{503, "busy", {}});
  const auto failed = s.client().sync("com.example.app", false);
  EXPECT_EQ(failed.error, "ASC HTTP 503");
  EXPECT_TRUE(failed.ascApiKeyAvailable);
  EXPECT_EQ(failed.fetchedAt, first.fetchedAt);
  EXPECT_EQ(failed.appId, "A1");
  EXPECT_EQ(s.client().nextSyncAt("com.example.app"), std::nullopt) << "a failure starts no window";
  EXPECT_EQ(IosStoreState::decodeSidecar(s.sidecarText()).fetchedAt, first.fetchedAt) << "nothing stored";
  const auto again = s.client().sync("com.example.app", false);
  EXPECT_EQ(again.error, std::nullopt);
  EXPECT_FALSE(again.rateLimited);
}

TEST(ASCSyncTests, UnknownAppAndAppWithoutVersions) {
  SyncRig s;
  s.asc.bundleId = "com.somebody.else";
  const auto unknown = s.client().sync("com.example.app", false);
  EXPECT_EQ(unknown.appId, std::nullopt);
  EXPECT_TRUE(unknown.testflightBuilds.empty() && unknown.appStoreVersions.empty() && unknown.metadataLocales.empty() &&
              unknown.screenshotDeviceClasses.empty());
  EXPECT_EQ(unknown.buildUploads, std::nullopt);
  EXPECT_EQ(unknown.error, std::nullopt);
  EXPECT_EQ(s.rig.transport->requestCount(), 1u);
  EXPECT_TRUE(s.client().nextSyncAt("com.example.app").has_value());

  SyncRig v;
  v.asc.override("/appStoreVersions?", HTTPResponse{200, R"({"data":[]})", {}});
  const auto noVersions = v.client().sync("com.example.app", false);
  EXPECT_EQ(noVersions.testflightBuilds.size(), 1u);
  EXPECT_TRUE(noVersions.appStoreVersions.empty() && noVersions.metadataLocales.empty() &&
              noVersions.screenshotDeviceClasses.empty());
  EXPECT_TRUE(noVersions.buildUploads.has_value());
}

TEST(ASCSyncTests, PartialFailuresLeaveTheirPartEmpty) {
  SyncRig s;
  for (int i = 0; i < 3; ++i) s.asc.override("fields%5BappStoreVersionLocalizations%5D=locale", HTTPTransportError(HTTPTransportError::Code::timedOut, "timed out"));
  s.asc.override("include=appScreenshotSets", HTTPResponse{403, "{}", {}});
  s.asc.override("/buildUploads", HTTPResponse{409, R"({"errors":[{"title":"Conflict","detail":"nope"}]})", {}});
  const auto state = s.client().sync("com.example.app", false);
  EXPECT_EQ(state.error, std::nullopt);
  EXPECT_TRUE(state.metadataLocales.empty());
  EXPECT_TRUE(state.screenshotDeviceClasses.empty());
  EXPECT_EQ(state.buildUploads, std::nullopt);
  EXPECT_EQ(state.buildUploadsError, "ASC HTTP 409: Conflict: nope");
  EXPECT_EQ(s.rig.sleeps, (std::vector<double>{2, 4}));
  EXPECT_TRUE(fs::exists(s.client().sidecarPath("com.example.app")));
}

TEST(ASCSyncTests, KeyAndTokenFailuresAreReportedInTheState) {
  SyncRig s;
  asctest::writeText(*s.rig.keyPath, R"({"key_id":"ABCDE12345"})");
  auto state = s.client().sync("com.example.app", false);
  EXPECT_FALSE(state.ascApiKeyAvailable);
  EXPECT_EQ(state.error, "ASC key unreadable: " + *s.rig.keyPath + " is missing required fields: issuer_id, key");

  asctest::writeText(*s.rig.keyPath, R"({"key_id":"K","issuer_id":"I","key":"-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----"})");
  state = s.client().sync("com.example.app", false);
  EXPECT_TRUE(state.ascApiKeyAvailable);
  ASSERT_TRUE(state.error);
  EXPECT_EQ(state.error->rfind("JWT mint failed: P8 PEM parse failed: ", 0), 0u) << *state.error;
  EXPECT_EQ(s.rig.transport->requestCount(), 0u);
  EXPECT_EQ(s.client().nextSyncAt("com.example.app"), std::nullopt);
}

TEST(ASCSyncTests, SidecarNameAndCacheAgeing) {
  SyncRig s;
  s.asc.bundleId = "com/odd";
  const auto synced = s.client().sync("com/odd", false);
  EXPECT_EQ(s.client().sidecarPath("com/odd"), s.scratch.root() / "caches" / "asc-cache" / "com_odd.json");
  ASSERT_TRUE(fs::exists(s.client().sidecarPath("com/odd")));

  s.client().clearCache();
  auto fromDisk = s.client().cachedState("com/odd");
  ASSERT_TRUE(fromDisk);
  EXPECT_TRUE(fromDisk->cachedFromDisk);
  EXPECT_EQ(fromDisk->appId, synced.appId);
  EXPECT_EQ(s.client().nextSyncAt("com/odd"), std::nullopt);

  // The memory record ages out after an hour of uptime, even when the wall clock went back.
  IosStoreState marked = *fromDisk;
  marked.twSeenStateHash = "memory";
  s.client().updateCachedState("com/odd", marked);
  s.rig.wallNow -= std::chrono::hours(5);
  EXPECT_EQ(s.client().cachedState("com/odd")->twSeenStateHash, "memory");
  s.rig.monoNow += 3600;
  EXPECT_EQ(s.client().cachedState("com/odd")->twSeenStateHash, std::nullopt) << "replaced by the sidecar";

  s.rig.monoNow += 3600;
  fs::remove(s.client().sidecarPath("com/odd"));
  EXPECT_EQ(s.client().cachedState("com/odd"), std::nullopt);
  EXPECT_TRUE(s.client().cachedMetadataLocales("com/odd").empty());
}

TEST(ASCSyncTests, FieldsOfOtherWritersSurviveTheSync) {
  SyncRig s;
  IosStoreState before = IosStoreState::placeholder("com.example.app", true);
  before.screenshotOrder = std::map<std::string, bool>{{"en-US/iphone-6-9", true}};
  before.twSeenStateHash = "old";
  s.client().updateCachedState("com.example.app", before);
  // While the build uploads are listed, the outside-change check records a new hash.
  s.asc.onRequest = [&](const HTTPRequest& request) {
    if (request.url.find("/buildUploads") == std::string::npos) return;
    IosStoreState changed = *s.client().cachedState("com.example.app");
    changed.twSeenStateHash = "new";
    s.client().updateCachedState("com.example.app", changed);
  };
  const auto state = s.client().sync("com.example.app", false);
  EXPECT_EQ(state.twSeenStateHash, "new");
  EXPECT_EQ(state.screenshotOrder, before.screenshotOrder);
}

TEST(ASCSyncTests, SyncsOfOneAppRunInTurnWhileOtherAppsProceed) {
  SyncRig s;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> appLookups{0};
  s.asc.onRequest = [&](const HTTPRequest& request) {
    if (request.url.find("filter%5BbundleId%5D=com.example.app&") != std::string::npos && appLookups++ == 0) gate.wait();
  };
  auto first = std::async(std::launch::async, [&] { return s.client().sync("com.example.app", true); });
  while (appLookups.load() == 0) std::this_thread::yield();

  // Another app syncs while the first is held up.
  auto other = std::async(std::launch::async, [&] { return s.client().sync("com.other.app", false); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(other.get().error, std::nullopt);

  auto second = std::async(std::launch::async, [&] { return s.client().sync("com.example.app", false); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // give it the chance to overtake
  EXPECT_EQ(appLookups.load(), 1) << "the second sync of the app did not wait for the first";
  release.set_value();
  const auto firstState = first.get();
  const auto secondState = second.get();
  EXPECT_EQ(firstState.appId, "A1");
  EXPECT_TRUE(secondState.rateLimited);
  EXPECT_EQ(secondState.fetchedAt, firstState.fetchedAt);
}

}  // namespace
}  // namespace tw
