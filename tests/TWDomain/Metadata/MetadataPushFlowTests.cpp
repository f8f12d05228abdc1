#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <thread>

#include "MetadataTestSupport.hpp"
#include "TWDomain/Metadata/MetadataPushFlow.hpp"
#include "tests/support/Thrown.hpp"

using namespace tw;
using namespace tw::test;
namespace fs = std::filesystem;

namespace {

const std::string kApp = "tides";

struct PushProject {
  TempDir dir;
  fs::path root = dir / "app";
  LockManager locks{dir / "locks"};
  MetadataPushFlow::Flight flight;
  std::atomic<int> playPushes{0};
  std::atomic<int> ascPushes{0};
  std::map<std::string, std::string> lastPlayFields;
  MetadataPushService service;

  PushProject() {
    copyListingFixture("listing_app", root);
    fs::create_directories(dir / "locks");
    service.deps.playCredentialsConfigured = [] { return true; };
    service.deps.androidApplicationId = [](const fs::path&) { return std::optional<std::string>("com.quorlin.tides"); };
    service.deps.pushPlayListing = [this](const std::string& package, const std::string& language,
                                          const std::map<std::string, std::string>& fields) {
      EXPECT_EQ(package, "com.quorlin.tides");
      EXPECT_EQ(language, "en-US");
      lastPlayFields = fields;
      ++playPushes;
      return std::string("edit-17");
    };
    service.deps.ascKeyConfigured = [] { return true; };
    service.deps.iosBundleId = [](const fs::path&) { return std::optional<std::string>("com.quorlin.tides"); };
    service.deps.pushAscListing = [this](const std::string&, const std::string&,
                                         const std::vector<std::pair<std::string, std::string>>& fields) {
      ++ascPushes;
      AscListingReceipt receipt{{}, "loc-3", Instant(std::chrono::seconds(1769851800))};
      for (const auto& field : fields) receipt.fields.push_back(field.first);
      std::sort(receipt.fields.begin(), receipt.fields.end());
      return receipt;
    };
  }

  fs::path ios(const std::string& rest) const { return root / "ios/fastlane/metadata" / rest; }

  MetadataPushResult run(const MetadataPushFlow::Request& request, MetadataPushFlow::AfterPush after = {}) {
    return MetadataPushFlow::run(request, service, flight, root, &locks, after,
                                 [] { return Instant(std::chrono::seconds(1769851800)); });
  }
};

MetadataPushFlow::Request pushRequest(Platform platform, std::string locale, bool dryRun, bool confirmed) {
  return {kApp, platform, std::move(locale), std::nullopt, dryRun, confirmed};
}

template <class Body>
AgentError pushAgentFailure(Body body) {
  return testsupport::thrown<AgentError>(body).value_or(AgentError(AgentError::Code::internalError, "none"));
}

JSONValue strings(std::initializer_list<const char*> values) {
  JSONValue::Array out;
  for (const char* value : values) out.emplace_back(value);
  return JSONValue(std::move(out));
}

}  // namespace

TEST(MetadataPushFlow, FlightKeys) {
  auto a = pushRequest(Platform::ios, "ko-KR", true, false);
  a.fields = std::vector<std::string>{"keywords", "description"};
  auto b = a;
  b.fields = std::vector<std::string>{"description", "keywords"};
  EXPECT_EQ(MetadataPushFlow::flightKey(a), "tides|ios|ko-KR|description,keywords");
  EXPECT_EQ(MetadataPushFlow::flightKey(a), MetadataPushFlow::flightKey(b));
  EXPECT_EQ(MetadataPushFlow::flightKey(pushRequest(Platform::android, "en-US", false, false)), "tides|android|en-US|");
}

TEST(MetadataPushFlow, DryRunAndConfirmation) {
  PushProject project;
  project.locks.acquire(kApp, "ios", "job-1", "deploy_ios", static_cast<std::int32_t>(::getpid()));

  // A dry run ignores the deploy lock and whatever `confirmed` says.
  MetadataPushResult dry = project.run(pushRequest(Platform::ios, "en-US", true, true));
  EXPECT_FALSE(dry.pushed);
  EXPECT_EQ(dry.platform, "ios");
  EXPECT_EQ(dry.fields, (std::vector<std::string>{"description", "keywords", "support_url"}));
  EXPECT_EQ(project.ascPushes.load(), 0);

  auto confirm = pushAgentFailure([&] { project.run(pushRequest(Platform::ios, "en-US", false, false)); });
  EXPECT_EQ(confirm.code, AgentError::Code::confirmRequired);
  EXPECT_EQ(confirm.message, "metadata_push needs confirm: true");
  const JSONValue& preview = confirm.detail.at("preview");
  EXPECT_EQ(*preview["platform"], JSONValue("ios"));
  EXPECT_EQ(*preview["fields"], strings({"description", "keywords", "support_url"}));
  EXPECT_EQ(*preview["findings"], JSONValue(JSONValue::Array{}));
  EXPECT_EQ(confirm.detail.count("expected"), 0u);

  // Confirmed while a deploy holds the lock: refused before anything is read.
  fs::remove_all(project.ios("en-US"));
  auto held = pushAgentFailure([&] { project.run(pushRequest(Platform::ios, "en-US", false, true)); });
  EXPECT_EQ(held.code, AgentError::Code::conflict);
  EXPECT_EQ(held.message, "a ios deploy of tides is running — push the listing after it finishes");
  EXPECT_EQ(held.detail.at("reason"), JSONValue("lock_held"));
  EXPECT_EQ(held.detail.at("jobId"), JSONValue("job-1"));
  EXPECT_EQ(held.detail.at("lane"), JSONValue("deploy_ios"));
  EXPECT_EQ(project.ascPushes.load(), 0);
}

TEST(MetadataPushFlow, IosLocaleIsMappedForTheCheckOnly) {
  PushProject project;
  writeFile(project.ios("ko/description.txt"), "조석 정보\n");
  MetadataPushResult dry = project.run(pushRequest(Platform::ios, "ko-KR", true, false));
  EXPECT_EQ(dry.locale, "ko");
  EXPECT_EQ(dry.fields, (std::vector<std::string>{"description"}));
  auto confirm = pushAgentFailure([&] { project.run(pushRequest(Platform::ios, "ko-KR", false, false)); });
  EXPECT_EQ(*confirm.detail.at("preview")["locale"], JSONValue("ko-KR"));
}

TEST(MetadataPushFlow, PrecheckRefusals) {
  PushProject project;
  fs::create_directories(project.ios("fr-FR"));
  writeFile(project.ios("fr-FR/description.txt"), " \n\t\n");
  auto empty = pushAgentFailure([&] { project.run(pushRequest(Platform::ios, "fr-FR", true, false)); });
  EXPECT_EQ(empty.code, AgentError::Code::preconditionFailed);
  EXPECT_EQ(empty.detail.at("reason"), JSONValue("push_refused"));
  EXPECT_EQ(empty.message,
            "no non-empty fields to push for ios locale 'fr-FR' — fill at least one field via the metadata tab before "
            "pushing");

  writeFile(project.ios("en-US/keywords.txt"), "tides,iPhone");
  auto blocked = pushAgentFailure([&] { project.run(pushRequest(Platform::ios, "en-US", true, false)); });
  EXPECT_EQ(blocked.code, AgentError::Code::validationFailed);
  const JSONValue::Array& findings = *blocked.detail.at("findings").arrayValue();
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(*findings[0]["field"], JSONValue("keywords"));
  EXPECT_EQ(*findings[0]["severity"], JSONValue("blocker"));

  auto request = pushRequest(Platform::ios, "en-US", true, false);
  request.fields = std::vector<std::string>{"name"};
  auto unsupported = pushAgentFailure([&] { project.run(request); });
  EXPECT_EQ(unsupported.code, AgentError::Code::preconditionFailed);
  EXPECT_EQ(unsupported.message,
            "field 'name' is not pushable on ios via the listings endpoint — supported keys: ['description', "
            "'keywords', 'marketing_url', 'promotional_text', 'release_notes', 'support_url']");

  writeFile(project.ios("en-US/keywords.txt"), std::string("\xFF"));
  request.fields = std::vector<std::string>{"keywords"};
  auto unreadable = pushAgentFailure([&] { project.run(request); });
  EXPECT_EQ(unreadable.code, AgentError::Code::preconditionFailed);
  EXPECT_EQ(unreadable.message.rfind("not pushed: keywords.txt could not be read as UTF-8: ", 0), 0u);
  EXPECT_NE(unreadable.message.find("— re-save the keywords field as UTF-8 text and push again"), std::string::npos);
}

TEST(MetadataPushFlow, LivePushes) {
  PushProject project;
  writeFile(project.ios("en-US/description.txt"), "The BEST tide app.\n");
  std::vector<MetadataPushResult> after;
  MetadataPushResult ios = project.run(pushRequest(Platform::ios, "en-US", false, true),
                                       [&](const MetadataPushResult& result) { after.push_back(result); });
  EXPECT_TRUE(ios.pushed);
  EXPECT_EQ(ios.findings.size(), 1u);  // the all-caps word does not stop the push
  EXPECT_EQ(ios.findings[0].severity, ValidationFinding::Severity::important);
  EXPECT_EQ(project.ascPushes.load(), 1);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0], ios);

  MetadataPushResult android = project.run(pushRequest(Platform::android, "en-US", false, true));
  EXPECT_EQ(android.platform, "android");
  EXPECT_EQ(android.apiResponseId, "edit-17");
  EXPECT_EQ(android.fields, (std::vector<std::string>{"full", "short", "title"}));
  EXPECT_EQ(project.lastPlayFields.at("short"), "Tides and moon phases for every beach.");  // no trailing LF
  EXPECT_EQ(project.lastPlayFields.count("video"), 0u);

  project.service.deps.playCredentialsConfigured = [] { return false; };
  auto noKey = pushAgentFailure([&] { project.run(pushRequest(Platform::android, "en-US", false, true)); });
  EXPECT_EQ(noKey.code, AgentError::Code::notConfigured);
  EXPECT_EQ(noKey.detail.at("integration"), JSONValue("play_service_account"));

  project.service.deps.playCredentialsConfigured = [] { return true; };
  project.service.deps.androidApplicationId = [](const fs::path&) { return std::optional<std::string>(); };
  EXPECT_EQ(pushAgentFailure([&] { project.run(pushRequest(Platform::android, "en-US", false, true)); }).detail.at("reason"),
            JSONValue("push_refused"));

  project.service.deps.androidApplicationId = [](const fs::path&) { return std::optional<std::string>("com.x"); };
  project.service.deps.pushPlayListing = [](const std::string&, const std::string&,
                                            const std::map<std::string, std::string>&) -> std::string {
    throw std::runtime_error("HTTP 500 from edits.commit");
  };
  auto upstream = pushAgentFailure([&] { project.run(pushRequest(Platform::android, "en-US", false, true)); });
  EXPECT_EQ(upstream.code, AgentError::Code::upstreamFailed);
  EXPECT_EQ(upstream.message, "play failed: HTTP 500 from edits.commit");

  project.service.deps.pushPlayListing = [](const std::string&, const std::string&,
                                            const std::map<std::string, std::string>&) -> std::string {
    throw MetadataPushError::playFieldError("title is too long for Play");
  };
  auto field = pushAgentFailure([&] { project.run(pushRequest(Platform::android, "en-US", false, true)); });
  EXPECT_EQ(field.code, AgentError::Code::preconditionFailed);
  EXPECT_EQ(field.message, "title is too long for Play");

  project.service.deps.ascKeyConfigured = [] { return false; };
  EXPECT_EQ(pushAgentFailure([&] { project.run(pushRequest(Platform::ios, "en-US", false, true)); }).detail.at("integration"),
            JSONValue("asc_api_key"));
  EXPECT_EQ(after.size(), 1u);
}

TEST(MetadataPushFlow, IdenticalPushesShareOneRun) {
  PushProject project;
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  project.service.deps.pushPlayListing = [&](const std::string&, const std::string&,
                                             const std::map<std::string, std::string>&) {
    ++project.playPushes;
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return release; });
    return std::string("edit-1");
  };
  auto request = pushRequest(Platform::android, "en-US", false, true);
  const std::string liveKey = MetadataPushFlow::flightKey(request) + "|live";
  MetadataPushResult first, second;
  std::thread a([&] { first = project.run(request); });
  while (!project.flight.isInFlight(liveKey)) std::this_thread::yield();
  std::thread b([&] { second = project.run(request); });
  while (project.flight.joinedCount(liveKey) == 0) std::this_thread::yield();
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  a.join();
  b.join();
  EXPECT_EQ(project.playPushes.load(), 1);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(first.pushed);
}

TEST(MetadataPushFlow, ResultJSON) {
  MetadataPushResult result;
  result.platform = "android";
  result.locale = "en-US";
  result.fields = {"title"};
  JSONValue json = result.json();
  EXPECT_EQ(json.objectValue()->size(), 7u);
  EXPECT_TRUE(json["apiResponseId"]->isNull());
  EXPECT_TRUE(json["pushedAt"]->isNull());
  EXPECT_EQ(*json["fields"], strings({"title"}));

  // Written in UTC whatever the locale and time zone of the session.
  std::string oldLocale = std::setlocale(LC_ALL, nullptr);
  const char* oldTZ = std::getenv("TZ");
  std::string savedTZ = oldTZ ? oldTZ : "";
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  result.pushed = true;
  result.apiResponseId = "edit-9";
  result.pushedAt = Instant(std::chrono::seconds(1769851800));
  result.findings = {{ValidationFinding::Severity::polish, "description", "r", "x", "asr_2_3_7_emoji"}};
  json = result.json();
  std::setlocale(LC_ALL, oldLocale.c_str());
  if (oldTZ) ::setenv("TZ", savedTZ.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(*json["pushedAt"], JSONValue("2026-01-31T09:30:00Z"));
  EXPECT_EQ(*json["apiResponseId"], JSONValue("edit-9"));
  EXPECT_EQ(*(*json["findings"]->arrayValue())[0]["rule"], JSONValue("asr_2_3_7_emoji"));
}

TEST(MetadataPushService, AnEmptyFieldListMeansEveryPushableKey) {
  PushProject project;
  writeFile(project.root / "android/fastlane/metadata/android/en-US/title.txt", " \n\n");
  writeFile(project.root / "android/fastlane/metadata/android/en-US/full_description.txt", "  Tides.\r\n\r\n");
  MetadataPushRequest request{std::vector<std::string>{}, false};
  MetadataPushResult result =
      project.service.push(project.root, Platform::android, "en-US", request, Instant(std::chrono::seconds(60)));
  EXPECT_EQ(result.fields, (std::vector<std::string>{"full", "short"}));  // the blank title is skipped
  EXPECT_EQ(project.lastPlayFields.at("full"), "  Tides.");               // leading spaces stay, CR LF go
  EXPECT_EQ(result.pushedAt, Instant(std::chrono::seconds(60)));

  auto unsupported = testsupport::thrown<MetadataPushError>([&] {
    project.service.push(project.root, Platform::ios, "en-US", {std::vector<std::string>{"name"}, true}, Instant{});
  });
  ASSERT_TRUE(unsupported);
  EXPECT_STREQ(unsupported->what(),
               "field 'name' is not pushable on ios via the listings endpoint — supported keys: ['description', "
               "'keywords', 'marketing_url', 'promotional_text', 'release_notes', 'support_url']");
}

TEST(MetadataPushService, AnIosPushReportsWhatAppStoreConnectWrote) {
  PushProject project;
  writeFile(project.ios("en-US/description.txt"), "A tide app.\n");
  const Instant storeTime(std::chrono::seconds(1769900000));
  project.service.deps.pushAscListing = [&](const std::string&, const std::string&,
                                            const std::vector<std::pair<std::string, std::string>>&) {
    return AscListingReceipt{{"description"}, "loc-9", storeTime};
  };
  MetadataPushResult result =
      project.service.push(project.root, Platform::ios, "en-US", {std::nullopt, false}, Instant(std::chrono::seconds(5)));
  EXPECT_TRUE(result.pushed);
  EXPECT_EQ(result.fields, (std::vector<std::string>{"description"}));
  EXPECT_EQ(result.apiResponseId, "loc-9");
  EXPECT_EQ(result.pushedAt, storeTime);

  // A dry run never looks at the key.
  project.service.deps.ascKeyConfigured = [] { return false; };
  MetadataPushResult dry =
      project.service.push(project.root, Platform::ios, "en-US", {std::nullopt, true}, Instant(std::chrono::seconds(5)));
  EXPECT_FALSE(dry.pushed);
  EXPECT_FALSE(dry.pushedAt);
  EXPECT_FALSE(dry.apiResponseId);
}
