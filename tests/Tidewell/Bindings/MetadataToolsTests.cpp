// The listing tools called straight through their handlers, over a small Flutter project in a
// fresh portfolio: real files, real lanes, real locks; the stores faked, or reached through the
// real Play client over loopback HTTPS.
#include "Tidewell/Bindings/MetadataTools.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <sstream>

#include "TWCore/APICounter.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWCore/TWLog.hpp"
#include "TWDomain/Metadata/MetadataEditFlow.hpp"
#include "TWDomain/Metadata/MetadataPushService.hpp"
#include "TWDomain/Metadata/MetadataStore.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "TWDomain/ProjectLanes.hpp"
#include "TWExecution/LockManager.hpp"
#include "TWIntegrations/GooglePlay/PlayClient.hpp"
#include "TWIntegrations/GooglePlay/PlayErrors.hpp"
#include "BindingsFixture.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/LoopbackServer.hpp"

namespace tw::testing {
namespace {

constexpr const char* kPackage = "com.quorlin.tides";
constexpr const char* kBundle = "com.quorlin.tides.ios";
constexpr const char* kPassword = "hunter2-secret";

using testsupport::LogCapture;

class MetadataToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-meta-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    environment_.useHome(home_);
    root_ = home_ / "data" / "Tidewell";
    const fs::path portfolio = home_ / "apps";
    app_ = portfolio / "tides";
    write(root_ / "config.json", "{\"portfolioRoots\": [{\"path\": \"" + portfolio.string() +
                                     "\", \"label\": \"Apps\"}], \"apple\": {\"defaultSupportUrl\": "
                                     "\"https://quorlin.example/support\"}}");

    write(app_ / "pubspec.yaml", "name: tides\nversion: 1.0.0+1\n");
    write(app_ / "android/app/build.gradle",
          std::string("android {\n  defaultConfig {\n    applicationId \"") + kPackage + "\"\n  }\n}\n");
    write(app_ / "ios/Runner.xcodeproj/project.pbxproj",
          std::string("buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = ") +
              kBundle + ";\n};\n");
    write(android("en-US/title.txt"), "Tide Tracker");
    write(android("en-US/short_description.txt"), "Tides and moon phases for every beach.\n");
    write(android("en-US/full_description.txt"), "Tide Tracker shows tides. FREE forever.\n");
    write(android("en-US/changelogs/42.txt"), "Faster charts.\n");
    write(ios("en-US/name.txt"), "Tide Tracker");
    write(ios("en-US/description.txt"), "Tide Tracker shows TIDES offline.\n");
    write(ios("en-US/keywords.txt"), "tides,moon,surf");
    write(ios("copyright.txt"), "2025 Quorlin Ltd");
    write(ios("review_information/demo_user.txt"), "reviewer");
    write(ios("review_information/demo_password.txt"), kPassword);

    configStore_ = std::make_shared<ConfigStore>(TWPaths(root_));
    scanner_ = std::make_shared<PortfolioScanner>(nullptr, [] { return ProjectReader::ScanContext{}; });
    resolver_ = {scanner_, configStore_};
    fs::create_directories(home_ / "locks");
    locks_ = std::make_shared<LockManager>(home_ / "locks");

    service_ = std::make_shared<MetadataPushService>();
    service_->deps.playCredentialsConfigured = [] { return true; };
    service_->deps.androidApplicationId = [](const fs::path&) { return std::optional<std::string>(kPackage); };
    service_->deps.pushPlayListing = [this](const std::string& package, const std::string& language,
                                            const std::map<std::string, std::string>& fields) {
      std::lock_guard lock(mutex_);
      pushes_.push_back(package + " " + language + " " + std::to_string(fields.size()));
      return std::string("commit-7");
    };
    service_->deps.ascKeyConfigured = [] { return true; };
    service_->deps.iosBundleId = [](const fs::path&) { return std::optional<std::string>(kBundle); };
    service_->deps.pushAscListing = [this](const std::string& bundle, const std::string& locale,
                                           const std::vector<std::pair<std::string, std::string>>& fields) {
      std::lock_guard lock(mutex_);
      pushes_.push_back(bundle + " " + locale + " " + std::to_string(fields.size()));
      AscListingReceipt receipt;
      for (const auto& field : fields) receipt.fields.push_back(field.first);
      std::sort(receipt.fields.begin(), receipt.fields.end());
      return receipt;
    };
  }

  void TearDown() override { fs::remove_all(home_); }

  static void write(const fs::path& path, const std::string& text) { BindingsTest::writeFile(path, text); }
  static std::string read(const fs::path& path) { return BindingsTest::readFile(path); }
  fs::path android(const std::string& rest) const { return app_ / "android/fastlane/metadata/android" / rest; }
  fs::path ios(const std::string& rest) const { return app_ / "ios/fastlane/metadata" / rest; }

  AgentBindings::Handler getHandler(AgentBindings::MetadataReadSources sources = {}) {
    return AgentBindings::metadataGetHandler(resolver_, configStore_, TWPaths(root_), std::move(sources));
  }
  AgentBindings::Handler setHandler() {
    return AgentBindings::metadataSetHandler(resolver_, configStore_, lanes_, locks_);
  }
  // Every file under the project, relative to it.
  std::vector<std::string> projectFiles() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(app_))
      files.push_back(entry.path().lexically_relative(app_).string());
    std::sort(files.begin(), files.end());
    return files;
  }
  AgentBindings::Handler pushHandler() {
    AgentBindings::MetadataPushFollowUps followUps;
    followUps.ascResync = [this](const std::string& bundleId) {
      std::lock_guard lock(mutex_);
      resynced_.push_back(bundleId);
    };
    followUps.rescan = [this] { ++rescans_; };
    return AgentBindings::metadataPushHandler(resolver_, lanes_, service_, flight_, locks_, followUps);
  }

  static JSONValue call(const AgentBindings::Handler& handler, const std::string& tool, JSONValue arguments,
                        std::stop_token stop = {}) {
    ToolCall toolCall;
    if (const ToolDescriptor* descriptor = CommandCatalog::descriptor(tool)) toolCall.descriptor = *descriptor;
    toolCall.args = ToolArguments{std::move(arguments)};
    toolCall.cancellation = stop;
    return handler(toolCall);
  }
  static AgentError callError(const AgentBindings::Handler& handler, const std::string& tool, JSONValue arguments,
                              std::stop_token stop = {}) {
    try {
      JSONValue answer = call(handler, tool, std::move(arguments), stop);
      ADD_FAILURE() << tool << " answered " << answer.encoded();
    } catch (const AgentError& error) {
      return error;
    }
    return AgentError(AgentError::Code::internalError, "no error");
  }

  static std::string str(const JSONValue* value) {
    return value && value->stringPointer() ? *value->stringPointer() : std::string("<none>");
  }
  static std::vector<std::string> keys(const JSONValue& object) {
    std::vector<std::string> out;
    if (const auto* members = object.objectValue())
      for (const auto& [key, value] : *members) out.push_back(key);
    return out;
  }

  fs::path home_;
  fs::path root_;
  fs::path app_;
  ScopedEnvironment environment_;
  std::shared_ptr<ConfigStore> configStore_;
  std::shared_ptr<PortfolioScanner> scanner_;
  AgentBindings::detail::AppResolver resolver_;
  std::shared_ptr<ProjectLanes> lanes_ = std::make_shared<ProjectLanes>();
  std::shared_ptr<LockManager> locks_;
  std::shared_ptr<MetadataPushService> service_;
  std::shared_ptr<MetadataPushFlow::Flight> flight_ = std::make_shared<MetadataPushFlow::Flight>();
  std::mutex mutex_;
  std::vector<std::string> pushes_;
  std::vector<std::string> resynced_;
  std::atomic<int> rescans_{0};
};

// ---- metadata_get ----

TEST_F(MetadataToolsTest, GetReturnsEachLocalesFieldsWithContentHashes) {
  write(android("fr-FR/title.txt"), std::string("Mar\xe9") + "es");  // not UTF-8: the locale is listed without fields
  const JSONValue answer = call(getHandler(), "metadata_get", JSONValue::object({{"appId", " tides "}, {"platform", "android"}}));
  EXPECT_EQ(str(answer["appId"]), "tides");
  EXPECT_EQ(*answer["locales"], JSONValue::array({"en-US", "fr-FR"}));
  EXPECT_EQ(keys(*answer["fields"]), std::vector<std::string>{"en-US"});
  const JSONValue& listing = *(*answer["fields"])["en-US"];
  EXPECT_EQ(keys(listing), (std::vector<std::string>{"changelogs", "full_description", "locale", "short_description",
                                                     "title", "video"}));
  const JSONValue& title = *listing["title"];
  EXPECT_EQ(str(title["content"]), "Tide Tracker");
  EXPECT_EQ(str(title["hash"]), MetadataStore::contentHash("Tide Tracker"));
  EXPECT_EQ(*title["limit"], JSONValue(30));
  EXPECT_EQ(str((*(*listing["changelogs"])["42"])["content"]), "Faster charts.\n");
  EXPECT_EQ(*answer["limits"], JSONValue::object({{"fields", JSONValue::object({{"title", 30},
                                                                                {"short", 80},
                                                                                {"full", 4000},
                                                                                {"video", 200},
                                                                                {"changelog", 500}})}}));
  EXPECT_EQ(*answer["genStatus"], JSONValue::object());
  EXPECT_EQ(answer["divergences"], nullptr);  // iOS only
}

TEST_F(MetadataToolsTest, GetSelectsSectionsAndLocales) {
  struct Case {
    const char* name;
    JSONValue arguments;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"divergences on android",
       JSONValue::object({{"platform", "android"}, {"include", JSONValue::array({"divergences"})}}),
       {"appId", "platform"}},
      {"limits only", JSONValue::object({{"platform", "ios"}, {"include", JSONValue::array({"limits", "bogus"})}}),
       {"appId", "limits", "platform"}},
      {"numeric locale ignored",
       JSONValue::object({{"platform", "ios"}, {"locale", 5}, {"include", JSONValue::array({"fields"})}}),
       {"appId", "fields", "locales", "platform"}},
  };
  for (const auto& c : cases) {
    JSONValue arguments = c.arguments;
    arguments.set("appId", "tides");
    EXPECT_EQ(keys(call(getHandler(), "metadata_get", arguments)), c.keys) << c.name;
  }

  const JSONValue trimmed = call(getHandler(), "metadata_get",
                                 JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"locale", " en-US\n"}}));
  EXPECT_EQ(*trimmed["locales"], JSONValue::array({"en-US"}));

  for (const char* missing : {"fr-FR", "  "}) {
    const AgentError error =
        callError(getHandler(), "metadata_get",
                  JSONValue::object({{"appId", "tides"},
                                     {"platform", "android"},
                                     {"locale", missing},
                                     {"include", JSONValue::array({"limits"})}}));
    EXPECT_EQ(error.code, AgentError::Code::notFound) << missing;
    EXPECT_EQ(error.message, "locale not found: " + std::string(missing == std::string("  ") ? "" : missing));
  }
  const AgentError platform =
      callError(getHandler(), "metadata_get", JSONValue::object({{"appId", "tides"}, {"platform", "iOS"}}));
  EXPECT_EQ(platform.message, "android | ios");
}

TEST_F(MetadataToolsTest, GetIosMasksTheDemoPasswordAndDegradesWithoutRecords) {
  LogCapture logs;
  const JSONValue answer =
      call(getHandler(), "metadata_get", JSONValue::object({{"appId", "tides"}, {"platform", "ios"}}));
  EXPECT_EQ(*(*answer["iosReviewInformation"])["demo_password"],
            JSONValue::object({{"set", true}, {"hash", MetadataStore::contentHash(kPassword)}}));
  EXPECT_EQ(str((*(*answer["iosReviewInformation"])["demo_user"])["content"]), "reviewer");
  EXPECT_EQ(str((*(*answer["iosGlobal"])["copyright"])["content"]), "2025 Quorlin Ltd");
  EXPECT_EQ(*answer["divergences"], JSONValue::array());
  EXPECT_EQ(*answer["genStatus"], JSONValue::object());
  // The missing support URL shows the configured default.
  EXPECT_EQ(str((*(*(*answer["fields"])["en-US"])["support_url"])["content"]), "https://quorlin.example/support");
  EXPECT_EQ(answer.encoded().find(kPassword), std::string::npos);
  EXPECT_EQ(logs.text().find(kPassword), std::string::npos);
}

TEST_F(MetadataToolsTest, GetPassesDivergencesAndMarkersFromTheirSources) {
  AgentBindings::MetadataReadSources sources;
  std::vector<std::string> seenLocales;
  sources.divergences = [&](const TWPaths&, const std::string& bundleId, const std::optional<std::string>&,
                            const std::vector<std::pair<std::string, std::optional<LocaleMetadata>>>& locales) {
    EXPECT_EQ(bundleId, kBundle);
    for (const auto& [code, listing] : locales) {
      if (listing) seenLocales.push_back(code);
    }
    return JSONValue::Array{JSONValue::object({{"locale", "en-US"}, {"field", "name"}})};
  };
  sources.generationMarker = [](const fs::path&, const std::string& platform, const std::string& locale,
                                const std::string& scope) -> std::optional<JSONValue> {
    if (scope == "all") return JSONValue::object({{"skill", platform + "/" + locale}});
    if (scope == "name") throw std::runtime_error("unreadable marker");
    return std::nullopt;
  };
  const JSONValue answer = call(getHandler(sources), "metadata_get",
                                JSONValue::object({{"appId", "tides"},
                                                   {"platform", "ios"},
                                                   {"include", JSONValue::array({"divergences", "gen_status"})}}));
  EXPECT_EQ(seenLocales, std::vector<std::string>{"en-US"});
  EXPECT_EQ(answer["divergences"]->arrayValue()->size(), 1u);
  EXPECT_EQ(*answer["genStatus"], JSONValue::object({{"en-US|all", JSONValue::object({{"skill", "ios/en-US"}})}}));
  EXPECT_EQ(answer["fields"], nullptr);
}

TEST_F(MetadataToolsTest, GetWritesNothingAndShowsMissingIosFilesAsDefaults) {
  const auto everything = JSONValue::object({{"appId", "tides"}, {"platform", "ios"}});
  fs::remove(ios("copyright.txt"));
  const std::vector<std::string> before = projectFiles();
  const JSONValue answer = call(getHandler(), "metadata_get", everything);
  EXPECT_EQ(projectFiles(), before);
  EXPECT_EQ(str((*(*answer["iosGlobal"])["copyright"])["content"]), "");
  EXPECT_EQ(str((*(*answer["iosReviewInformation"])["demo_account_required"])["content"]), "false");
  const JSONValue& english = *(*answer["fields"])["en-US"];
  EXPECT_EQ(str((*english["support_url"])["content"]), "https://quorlin.example/support");
  EXPECT_EQ(*english["backfilledFields"], JSONValue::array({"marketing_url", "support_url"}));

  // An app without iOS gains no ios folder, so it is not taken for one that ships there.
  fs::remove_all(app_ / "ios");
  call(getHandler(), "metadata_get", everything);
  EXPECT_FALSE(fs::exists(app_ / "ios"));
}

TEST_F(MetadataToolsTest, SetSeedsTheIosDefaultsAfterAWriteButNeverDuringADeploy) {
  const auto set = setHandler();
  const auto promotional = [&](const std::string& content) {
    return JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"locale", "en-US"},
                              {"field", "promotional_text"}, {"content", content}});
  };
  locks_->acquire("tides", "ios", "job-1", "appstore", ::getpid());
  call(set, "metadata_set", promotional("During the deploy"));
  EXPECT_EQ(read(ios("en-US/promotional_text.txt")), "During the deploy");
  EXPECT_FALSE(fs::exists(ios("en-US/support_url.txt")));
  EXPECT_FALSE(fs::exists(ios("review_information/notes.txt")));
  locks_->release("tides", "ios", "job-1");

  // The hash a read showed for a missing file is that of its default.
  const JSONValue support = JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"locale", "en-US"},
                                               {"field", "support_url"}, {"content", "https://quorlin.example/help"},
                                               {"prevHash", MetadataStore::contentHash("https://quorlin.example/support")}});
  call(set, "metadata_set", support);
  EXPECT_EQ(read(ios("en-US/support_url.txt")), "https://quorlin.example/help");
  EXPECT_EQ(read(ios("en-US/marketing_url.txt")), "");
  EXPECT_EQ(read(ios("review_information/demo_account_required.txt")), "false");
  EXPECT_EQ(read(ios("review_information/demo_password.txt")), kPassword);
  EXPECT_EQ(read(ios("copyright.txt")), "2025 Quorlin Ltd");
}

TEST_F(MetadataToolsTest, SetSeedsNothingForAnAppWithoutIos) {
  fs::remove_all(app_ / "ios");
  call(setHandler(), "metadata_set",
       JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"scope", "ios_global"}, {"field", "copyright"},
                          {"content", "2026 Quorlin"}}));
  EXPECT_EQ(read(ios("copyright.txt")), "2026 Quorlin");
  EXPECT_FALSE(fs::exists(ios("review_information")));
}

// ---- metadata_set ----

TEST_F(MetadataToolsTest, SetWritesWithTheReadHashAndRefusesAStaleOne) {
  const auto set = setHandler();
  const std::string oldHash = MetadataStore::contentHash("Tide Tracker");
  const JSONValue answer = call(set, "metadata_set",
                                JSONValue::object({{"appId", "tides"},
                                                   {"platform", "android"},
                                                   {"locale", "en-US"},
                                                   {"field", "title"},
                                                   {"content", "Tide Tracker Pro\n"},
                                                   {"prevHash", oldHash}}));
  EXPECT_EQ(read(android("en-US/title.txt")), "Tide Tracker Pro\n");
  EXPECT_EQ(str(answer["scope"]), "locale");
  EXPECT_EQ(str((*answer["written"])["hash"]), MetadataStore::contentHash("Tide Tracker Pro\n"));
  EXPECT_EQ(*(*answer["written"])["charLen"], JSONValue(16));

  // The hash read before that write is stale now; nothing is written.
  const AgentError stale = callError(set, "metadata_set",
                                     JSONValue::object({{"appId", "tides"},
                                                        {"platform", "android"},
                                                        {"locale", "en-US"},
                                                        {"field", "title"},
                                                        {"content", "Other"},
                                                        {"prevHash", oldHash}}));
  EXPECT_EQ(stale.code, AgentError::Code::conflict);
  EXPECT_EQ(stale.message, "title changed on disk since prevHash");
  EXPECT_EQ(stale.detail.at("reason"), JSONValue("stale_hash"));
  EXPECT_EQ(stale.detail.at("current"), JSONValue("Tide Tracker Pro\n"));
  EXPECT_EQ(read(android("en-US/title.txt")), "Tide Tracker Pro\n");

  // force skips the check; the empty text's hash fits a field without file.
  call(set, "metadata_set",
       JSONValue::object({{"appId", "tides"}, {"platform", "android"}, {"locale", "en-US"}, {"field", "title"},
                          {"content", "Forced"}, {"prevHash", oldHash}, {"force", true}}));
  EXPECT_EQ(read(android("en-US/title.txt")), "Forced");
  call(set, "metadata_set",
       JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"locale", "en-US"}, {"field", "promotional_text"},
                          {"content", "Now with moon phases"}, {"prevHash", MetadataEditFlow::emptyHash()}}));
  EXPECT_EQ(read(ios("en-US/promotional_text.txt")), "Now with moon phases");
}

TEST_F(MetadataToolsTest, SetRefusals) {
  const auto set = setHandler();
  struct Case {
    const char* name;
    JSONValue arguments;
    AgentError::Code code;
    std::string message;
  };
  const std::string tooLong(31, 'x');
  const std::vector<Case> cases = {
      {"unknown scope", JSONValue::object({{"platform", "ios"}, {"scope", "global"}, {"field", "name"}}),
       AgentError::Code::badInput, "unknown scope global; known: locale, ios_review_information, ios_global"},
      {"iOS-only scope", JSONValue::object({{"platform", "android"}, {"scope", "ios_global"}, {"field", "copyright"}}),
       AgentError::Code::badInput, "ios_global is iOS-only"},
      {"numeric scope is locale, which needs a locale",
       JSONValue::object({{"platform", "ios"}, {"scope", 3}, {"field", "name"}}), AgentError::Code::badInput,
       "locale is required for scope locale"},
      {"no locale folder", JSONValue::object({{"platform", "ios"}, {"locale", "fr-FR"}, {"field", "name"}}),
       AgentError::Code::notFound,
       "locale not found: fr-FR (no ios locale folder — scaffold it first with metadata_locale_scaffold)"},
      {"over the limit", JSONValue::object({{"platform", "ios"}, {"locale", "en-US"}, {"field", "name"}, {"content", tooLong}}),
       AgentError::Code::validationFailed, ""},
      {"unknown field", JSONValue::object({{"platform", "ios"}, {"locale", "en-US"}, {"field", "../name"}}),
       AgentError::Code::badInput, ""},
  };
  for (const auto& c : cases) {
    JSONValue arguments = c.arguments;
    arguments.set("appId", "tides");
    if (!arguments["content"]) arguments.set("content", "x");
    const AgentError error = callError(set, "metadata_set", arguments);
    EXPECT_EQ(error.code, c.code) << c.name << ": " << error.message;
    if (!c.message.empty()) {
      EXPECT_EQ(error.message, c.message) << c.name;
    }
  }
  EXPECT_EQ(read(ios("en-US/name.txt")), "Tide Tracker");

  // allowOverLimit writes anyway; a trailing line feed never counts.
  call(set, "metadata_set",
       JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"locale", "en-US"}, {"field", "name"},
                          {"content", tooLong}, {"allowOverLimit", true}}));
  EXPECT_EQ(read(ios("en-US/name.txt")), tooLong);
  call(set, "metadata_set",
       JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"locale", "en-US"}, {"field", "name"},
                          {"content", std::string(30, 'y') + "\n"}}));
}

TEST_F(MetadataToolsTest, SetNeverEchoesTheDemoPassword) {
  LogCapture logs;
  const auto set = setHandler();
  auto arguments = [](const std::string& content, const std::string& prevHash) {
    return JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"scope", "ios_review_information"},
                              {"field", "demo_password"}, {"content", content}, {"prevHash", prevHash}});
  };
  const JSONValue answer = call(set, "metadata_set", arguments("n3w-pass", MetadataStore::contentHash(kPassword)));
  EXPECT_EQ(*answer["written"], JSONValue::object({{"set", true},
                                                   {"hash", MetadataStore::contentHash("n3w-pass")},
                                                   {"charLen", 8}}));
  EXPECT_EQ(read(ios("review_information/demo_password.txt")), "n3w-pass");

  const AgentError stale = callError(set, "metadata_set", arguments("other", MetadataStore::contentHash(kPassword)));
  EXPECT_EQ(stale.code, AgentError::Code::conflict);
  EXPECT_EQ(stale.detail.at("current"), JSONValue("(redacted)"));
  EXPECT_EQ(stale.detail.at("hash"), JSONValue(MetadataStore::contentHash("n3w-pass")));

  const JSONValue cleared = call(set, "metadata_set", arguments("", MetadataStore::contentHash("n3w-pass")));
  EXPECT_EQ(*(*cleared["written"])["set"], JSONValue(false));
  EXPECT_EQ(logs.text().find("n3w-pass"), std::string::npos);
}

TEST_F(MetadataToolsTest, SetWaitsForTheAppsContentLane) {
  // Another writer holds the content lane of the app; a caller that gives up while waiting gets
  // "cancelled" and nothing is written.
  const auto holder = lanes_->acquire({"tides", ProjectLanes::Lane::content()}, std::chrono::milliseconds(0));
  std::stop_source stop;
  std::optional<AgentError> error;
  std::jthread caller([&] {
    error = callError(setHandler(), "metadata_set",
                      JSONValue::object({{"appId", "tides"}, {"platform", "android"}, {"locale", "en-US"},
                                         {"field", "title"}, {"content", "Blocked"}}),
                      stop.get_token());
  });
  while (lanes_->waitingCount({"tides", ProjectLanes::Lane::content()}) == 0) std::this_thread::yield();
  stop.request_stop();
  caller.join();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, AgentError::Code::cancelled);
  EXPECT_EQ(read(android("en-US/title.txt")), "Tide Tracker");
  lanes_->release({"tides", ProjectLanes::Lane::content()}, holder);
}

// ---- metadata_push ----

TEST_F(MetadataToolsTest, PushPreviewsByDefaultAndAsksForConfirmation) {
  const auto push = pushHandler();
  // dryRun defaults to true, whatever confirm says.
  const JSONValue preview = call(push, "metadata_push",
                                 JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"locale", "en-US"},
                                                    {"confirm", true}}));
  EXPECT_EQ(*preview["pushed"], JSONValue(false));
  EXPECT_EQ(*preview["fields"], JSONValue::array({"description", "keywords"}));
  const JSONValue* findings = preview["findings"];
  ASSERT_TRUE(findings && findings->arrayValue() && findings->arrayValue()->size() == 1);
  EXPECT_EQ(str((*findings->arrayValue())[0]["rule"]), "asr_2_3_7_all_caps");
  EXPECT_EQ(str((*findings->arrayValue())[0]["severity"]), "important");
  EXPECT_EQ(str(preview["appId"]), "tides");
  EXPECT_TRUE(preview["pushedAt"]->isNull());

  const AgentError unconfirmed = callError(
      push, "metadata_push",
      JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"locale", "en-US"}, {"dryRun", false}}));
  EXPECT_EQ(unconfirmed.code, AgentError::Code::confirmRequired);
  EXPECT_EQ(unconfirmed.message, "metadata_push needs confirm: true");
  const JSONValue& shown = unconfirmed.detail.at("preview");
  EXPECT_EQ(*shown["fields"], JSONValue::array({"description", "keywords"}));
  EXPECT_EQ(shown["findings"]->arrayValue()->size(), 1u);
  EXPECT_TRUE(pushes_.empty());
  EXPECT_EQ(rescans_.load(), 0);
  EXPECT_TRUE(resynced_.empty());
}

TEST_F(MetadataToolsTest, ConfirmedPushSendsAndFollowsUp) {
  const auto push = pushHandler();
  auto confirmed = [](const char* platform) {
    return JSONValue::object({{"appId", "tides"}, {"platform", platform}, {"locale", "en-US"}, {"dryRun", false},
                              {"confirm", true}});
  };
  const JSONValue android = call(push, "metadata_push", confirmed("android"));
  EXPECT_EQ(*android["pushed"], JSONValue(true));
  EXPECT_EQ(str(android["apiResponseId"]), "commit-7");
  EXPECT_TRUE(android["pushedAt"]->stringPointer());
  EXPECT_TRUE(resynced_.empty());  // App Store Connect is re-synced only after an iOS push
  EXPECT_EQ(rescans_.load(), 1);

  const JSONValue iosAnswer = call(push, "metadata_push", confirmed("ios"));
  EXPECT_EQ(*iosAnswer["fields"], JSONValue::array({"description", "keywords"}));
  EXPECT_EQ(pushes_, (std::vector<std::string>{std::string(kPackage) + " en-US 3", std::string(kBundle) + " en-US 2"}));
  EXPECT_EQ(resynced_, std::vector<std::string>{kBundle});
  EXPECT_EQ(rescans_.load(), 2);
}

TEST_F(MetadataToolsTest, PushRefusals) {
  const auto push = pushHandler();
  // A running iOS deploy holds the app's lock: no live push.
  locks_->acquire("tides", "ios", "job-9", "release", static_cast<std::int32_t>(::getpid()));
  const AgentError held = callError(push, "metadata_push",
                                    JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"locale", "en-US"},
                                                       {"dryRun", false}, {"confirm", true}}));
  EXPECT_EQ(held.code, AgentError::Code::conflict);
  EXPECT_EQ(held.message, "a ios deploy of tides is running — push the listing after it finishes");
  EXPECT_EQ(held.detail.at("jobId"), JSONValue("job-9"));

  // A blocker finding stops even the preview.
  write(android("en-US/title.txt"), std::string(31, 'T'));
  const AgentError blocked = callError(
      push, "metadata_push", JSONValue::object({{"appId", "tides"}, {"platform", "android"}, {"locale", "en-US"}}));
  EXPECT_EQ(blocked.code, AgentError::Code::validationFailed);

  const AgentError unsupported =
      callError(push, "metadata_push",
                JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"locale", "en-US"},
                                   {"fields", JSONValue::array({"name", 4})}}));
  EXPECT_EQ(unsupported.code, AgentError::Code::preconditionFailed);
  EXPECT_EQ(unsupported.detail.at("reason"), JSONValue("push_refused"));

  service_->deps.playCredentialsConfigured = [] { return false; };
  write(android("en-US/title.txt"), "Tide Tracker");
  const AgentError keyless = callError(push, "metadata_push",
                                       JSONValue::object({{"appId", "tides"}, {"platform", "android"}, {"locale", "en-US"},
                                                          {"dryRun", false}, {"confirm", true}}));
  EXPECT_EQ(keyless.code, AgentError::Code::notConfigured);
  EXPECT_EQ(keyless.detail.at("integration"), JSONValue("play_service_account"));
  EXPECT_TRUE(pushes_.empty());
  EXPECT_EQ(rescans_.load(), 0);
}

TEST_F(MetadataToolsTest, ConfirmedPushReachesPlayThroughTheRealClient) {
  std::mutex seenMutex;
  JSONValue putBody;
  testsupport::LoopbackServer server([&](const testsupport::LoopbackServer::Seen& seen) {
    const std::string edits = std::string("/androidpublisher/v3/applications/") + kPackage + "/edits";
    if (seen.method == "POST" && seen.path == edits) return testsupport::LoopbackServer::Reply(200, R"({"id":"e-1"})");
    if (seen.path == edits + "/e-1/listings/en-US" && seen.method == "GET")
      return testsupport::LoopbackServer::Reply(200, R"({"language":"en-US","title":"Old","video":"https://v.example"})");
    if (seen.path == edits + "/e-1/listings/en-US" && seen.method == "PUT") {
      std::lock_guard lock(seenMutex);
      putBody = JSONValue::parse(seen.body);
      return testsupport::LoopbackServer::Reply(200, "{}");
    }
    if (seen.method == "POST" && seen.path == edits + "/e-1:commit")
      return testsupport::LoopbackServer::Reply(200, R"({"id":"e-1","expiryTimeSeconds":"1760003600"})");
    return testsupport::LoopbackServer::Reply(404, R"({"error":{"message":"no route"}})");
  });

  PlayEndpoints endpoints;
  endpoints.apiBase = server.root() + "/androidpublisher/v3";
  write(home_ / "play-key.json", "{}");
  auto client = std::make_shared<PlayClient>(
      server.transport(),
      [](const std::string&, const std::vector<std::string>&, std::stop_token) { return std::string("ya29.test"); },
      std::make_shared<APICounter>(), root_ / "caches" / "play-cache",
      [this] { return std::optional<std::string>((home_ / "play-key.json").string()); }, PlayClient::systemMonotonic,
      PlayClient::systemWall, [](double, std::stop_token) {}, endpoints);
  service_->deps.pushPlayListing = [client](const std::string& package, const std::string& language,
                                            const std::map<std::string, std::string>& fields) {
    try {
      return client->pushListing(package, language, fields).id.value_or("");
    } catch (const PlayListingFieldError& error) {
      throw MetadataPushError::playFieldError(error.message());
    }
  };

  const JSONValue answer = call(pushHandler(), "metadata_push",
                                JSONValue::object({{"appId", "tides"}, {"platform", "android"}, {"locale", "en-US"},
                                                   {"fields", JSONValue::array({"title", "short"})},
                                                   {"dryRun", false}, {"confirm", true}}));
  EXPECT_EQ(*answer["pushed"], JSONValue(true));
  EXPECT_EQ(str(answer["apiResponseId"]), "e-1");
  EXPECT_EQ(*answer["fields"], JSONValue::array({"short", "title"}));
  {
    std::lock_guard lock(seenMutex);
    EXPECT_EQ(str(putBody["title"]), "Tide Tracker");
    EXPECT_EQ(str(putBody["shortDescription"]), "Tides and moon phases for every beach.");
    EXPECT_EQ(str(putBody["video"]), "https://v.example");  // fields not pushed keep the store's value
  }
  const auto seen = server.seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().headers.at("authorization"), "Bearer ya29.test");
  EXPECT_EQ(seen.back().path, std::string("/androidpublisher/v3/applications/") + kPackage + "/edits/e-1:commit");
}

// ---- metadata_locale_scaffold and metadata_locale_delete ----

TEST_F(MetadataToolsTest, ScaffoldCreatesTheLocaleAndChecksTheAppStoreVocabulary) {
  const auto scaffold = AgentBindings::metadataLocaleScaffoldHandler(resolver_, configStore_, lanes_);
  const AgentError vocabulary = callError(
      scaffold, "metadata_locale_scaffold", JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"locale", "en"}}));
  EXPECT_EQ(vocabulary.code, AgentError::Code::badInput);
  EXPECT_EQ(vocabulary.message.rfind("en is not in fastlane's App Store locale vocabulary (ar-SA, ca, cs, ", 0), 0u);
  const AgentError noPlatform =
      callError(scaffold, "metadata_locale_scaffold", JSONValue::object({{"appId", "tides"}, {"locale", "de-DE"}}));
  EXPECT_EQ(noPlatform.message, "platform is required");

  const JSONValue ios = call(scaffold, "metadata_locale_scaffold",
                             JSONValue::object({{"appId", "tides"}, {"platform", "ios"}, {"locale", "de-DE"}}));
  EXPECT_EQ(str(ios["locale"]), "de-DE");
  EXPECT_EQ(str((*(*ios["metadata"])["support_url"])["content"]), "https://quorlin.example/support");
  EXPECT_TRUE(fs::is_directory(this->ios("de-DE")));

  const JSONValue android = call(scaffold, "metadata_locale_scaffold",
                                 JSONValue::object({{"appId", "tides"}, {"platform", "android"}, {"locale", "de-DE"}}));
  EXPECT_EQ(str((*android["metadata"])["locale"]), "de-DE");
  EXPECT_TRUE(fs::is_directory(this->android("de-DE")));

  // Arguments come trimmed: a line break after the code never reaches a folder name.
  for (const char* platform : {"ios", "android"}) {
    const JSONValue trimmed = call(scaffold, "metadata_locale_scaffold",
                                   JSONValue::object({{"appId", "tides"}, {"platform", platform}, {"locale", "fr-FR\n"}}));
    EXPECT_EQ(str(trimmed["locale"]), "fr-FR") << platform;
    EXPECT_FALSE(fs::exists(this->ios("fr-FR\n")) || fs::exists(this->android("fr-FR\n"))) << platform;
  }
}

TEST_F(MetadataToolsTest, DeleteAsksWithTheFileListThenDeletes) {
  const auto remove = AgentBindings::metadataLocaleDeleteHandler(resolver_, configStore_, lanes_);
  const JSONValue arguments = JSONValue::object({{"appId", "tides"}, {"platform", "android"}, {"locale", "en-US"}});
  const JSONValue files = JSONValue::array({"changelogs", "changelogs/42.txt", "full_description.txt",
                                            "short_description.txt", "title.txt"});

  const AgentError ask = callError(remove, "metadata_locale_delete", arguments);
  EXPECT_EQ(ask.code, AgentError::Code::confirmRequired);
  EXPECT_EQ(*ask.detail.at("preview")["files"], files);
  EXPECT_TRUE(fs::exists(android("en-US/title.txt")));

  JSONValue confirmed = arguments;
  confirmed.set("confirm", true);
  const JSONValue answer = call(remove, "metadata_locale_delete", confirmed);
  EXPECT_EQ(*answer["deleted"], JSONValue(true));
  EXPECT_EQ(*answer["files"], files);
  EXPECT_FALSE(fs::exists(android("en-US")));

  const AgentError gone = callError(remove, "metadata_locale_delete", confirmed);
  EXPECT_EQ(gone.code, AgentError::Code::notFound);
  EXPECT_EQ(gone.detail.at("what"), JSONValue("locale"));
  EXPECT_EQ(gone.detail.at("id"), JSONValue("en-US"));

  JSONValue escaping = confirmed;
  escaping.set("locale", "../../ios");
  EXPECT_EQ(callError(remove, "metadata_locale_delete", escaping).code, AgentError::Code::badInput);
  EXPECT_TRUE(fs::exists(ios("en-US/name.txt")));
}

}  // namespace
}  // namespace tw::testing
