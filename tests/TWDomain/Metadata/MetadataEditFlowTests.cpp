#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MetadataTestSupport.hpp"
#include "TWDomain/Metadata/MetadataEditFlow.hpp"
#include "tests/support/Thrown.hpp"

using namespace tw;
using namespace tw::test;
namespace fs = std::filesystem;
using Scope = MetadataEditFlow::Scope;

namespace {

struct ListingProjectWithStore : ListingProject {
  MetadataStore store{root};
};

MetadataEditFlow::Request localeEdit(Platform platform, std::string locale, std::string field, std::string content) {
  MetadataEditFlow::Request request;
  request.appId = "com.quorlin.tides";
  request.platform = platform;
  request.scope = Scope::locale;
  request.locale = std::move(locale);
  request.field = std::move(field);
  request.content = std::move(content);
  return request;
}

// Project lanes as the container fills them: one lane per app; the fake records what it was asked.
struct FakeLanes {
  std::vector<std::pair<std::string, std::chrono::milliseconds>> asked;
  bool busy = false;
  int ran = 0;
  MetadataEditFlow::ContentLaneRunner runner() {
    return [this](const std::string& appId, std::chrono::milliseconds timeout, const std::function<void()>& body) {
      asked.emplace_back(appId, timeout);
      if (busy) throw AgentError::busy("content lane of " + appId, 1, 1);
      ++ran;
      body();
    };
  }
};

template <class Body>
AgentError agentFailure(Body body) {
  return testsupport::thrown<AgentError>(body).value_or(AgentError(AgentError::Code::internalError, "none"));
}

template <class Body>
MetadataError storeFailure(Body body) {
  try {
    body();
  } catch (const MetadataError& error) {
    return error;
  }
  ADD_FAILURE() << "no MetadataError";
  return MetadataError::badRequest("none");
}

}  // namespace

TEST(MetadataEditFlow, ScopesAndRequests) {
  EXPECT_EQ(editScopeFromString("ios_review_information"), Scope::iosReviewInformation);
  EXPECT_EQ(editScopeFromString("review"), std::nullopt);
  EXPECT_EQ(toString(Scope::iosGlobal), "ios_global");
  EXPECT_EQ(MetadataEditFlow::emptyHash(), MetadataStore::contentHash(""));

  ListingProjectWithStore project;
  auto request = localeEdit(Platform::android, "en-US", "title", "Tides");
  request.scope = Scope::iosGlobal;
  EXPECT_EQ(storeFailure([&] { MetadataEditFlow::run(request, project.store); }).message(), "ios_global is iOS-only");
  request.scope = Scope::iosReviewInformation;
  EXPECT_EQ(storeFailure([&] { MetadataEditFlow::run(request, project.store); }).message(),
            "ios_review_information is iOS-only");
  request = localeEdit(Platform::android, "", "title", "x");
  EXPECT_EQ(storeFailure([&] { MetadataEditFlow::run(request, project.store); }).message(),
            "locale is required for scope locale");
  request.locale.reset();
  EXPECT_EQ(storeFailure([&] { MetadataEditFlow::run(request, project.store); }).message(),
            "locale is required for scope locale");

  // Never creates a locale folder.
  request = localeEdit(Platform::ios, "de-DE", "name", "Gezeiten");
  auto missing = storeFailure([&] { MetadataEditFlow::run(request, project.store); });
  EXPECT_EQ(missing.kind(), MetadataError::Kind::notFound);
  EXPECT_EQ(missing.message(), "de-DE (no ios locale folder — scaffold it first with metadata_locale_scaffold)");
  EXPECT_FALSE(pathExists(project.ios("de-DE")));

  request.scope = Scope::iosGlobal;
  request.field = "copyright";
  request.content = "2026 Quorlin";
  EXPECT_EQ(MetadataEditFlow::runLocked(request, project.store).content, "2026 Quorlin");
  EXPECT_EQ(readFile(project.ios("copyright.txt")), "2026 Quorlin");
}

TEST(MetadataEditFlow, HashesForceAndLimits) {
  ListingProjectWithStore project;
  auto request = localeEdit(Platform::android, "en-US", "video", "https://youtu.be/a");
  request.prevHash = MetadataEditFlow::emptyHash();  // the file does not exist yet
  MetadataField first = MetadataEditFlow::run(request, project.store);

  request.content = "https://youtu.be/b";
  request.prevHash = first.hash;
  MetadataField second = MetadataEditFlow::run(request, project.store);
  EXPECT_EQ(second.hash, MetadataStore::contentHash("https://youtu.be/b"));

  request.content = "https://youtu.be/c";  // prevHash now stale
  EXPECT_EQ(storeFailure([&] { MetadataEditFlow::run(request, project.store); }).kind(),
            MetadataError::Kind::conflict);
  request.force = true;
  EXPECT_EQ(MetadataEditFlow::run(request, project.store).content, "https://youtu.be/c");

  auto title = localeEdit(Platform::android, "en-US", "title", repeated("t", 30) + "\r\n");
  EXPECT_EQ(MetadataEditFlow::run(title, project.store).charLen, 30);
  title.content = repeated("t", 31);
  title.prevHash = "stale";
  EXPECT_EQ(storeFailure([&] { MetadataEditFlow::run(title, project.store); }).kind(),
            MetadataError::Kind::overLimit);
  title.allowOverLimit = true;
  title.prevHash.reset();
  MetadataField over = MetadataEditFlow::run(title, project.store);
  EXPECT_GT(over.charLen, over.limit);
}

TEST(MetadataEditFlow, AgentErrors) {
  ListingProjectWithStore project;
  FakeLanes lanes;

  auto missing = agentFailure([&] {
    MetadataEditFlow::runForAgent(localeEdit(Platform::android, "de-DE", "title", "x"), project.store, lanes.runner());
  });
  EXPECT_EQ(missing.code, AgentError::Code::notFound);
  EXPECT_EQ(missing.message,
            "locale not found: de-DE (no android locale folder — scaffold it first with metadata_locale_scaffold)");

  auto bad = agentFailure([&] {
    MetadataEditFlow::runForAgent(localeEdit(Platform::android, "en_US", "title", "x"), project.store, lanes.runner());
  });
  EXPECT_EQ(bad.code, AgentError::Code::badInput);
  EXPECT_EQ(bad.detail.at("field"), JSONValue("title"));

  auto request = localeEdit(Platform::ios, "en-US", "name", "Tide Tracker 2");
  request.prevHash = MetadataStore::contentHash("something else");
  auto stale = agentFailure([&] { MetadataEditFlow::runForAgent(request, project.store, lanes.runner()); });
  EXPECT_EQ(stale.code, AgentError::Code::conflict);
  EXPECT_EQ(stale.message, "name changed on disk since prevHash");
  EXPECT_EQ(stale.detail.at("reason"), JSONValue("stale_hash"));
  EXPECT_EQ(stale.detail.at("current"), JSONValue("Tide Tracker"));
  EXPECT_EQ(stale.detail.at("hash"), JSONValue(MetadataStore::contentHash("Tide Tracker")));
  EXPECT_EQ(readFile(project.ios("en-US/name.txt")), "Tide Tracker");
  // A retry with the hash from the error goes through.
  request.prevHash = stale.detail.at("hash").stringValue();
  EXPECT_EQ(MetadataEditFlow::runForAgent(request, project.store, lanes.runner()).content, "Tide Tracker 2");

  request.content = repeated("n", 31);
  auto over = agentFailure([&] { MetadataEditFlow::runForAgent(request, project.store, lanes.runner()); });
  EXPECT_EQ(over.code, AgentError::Code::validationFailed);
  EXPECT_EQ(over.detail.at("findings"),
            JSONValue(JSONValue::Array{JSONValue::object(
                {{"field", "name"}, {"message", "31/30 chars — name exceeds limit"}, {"severity", "blocker"}})}));

  writeFile(project.ios("en-US/subtitle.txt"), std::string("\xC0\xC1"));
  auto unreadable = agentFailure([&] {
    auto edit = localeEdit(Platform::ios, "en-US", "subtitle", "x");
    edit.prevHash = MetadataEditFlow::emptyHash();
    MetadataEditFlow::runForAgent(edit, project.store, lanes.runner());
  });
  EXPECT_EQ(unreadable.code, AgentError::Code::internalError);
  EXPECT_EQ(unreadable.detail.at("correlationId").stringValue()->size(), 36u);

  for (const auto& [appId, timeout] : lanes.asked) {
    EXPECT_EQ(appId, "com.quorlin.tides");
    EXPECT_EQ(timeout, std::chrono::seconds(20));
  }
}

TEST(MetadataEditFlow, BusyLaneWritesNothing) {
  ListingProjectWithStore project;
  FakeLanes lanes;
  lanes.busy = true;
  auto busy = agentFailure([&] {
    MetadataEditFlow::runForAgent(localeEdit(Platform::android, "en-US", "title", "New"), project.store,
                                  lanes.runner());
  });
  EXPECT_EQ(busy.code, AgentError::Code::busy);
  EXPECT_EQ(readFile(project.android("en-US/title.txt")), "Tide Tracker");
}

TEST(MetadataEditFlow, DemoPasswordNeverReachesTheAgent) {
  ListingProjectWithStore project;
  FakeLanes lanes;
  MetadataEditFlow::Request request;
  request.appId = "com.quorlin.tides";
  request.platform = Platform::ios;
  request.scope = Scope::iosReviewInformation;
  request.field = "demo_password";
  request.content = "s3cret-pass";
  request.prevHash = MetadataStore::contentHash("wrong");

  auto stale = agentFailure([&] { MetadataEditFlow::runForAgent(request, project.store, lanes.runner()); });
  EXPECT_EQ(stale.detail.at("current"), JSONValue("(redacted)"));
  EXPECT_EQ(stale.jsonPayload().encoded().find("hunter2"), std::string::npos);

  request.prevHash = stale.detail.at("hash").stringValue();
  MetadataField written = MetadataEditFlow::runForAgent(request, project.store, lanes.runner());
  EXPECT_EQ(written.content, "(redacted)");
  EXPECT_EQ(written.hash, MetadataStore::contentHash("s3cret-pass"));
  EXPECT_EQ(readFile(project.ios("review_information/demo_password.txt")), "s3cret-pass");

  // Other review fields come back as written; the window's path is not masked.
  request.field = "demo_user";
  request.content = "tester";
  request.prevHash.reset();
  EXPECT_EQ(MetadataEditFlow::runForAgent(request, project.store, lanes.runner()).content, "tester");
  request.field = "demo_password";
  EXPECT_EQ(MetadataEditFlow::runLocked(request, project.store).content, "tester");
}

TEST(MetadataEditFlow, ConcurrentWritersWithOneHashOnlyOneWins) {
  ListingProjectWithStore project;
  const std::string hash = project.store.readField("en-US", "title", Platform::android).hash;
  std::atomic<int> wins{0}, conflicts{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([&, i] {
      auto request = localeEdit(Platform::android, "en-US", "title", "Writer " + std::to_string(i));
      request.prevHash = hash;
      try {
        MetadataEditFlow::runLocked(request, project.store);
        ++wins;
      } catch (const MetadataError& error) {
        if (error.kind() == MetadataError::Kind::conflict) ++conflicts;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(wins.load(), 1);
  EXPECT_EQ(conflicts.load(), 7);
}
