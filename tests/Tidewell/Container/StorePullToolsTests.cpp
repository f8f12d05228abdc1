// The store pull tools over the real container: a Flutter project with fastlane listings, fake
// `fastlane` and `bundle` scripts first on the fastlane PATH that write what supply init and
// deliver download_metadata would, and a loopback Google Play server for the listing images.
// Pulls run as jobs, write the fastlane folders behind a snapshot, and restore from it.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../Bindings/BindingsFixture.hpp"
#include "StoreServerFixture.hpp"
#include "TWCore/CurrentEnvironment.hpp"
#include "TWExecution/BoundedProcess.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/P8Keystore.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "Tidewell/Bindings/AgentSurfaceHost.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw::testing {
namespace {

using testsupport::LoopbackServer;

constexpr const char* kPulledPackage = "com.example.tides";
constexpr const char* kBundle = "com.example.tides.ios";
const std::string kPullEdits = std::string("/androidpublisher/v3/applications/") + kPulledPackage + "/edits";

// supply init writes the locale folders under --metadata_path; deliver download_metadata writes
// them under its own --metadata_path. Every call is recorded beside the script.
constexpr const char* kFakeFastlane = R"(#!/bin/sh
dir=$(dirname "$0")
printf '%s\n' "$*" >> "$dir/fastlane-calls.log"
action="$1 $2"
shift 2
while [ $# -gt 0 ]; do
  case "$1" in
    --metadata_path) meta="$2"; shift 2 ;;
    --use_live_version) shift ;;
    *) shift 2 ;;
  esac
done
case "$action" in
  "supply init")
    if [ -e "$dir/supply-fails" ]; then echo "[!] Google Api Error: forbidden" >&2; exit 1; fi
    mkdir -p "$meta/en-US/changelogs"
    printf 'Tide Tracker Pro' > "$meta/en-US/title.txt"
    printf 'Tides and moon.\n' > "$meta/en-US/short_description.txt"
    : > "$meta/en-US/full_description.txt"
    printf 'Older notes' > "$meta/en-US/changelogs/9.txt"
    printf 'Newest notes' > "$meta/en-US/changelogs/10.txt"
    echo "Successfully stored metadata" ;;
  "deliver download_metadata")
    mkdir -p "$meta/en-US"
    printf 'Tides Live' > "$meta/en-US/name.txt"
    printf 'Moon phases too' > "$meta/en-US/subtitle.txt"
    printf 'Store description\n' > "$meta/en-US/description.txt"
    echo "Successfully downloaded the metadata" ;;
  *) echo "unexpected $action" >&2; exit 2 ;;
esac
)";

constexpr const char* kFakeBundle = R"(#!/bin/sh
dir=$(dirname "$0")
case "$1" in
  check) echo "The Gemfile's dependencies are satisfied" ;;
  exec) shift; tool="$1"; shift; exec "$dir/$tool" "$@" ;;
  *) exit 3 ;;
esac
)";

// Google Play: a token exchange, one edit "E7" whose en-US listing has an icon and two phone
// screenshots, and the image files themselves.
LoopbackServer::Reply playReply(const LoopbackServer::Seen& seen, const std::string& root) {
  const std::string path = seen.path.substr(0, seen.path.find('?'));
  const std::string listing = kPullEdits + "/E7/listings/en-US/";
  if (seen.method == "POST" && path == "/token")
    return {200, std::string(R"({"access_token":")") + kPlayBearer + R"(","expires_in":3600,"token_type":"Bearer"})"};
  if (seen.method == "POST" && path == kPullEdits) return {200, R"({"id":"E7","expiryTimeSeconds":"1900000000"})"};
  if (seen.method == "DELETE") return {204};
  if (seen.method == "GET" && path == listing + "icon")
    return {200, R"({"images":[{"id":"ic1","url":")" + root + R"(/img/icon","sha256":"aa11"}]})"};
  if (seen.method == "GET" && path == listing + "phoneScreenshots")
    return {200, R"({"images":[{"id":"p1","url":")" + root + R"(/img/p1","sha256":"bb22"},)"
                 R"({"id":"p2","url":")" + root + R"(/img/p2","sha256":"cc33"}]})"};
  if (seen.method == "GET" && path.rfind(listing, 0) == 0) return {200, "{}"};
  if (seen.method == "GET" && path.rfind("/img/", 0) == 0) return {200, "PNG:" + path.substr(5), "image/png"};
  return {404, R"({"error":{"code":404,"message":"not found"}})"};
}

class StorePullToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    writeFile(home_ / "ca.pem", server_.certificatePEM());
    defaults_->set("endpoints", JSONValue::object({{"appStoreConnect", server_.root() + "/v1"},
                                                   {"playAPIBase", server_.root() + "/androidpublisher/v3"},
                                                   {"trustedCertificatesFile", (home_ / "ca.pem").string()}}));
    P8Keystore::writeKey("ABCDE12345", "issuer-0001", testKey().privatePEM, home_ / "keys");
    writeFile(home_ / "play-keys" / "play.json", serviceAccountJSON(server_.root() + "/token"));
    writeConfig(", \"serviceAccountJsonGlob\": \"" + (home_ / "play-keys").string() +
                "/*.json\", \"apple\": {\"ascApiKeyJsonGlob\": \"" + (home_ / "keys").string() + "/*.json\"}");

    bin_ = home_ / "fake-bin";
    writeScript(bin_ / "fastlane", kFakeFastlane);
    writeScript(bin_ / "bundle", kFakeBundle);

    addApp({"tides", kPulledPackage, kBundle, std::nullopt});
    app_ = fs::canonical(portfolio_ / "tides");
    // iOS goes through Bundler, Android straight to fastlane.
    writeFile(app_ / "ios" / "Gemfile", "source \"https://rubygems.org\"\ngem \"fastlane\"\n");
    writeFile(android("en-US/title.txt"), "Tide Tracker");
    writeFile(android("en-US/full_description.txt"), "Local full text.\n");
    writeFile(android("en-US/images/icon.jpg"), "old icon");
    for (const char* shot : {"1.png", "2.png", "3.png"})
      writeFile(android(std::string("en-US/images/phoneScreenshots/") + shot), std::string("old ") + shot);
    writeFile(ios("en-US/name.txt"), "Tides");
    writeFile(ios("en-US/description.txt"), "Local description\n");
  }

  static void writeScript(const fs::path& path, const std::string& text) {
    writeFile(path, text);
    ::chmod(path.c_str(), 0755);
  }

  // The container with the fake tools first on the login shell's PATH; with the socket when asked.
  void start(bool socket = false) {
    AppServices::Environment environment;
    environment.main = queue_;
    environment.userDefaults = defaults_.get();
    environment.resourcesFolder = home_ / "resources";
    environment.executableDirectory = home_ / "bin";
    environment.syncSkills = false;
    if (socket) environment.gatewayHost = makeAgentSurfaceHost();
    services_ = AppServices::make(TWPaths(root_), environment);
    ToolLocator::Settings settings;
    settings.captureLoginShell = [path = bin_.string() + ":/usr/bin:/bin"] {
      return std::optional<ToolLocator::LoginShellSnapshot>(ToolLocator::LoginShellSnapshot{path, {}, false});
    };
    settings.homebrewDirs = std::vector<std::string>{};
    services_->toolLocator = std::make_shared<ToolLocator>(settings);
    services_->boot();
    registry_.emplace(AgentBindings::registerAll(*services_));

    // The stores' locales and tracks as the last sync left them.
    PlayState play;
    play.pkg = kPulledPackage;
    play.listingLocales = {"en-US"};
    play.tracks = {TrackInfo{"beta", {}}};
    writeFile(services_->playClient->sidecarPath(kPulledPackage), play.toJSON().encoded());
    IosStoreState ios;
    ios.bundleId = kBundle;
    ios.metadataLocales = {"en-US"};
    writeFile(services_->ascClient->sidecarPath(kBundle), ios.encodedSidecar());
  }

  fs::path android(const std::string& rest) const { return app_ / "android/fastlane/metadata/android" / rest; }
  fs::path ios(const std::string& rest) const { return app_ / "ios/fastlane/metadata" / rest; }

  static JSONValue args(const std::string& platform, JSONValue::Object more = {}) {
    more.emplace("appId", "tides");
    more.emplace("platform", platform);
    return JSONValue(std::move(more));
  }

  // The job's events once it has ended.
  std::vector<JSONValue> waitForJob(const std::string& jobId) {
    std::vector<JSONValue> events;
    std::int64_t after = 0;
    for (;;) {
      const JSONValue window =
          call("job_wait", JSONValue::object({{"jobId", jobId}, {"afterSeq", after}, {"timeoutSec", 20}}));
      for (const JSONValue& event : *window["events"]->arrayValue()) events.push_back(event);
      after = *window["nextSeq"]->intValue();
      if (*window["done"] == JSONValue(true)) return events;
    }
  }

  static const JSONValue* eventOfPhase(const std::vector<JSONValue>& events, const std::string& phase) {
    for (const JSONValue& event : events)
      if (event["phase"] && *event["phase"] == JSONValue(phase)) return &event;
    return nullptr;
  }

  JSONValue manifest(const std::string& backups, const std::string& snapshotId) const {
    return JSONValue::parse(readFile(root_ / backups / snapshotId / "_manifest.json"));
  }

  fs::path bin_;
  fs::path app_;
  LoopbackServer server_{[this](const LoopbackServer::Seen& seen) { return playReply(seen, server_.root()); }};
};

TEST_F(StorePullToolsTest, PlayPullWritesTheListingBehindASnapshotThatRestores) {
  start();
  const JSONValue started = call("store_pull", args("android", {{"locale", "en-US"}}));
  EXPECT_EQ(*started["appId"], JSONValue("tides"));
  const std::string jobId = *started["jobId"]->stringValue();
  const std::vector<JSONValue> events = waitForJob(jobId);
  const JSONValue* done = eventOfPhase(events, "done");
  ASSERT_NE(done, nullptr) << JSONValue(JSONValue::Array(events.begin(), events.end())).encoded();
  const JSONValue& detail = *(*done)["detail"];

  // Text from supply init, images from the Play API; an empty store text keeps the local one.
  EXPECT_EQ(readFile(android("en-US/title.txt")), "Tide Tracker Pro");
  EXPECT_EQ(readFile(android("en-US/short_description.txt")), "Tides and moon.\n");
  EXPECT_EQ(readFile(android("en-US/full_description.txt")), "Local full text.\n");
  EXPECT_EQ(readFile(android("en-US/changelogs/default.txt")), "Newest notes");
  EXPECT_EQ(readFile(android("en-US/images/icon.png")), "PNG:icon");
  EXPECT_EQ(readFile(android("en-US/images/phoneScreenshots/1.png")), "PNG:p1");
  EXPECT_EQ(readFile(android("en-US/images/phoneScreenshots/2.png")), "PNG:p2");
  EXPECT_FALSE(fs::exists(android("en-US/images/phoneScreenshots/3.png")));
  EXPECT_FALSE(fs::exists(android("en-US/images/icon.jpg")));
  EXPECT_EQ(*detail["written"], JSONValue("6"));
  EXPECT_EQ(*detail["skipped"], JSONValue("5"));  // video, full, three image slots
  // The run's work folder is gone; supply read the track the cache names.
  EXPECT_TRUE(fs::is_empty(root_ / "play-pull-temp"));
  EXPECT_NE(readFile(bin_ / "fastlane-calls.log").find("supply init --package_name com.example.tides"),
            std::string::npos);
  EXPECT_NE(readFile(bin_ / "fastlane-calls.log").find("--track beta"), std::string::npos);

  const std::string snapshotId = *detail["snapshotId"]->stringValue();
  const JSONValue saved = manifest("play-pull-backups", snapshotId);
  const std::string base = "android/fastlane/metadata/android/en-US/";
  EXPECT_EQ(*saved["project_root"], JSONValue(app_.string()));
  EXPECT_EQ(*saved["snapshot_id"], JSONValue(snapshotId));
  EXPECT_EQ(*saved["overwrites"],
            JSONValue::array({base + "title.txt", base + "images/phoneScreenshots/1.png",
                              base + "images/phoneScreenshots/2.png", base + "images/phoneScreenshots/3.png",
                              base + "images/icon.jpg"}));
  EXPECT_EQ(*saved["created"], JSONValue::array({base + "short_description.txt", base + "changelogs/default.txt",
                                                 base + "images/icon.png"}));

  // The pull's log is readable by its id; store_pull_info sees no queue left.
  const std::string logId = *detail["logId"]->stringValue();
  const JSONValue log = call("store_pull_info", args("android", {{"view", "log"}, {"logId", logId}}));
  EXPECT_NE(log["text"]->stringValue()->find("Successfully stored metadata"), std::string::npos);
  EXPECT_EQ(call("store_pull_info", args("android", {{"view", "queue"}})),
            JSONValue::object({{"inFlight", nullptr}, {"queued", JSONValue::array()}}));
  const JSONValue result = call("store_pull_info", args("android", {{"view", "result"}, {"jobId", jobId}}));
  EXPECT_EQ(*result["done"], JSONValue(true));

  const AgentError unconfirmed = callError("store_pull_restore", args("android", {{"snapshotId", snapshotId},
                                                                                  {"confirm", "true"}}));
  EXPECT_EQ(unconfirmed.code, AgentError::Code::confirmRequired);
  const JSONValue restored =
      call("store_pull_restore", args("android", {{"snapshotId", snapshotId}, {"confirm", true}}));
  EXPECT_EQ(restored["restored"]->arrayValue()->size(), 5u) << restored.encoded();
  EXPECT_EQ(restored["deleted"]->arrayValue()->size(), 3u) << restored.encoded();
  EXPECT_EQ(readFile(android("en-US/title.txt")), "Tide Tracker");
  EXPECT_EQ(readFile(android("en-US/images/icon.jpg")), "old icon");
  EXPECT_EQ(readFile(android("en-US/images/phoneScreenshots/3.png")), "old 3.png");
  EXPECT_FALSE(fs::exists(android("en-US/short_description.txt")));
  EXPECT_FALSE(fs::exists(android("en-US/images/icon.png")));
}

TEST_F(StorePullToolsTest, FailedSupplyEndsTheJobWithItsLogAndLeavesTheProject) {
  writeFile(bin_ / "supply-fails", "");
  start();
  const JSONValue started = call("store_pull", args("android", {{"preset", "fields_only"}, {"locale", "en-US"}}));
  const std::vector<JSONValue> events = waitForJob(*started["jobId"]->stringValue());
  ASSERT_FALSE(events.empty());
  const JSONValue& last = events.back();
  EXPECT_EQ(*last["type"], JSONValue("error"));
  const std::string message = *last["message"]->stringValue();
  EXPECT_EQ(message.rfind("upstream_failed: ", 0), 0u) << message;
  EXPECT_NE(message.find("fastlane supply init exited 1"), std::string::npos) << message;
  EXPECT_NE(message.find("(log "), std::string::npos) << message;
  EXPECT_EQ(readFile(android("en-US/title.txt")), "Tide Tracker");
  EXPECT_FALSE(fs::exists(root_ / "play-pull-backups"));
}

TEST_F(StorePullToolsTest, ADeployOfTheSamePlatformRefusesPullAndRestore) {
  start();
  services_->locks->acquire("tides", "android", "0123456789ab", "deploy", ::getpid());
  const AgentError pull = callError("store_pull", args("android"));
  EXPECT_EQ(pull.code, AgentError::Code::conflict);
  EXPECT_EQ(pull.detail.at("reason"), JSONValue("lock_held"));
  EXPECT_EQ(pull.detail.at("jobId"), JSONValue("0123456789ab"));
  EXPECT_EQ(pull.message, "a android deploy of tides is running — pull after it finishes");
  // An alias of the app reaches the same lock.
  EXPECT_EQ(callError("store_pull", JSONValue::object({{"appId", kPulledPackage}, {"platform", "android"}})).code,
            AgentError::Code::conflict);
  const AgentError restore = callError("store_pull_restore", args("android", {{"snapshotId", "2026-01-05T07-08-09Z-1a2b3c4d"},
                                                                             {"confirm", true}}));
  EXPECT_EQ(restore.code, AgentError::Code::conflict);
  EXPECT_EQ(readFile(android("en-US/title.txt")), "Tide Tracker");

  // The other platform is free.
  const AgentError missing = callError("store_pull_restore", args("ios", {{"snapshotId", "2026-01-05T07-08-09Z-1a2b3c4d"},
                                                                         {"confirm", true}}));
  EXPECT_EQ(missing.code, AgentError::Code::notFound);
  EXPECT_EQ(missing.detail.at("what"), JSONValue("snapshot"));
  EXPECT_TRUE(server_.seen().empty());
}

TEST_F(StorePullToolsTest, PullInfoAnswersOptionsLogsAndItsRefusals) {
  start();
  const JSONValue options = call("store_pull_info", args("android", {{"view", "options"}, {"refresh", "true"}}));
  EXPECT_EQ(*options["locales"], JSONValue::array({"en-US"}));
  EXPECT_EQ(*options["fields"], JSONValue::array({"title", "short", "full", "video", "changelog"}));
  EXPECT_EQ(*options["rateLimitRemainingS"], JSONValue(0));
  EXPECT_EQ(*call("store_pull_info", args("ios", {{"view", "options"}}))["sourceOptions"],
            JSONValue::array({"editable", "live"}));

  // The last 200000 characters, counted as characters, not bytes.
  const std::string head(50000, '.');
  std::string tail;
  for (int i = 0; i < 100000; ++i) tail += "é";
  writeFile(root_ / "play-pull-logs" / "2026-12-15T19-47-46Z-1a2b3c4d.log", head + "x" + tail + std::string(99999, ' '));
  const JSONValue log =
      call("store_pull_info", args("android", {{"view", "log"}, {"logId", " 2026-12-15T19-47-46Z-1a2b3c4d "}}));
  EXPECT_EQ(*log["logId"], JSONValue("2026-12-15T19-47-46Z-1a2b3c4d"));
  EXPECT_EQ(*log["text"]->stringValue(), "x" + tail + std::string(99999, ' '));

  struct Case {
    JSONValue args;
    AgentError::Code code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {args("android", {{"view", "log"}, {"logId", "../x"}}), AgentError::Code::badInput, "invalid log id"},
      {args("android", {{"view", "log"}, {"logId", "a.b"}}), AgentError::Code::badInput, "invalid log id"},
      {args("ios", {{"view", "log"}, {"logId", "2026-01-01T00-00-00Z-00000000"}}), AgentError::Code::notFound,
       "log not found: "},
      {args("android", {{"view", "log"}}), AgentError::Code::badInput, "logId is required"},
      {args("android", {{"view", "QUEUE"}}), AgentError::Code::badInput, "options | queue | log | result"},
      {args("android", {{"view", "result"}, {"jobId", "0123456789ab"}}), AgentError::Code::notFound,
       "job not found: 0123456789ab"},
      {JSONValue::object({{"appId", "nope"}, {"platform", "ios"}, {"view", "log"}}), AgentError::Code::notFound, ""},
  };
  for (const auto& c : cases) {
    const AgentError error = callError("store_pull_info", c.args);
    EXPECT_EQ(error.code, c.code) << c.args.encoded();
    if (!c.message.empty()) {
      EXPECT_EQ(error.message, c.message) << c.args.encoded();
    }
  }
  EXPECT_TRUE(server_.seen().empty());
}

class StorePullSocketTest : public StorePullToolsTest {
 protected:
  // `tw call TOOL --json ARGS` against the running gateway.
  JSONValue tw(const std::string& tool, const JSONValue& arguments) {
    std::vector<std::string> argv{TW_BINARY_DIR + "/tw/tw", "call", tool, "--json", arguments.encoded()};
    std::map<std::string, std::string> environment = currentEnvironment();
    environment["TW_SOCKET"] = services_->paths.agentSocket().string();
    const BoundedProcess::Result ran = BoundedProcess::run(argv, std::nullopt, environment, 120);
    EXPECT_EQ(ran.exitCode, 0) << ran.stderrData << ran.stdoutData;
    return JSONValue::parse(ran.stdoutData);
  }
};

TEST_F(StorePullSocketTest, AppStoreConnectPullThroughTheHelperWritesTheListingAndRestores) {
  start(true);
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");
  const JSONValue started = tw("store_pull", args("ios", {{"preset", "fields_only"}}));
  ASSERT_TRUE(started["jobId"]) << started.encoded();
  const std::string jobId = *started["jobId"]->stringValue();

  JSONValue window;
  do {
    window = tw("job_wait", JSONValue::object({{"jobId", jobId}, {"timeoutSec", 20}}));
  } while (*window["done"] != JSONValue(true));
  const std::vector<JSONValue> events(window["events"]->arrayValue()->begin(), window["events"]->arrayValue()->end());
  const JSONValue* done = eventOfPhase(events, "done");
  ASSERT_NE(done, nullptr) << window.encoded();
  const JSONValue& detail = *(*done)["detail"];
  EXPECT_EQ(*detail["effectiveSource"], JSONValue("editable"));
  EXPECT_EQ(*detail["fallbackApplied"], JSONValue("false"));

  EXPECT_EQ(readFile(ios("en-US/name.txt")), "Tides Live");
  EXPECT_EQ(readFile(ios("en-US/subtitle.txt")), "Moon phases too");
  EXPECT_EQ(readFile(ios("en-US/description.txt")), "Store description\n");
  // Through Bundler, with the key and the app named.
  const std::string calls = readFile(bin_ / "fastlane-calls.log");
  EXPECT_NE(calls.find("deliver download_metadata"), std::string::npos) << calls;
  EXPECT_NE(calls.find("--app_identifier com.example.tides.ios"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("--use_live_version"), std::string::npos) << calls;

  const std::string snapshotId = *detail["snapshotId"]->stringValue();
  const JSONValue saved = manifest("asc-pull-backups", snapshotId);
  EXPECT_EQ(*saved["project_root"], JSONValue(app_.string()));
  EXPECT_NE(saved["overwrites"]->encoded().find("ios/fastlane/metadata/en-US/name.txt"), std::string::npos);
  EXPECT_NE(saved["created"]->encoded().find("ios/fastlane/metadata/en-US/subtitle.txt"), std::string::npos);

  // metadata_get now sees where the local listing differs from the store's.
  writeFile(ios("en-US/name.txt"), "Tides Local");
  const JSONValue metadata = tw("metadata_get", args("ios", {{"locale", "en-US"}}));
  EXPECT_NE(metadata.encoded().find("en-US|name|Tides Live"), std::string::npos) << metadata.encoded();

  const JSONValue restored = tw("store_pull_restore", args("ios", {{"snapshotId", snapshotId}, {"confirm", true}}));
  EXPECT_FALSE(restored["restored"]->arrayValue()->empty()) << restored.encoded();
  EXPECT_EQ(readFile(ios("en-US/name.txt")), "Tides");
  EXPECT_EQ(readFile(ios("en-US/description.txt")), "Local description\n");
  EXPECT_FALSE(fs::exists(ios("en-US/subtitle.txt")));
}

}  // namespace
}  // namespace tw::testing
