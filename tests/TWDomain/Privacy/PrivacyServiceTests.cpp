#include <gtest/gtest.h>

#include "TWDomain/Privacy/PrivacyFlow.hpp"
#include "TWDomain/Privacy/PrivacyMarkerStore.hpp"
#include "TWDomain/Privacy/PrivacyService.hpp"
#include "TWDomain/Questionnaires/AnswersIO.hpp"
#include "agent-protocol/AgentError.hpp"
#include "tests/TWDomain/Publishing/PagesRepoFixture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::PagesSite;
using testsupport::readText;
using testsupport::writeText;
using Kind = PrivacyServiceError::Kind;

PrivacyService serviceFor(const PagesSite& site, std::string baseURL = "https://me.github.io") {
  PrivacyService service;
  service.publisher = std::make_shared<GitHubPagesPublisher>();
  service.githubPages = [repo = site.clone(), baseURL] {
    return std::optional(PrivacyService::GithubPagesSettings{repo, baseURL});
  };
  service.copyrightHolder = [] { return std::string("Holder Ltd"); };
  service.reviewEmail = [] { return std::string(); };
  return service;
}

PrivacyGenerateRequest request(std::string intro, std::optional<std::string> locale = std::nullopt) {
  PrivacyGenerateRequest built;
  built.introParagraph = std::move(intro);
  built.locale = std::move(locale);
  return built;
}

std::optional<Kind> failureKind(const std::function<void()>& work) {
  try {
    work();
  } catch (const PrivacyServiceError& error) {
    return error.kind;
  }
  return std::nullopt;
}

TEST(PrivacyServiceTests, GenerateValidatesAndWritesThePolicyWithItsMarker) {
  PagesSite site;
  const auto project = site.project("tide");
  const PrivacyService service = serviceFor(site);
  EXPECT_EQ(failureKind([&] { service.generate(project, "tide", request("")); }), Kind::introInvalid);
  EXPECT_EQ(failureKind([&] { service.generate(project, "tide", request(std::string(2001, 'a'))); }), Kind::introInvalid);
  EXPECT_EQ(failureKind([&] { service.generate(project, "tide", request("Hi", "fr")); }), Kind::localeUnsupported);

  const auto result = service.generate(project, "tide", {" ", std::nullopt, std::string("  "), std::nullopt, "whenever"});
  EXPECT_EQ(result.locale, "en-US");
  EXPECT_NE(result.markdown.find("# Privacy Policy for tide\n\n**Effective Date:** whenever\n\nBy using"), std::string::npos);
  EXPECT_TRUE(result.markdown.ends_with("**Holder Ltd**\n"));
  const auto marker = PrivacyMarkerStore::read(project);
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->skill, "tovrik-deterministic");
  EXPECT_EQ(marker->markdown, result.markdown);
}

TEST(PrivacyServiceTests, FailedGenerationKeepsTheEarlierPolicy) {
  PagesSite site;
  const auto project = site.project("tide");
  PrivacyService service = serviceFor(site);
  PrivacyMarkerStore::write(project, "agent-written policy", "fr", "French", "Tide", "/kel-flutter-privacy-policy",
                            std::chrono::system_clock::now());
  service.detector = [](auto&&...) {
    DetectedDataProfile profile;
    profile.parseFailures = {"pubspec.yaml (no parseable dependencies map)"};
    return profile;
  };
  EXPECT_EQ(failureKind([&] { service.generate(project, "tide", request("Hi")); }), Kind::generationFailed);
  ASSERT_TRUE(PrivacyMarkerStore::read(project));
  EXPECT_EQ(PrivacyMarkerStore::read(project)->markdown, "agent-written policy");
}

TEST(PrivacyServiceTests, PublishRecordsTheAddressInTheAnswers) {
  PagesSite site;
  const auto project = site.project("tide", {"en-US"});
  const std::string markdown = "\x1b[1m# Policy\x1b[0m\n\nNothing is collected here.\n";
  EXPECT_EQ(failureKind([&] { serviceFor(site).publish(project, "tide", "too short", false); }), Kind::markdownInvalid);
  EXPECT_EQ(failureKind([&] { serviceFor(site, "me.github.io").publish(project, "tide", markdown, false); }),
            Kind::noPagesBaseURL);
  EXPECT_TRUE(serviceFor(site, "").publish(project, "tide", markdown, true).dryRun);
  EXPECT_FALSE(std::filesystem::exists(project / "answers.json"));

  const auto outcome = serviceFor(site, "  HTTPS://me.github.io").publish(project, "tide", markdown, false);
  EXPECT_TRUE(outcome.changed);
  const OrderedJSON answers = AnswersIO::readAndroid(project);
  const OrderedJSON* url = AnswersIO::valueAtDottedKey(answers, "publishing.privacy_policy_url");
  ASSERT_TRUE(url && url->stringValue());
  EXPECT_EQ(*url->stringValue(), "  HTTPS://me.github.io/apps/tide/privacy-policy/");
  EXPECT_EQ(readText(site.clone() / "apps/tide/privacy-policy/index.html").find("\x1b"), std::string::npos);

  writeText(project / "answers.json", R"({"publishing": "not an object"})");
  EXPECT_THROW(serviceFor(site).publish(project, "tide", markdown + "Changed.\n", false), AnswersError);
}

TEST(PrivacyFlowTests, FailuresMapToAgentErrors) {
  const auto mapped = [](auto error) { return PrivacyFlow::agentError(std::make_exception_ptr(error)).jsonPayload().encoded(); };
  const std::vector<std::pair<std::string, std::string>> cases{
      {mapped(PrivacyServiceError(Kind::localeUnsupported, "fr")), "locale fr is not supported"},
      {mapped(PrivacyServiceError(Kind::introInvalid, "introParagraph exceeds 2000 characters")), "\"blocker\""},
      {mapped(PrivacyServiceError::fromPublish(PublishError("dirty_tree", "dirty"))), "\"reason\":\"dirty_tree\""},
      {mapped(PrivacyServiceError::fromPublish(PublishError("push_failed", "rejected"))), "push_failed: rejected"},
      {mapped(PrivacyServiceError::fromPublish(PublishError("invalid_slug", "bad"))), "\"field\":\"appId\""},
      {mapped(PrivacyServiceError(Kind::noPagesRepo, "")), "\"integration\":\"github_pages\""},
      {mapped(AnswersError(422, "parent of leaf is not an object")), "parent of leaf is not an object"},
  };
  for (const auto& [json, expected] : cases) EXPECT_NE(json.find(expected), std::string::npos) << json;

  const JSONValue payload = PrivacyFlow::publishPayload({"u", "h", true, std::nullopt, {}, true, std::nullopt});
  EXPECT_TRUE(payload["commitSha"]->isNull());
  EXPECT_EQ(payload["renderedHtmlBytes"]->intValue(), 0);
}

}  // namespace
}  // namespace tw
