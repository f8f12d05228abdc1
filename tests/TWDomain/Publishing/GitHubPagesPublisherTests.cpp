#include <gtest/gtest.h>

#include <future>

#include "TWDomain/Publishing/GitHubPagesPublisher.hpp"
#include "tests/TWDomain/Publishing/PagesRepoFixture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using testsupport::gitIn;
using testsupport::PagesSite;
using testsupport::readText;
using testsupport::writeText;

const std::string kPolicy = "# Privacy\n\nWe keep nothing. <script>x()</script>\n";

std::string publishErrorCode(const std::function<void()>& work) {
  try {
    work();
  } catch (const PublishError& error) {
    return error.code + ": " + error.message;
  }
  return "no error";
}

TEST(GitHubPagesPublisherTests, SlugRuleIsCheckedBeforeTheRepository) {
  GitHubPagesPublisher publisher;
  for (const std::string& slug : std::vector<std::string>{"", "_a", "-a", "a b", "a.b", "\u00e9t\u00e9", std::string(81, 'a')}) {
    EXPECT_EQ(publishErrorCode([&] { publisher.publish("/nonexistent", "https://x", slug, "", "/p", kPolicy, true); })
                  .substr(0, 12),
              "invalid_slug")
        << slug;
  }
  for (const std::string& slug : std::vector<std::string>{"a", "7", std::string(80, 'a')}) EXPECT_TRUE(GitHubPagesPublisher::isValidSlug(slug));
  EXPECT_EQ(publishErrorCode([&] { publisher.publish("/nonexistent", "https://x", "a", "", "/p", kPolicy, true); }),
            "no_repo: github pages repo not found at /nonexistent");
}

TEST(GitHubPagesPublisherTests, DryRunRendersWithoutTouchingTheRepository) {
  PagesSite site;
  gitIn(site.clone(), {"remote", "remove", "origin"});
  writeText(site.clone() / "index.html", "dirty");
  GitHubPagesPublisher publisher;
  const PublishResult result =
      publisher.publish(site.clone(), "https://me.github.io/", "app", "", site.project("app"), kPolicy, true);
  EXPECT_EQ(result.url, "https://me.github.io//apps/app/privacy-policy/");
  EXPECT_TRUE(result.changed);
  EXPECT_TRUE(result.dryRun);
  ASSERT_TRUE(result.renderedHtml);
  EXPECT_NE(result.renderedHtml->find("<title>Privacy Policy \u2014 app</title>"), std::string::npos);
  EXPECT_EQ(result.renderedHtml->find("<script>x()"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(site.clone() / "apps"));
}

TEST(GitHubPagesPublisherTests, PublishCommitsPushesAndWritesListingAddresses) {
  PagesSite site;
  const auto project = site.project("app", {"en-US", "de-DE"});
  writeText(project / "android/fastlane/metadata/android/notes.txt", "a file, not a locale");
  GitHubPagesPublisher publisher;
  const PublishResult first = publisher.publish(site.clone(), "https://me.github.io", "app", "App", project, kPolicy, false);
  EXPECT_TRUE(first.changed);
  ASSERT_TRUE(first.commitSha);
  EXPECT_EQ(first.localesWritten, (std::vector<std::string>{"de-DE", "en-US"}));
  EXPECT_EQ(readText(project / "android/fastlane/metadata/android/en-US/privacy_url.txt"),
            "https://me.github.io/apps/app/privacy-policy/\n");
  EXPECT_NE(site.remoteLog().find("add privacy policy for app"), std::string::npos);
  EXPECT_NE(readText(site.clone() / "apps/index.html").find("<strong>App</strong>"), std::string::npos);

  const PublishResult again = publisher.publish(site.clone(), "https://me.github.io", "app", "App", project, kPolicy, false);
  EXPECT_FALSE(again.changed);
  EXPECT_FALSE(again.commitSha);
  EXPECT_EQ(again.localesWritten, first.localesWritten);

  // Another project with the same id must not overwrite the page.
  EXPECT_EQ(publishErrorCode([&] {
              publisher.publish(site.clone(), "https://me.github.io", "app", "", site.project("other"), kPolicy, true);
            }).substr(0, 14),
            "slug_collision");
}

TEST(GitHubPagesPublisherTests, RejectedPushIsRebasedAndRetried) {
  PagesSite site;
  const auto project = site.project("app");
  GitHubPagesPublisher publisher;
  publisher.publish(site.clone(), "https://me.github.io", "app", "", project, kPolicy, false);
  // The remote moves on between our fetch and our push: a pre-push hook lands a commit first.
  const auto other = site.otherClone();
  writeText(other / "news.html", "news");
  gitIn(other, {"add", "news.html"});
  gitIn(other, {"commit", "-q", "-m", "news"});
  testsupport::writeScript(site.clone() / ".git/hooks/pre-push",
                           "rm \"$0\"\nunset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE\ncd '" + other.string() + "' && git push -q origin main\nexit 0\n");
  const PublishResult result =
      publisher.publish(site.clone(), "https://me.github.io", "app", "", project, kPolicy + "More.\n", false);
  EXPECT_TRUE(result.changed);
  const std::string log = site.remoteLog();
  EXPECT_NE(log.find("update privacy policy for app"), std::string::npos);
  EXPECT_NE(log.find("news"), std::string::npos);
}

TEST(GitHubPagesPublisherTests, RepositoryChecksRefuseUnsafeStates) {
  PagesSite site;
  const auto project = site.project("app");
  GitHubPagesPublisher publisher;
  const auto publishCode = [&] {
    return publishErrorCode([&] { publisher.publish(site.clone(), "https://x", "app", "", project, kPolicy, false); });
  };
  writeText(site.clone() / "index.html", "edited");
  writeText(site.clone() / "untracked.txt", "ignored");
  EXPECT_EQ(publishCode(),
            "dirty_tree: github pages working tree has uncommitted *tracked* changes outside the privacy files: "
            "[\"index.html\"]");
  gitIn(site.clone(), {"checkout", "--", "index.html"});

  gitIn(site.clone(), {"remote", "set-url", "origin", "http://user:s3cretT0ken@example.com/site.git"});
  const std::string refused = publishCode();
  EXPECT_EQ(refused.substr(0, 23), "unknown_remote_protocol");
  EXPECT_EQ(refused.find("s3cretT0ken"), std::string::npos);

  // An unreachable remote whose address carries a token: git's error reaches the user without it.
  gitIn(site.clone(), {"remote", "set-url", "origin", "https://user:s3cretT0ken@127.0.0.1:1/site.git"});
  const std::string unreachable = publishCode();
  EXPECT_EQ(unreachable.substr(0, 16), "git_fetch_failed") << unreachable;
  EXPECT_EQ(unreachable.find("s3cretT0ken"), std::string::npos) << unreachable;

  gitIn(site.clone(), {"remote", "remove", "origin"});
  EXPECT_EQ(publishCode().substr(0, 9), "no_remote");
}

TEST(GitHubPagesPublisherTests, PublishesToOneRepositoryRunInTurn) {
  PagesSite site;
  GitHubPagesPublisher publisher;
  std::vector<std::future<PublishResult>> runs;
  for (const std::string& name : std::vector<std::string>{"one", "two", "three"}) {
    const auto project = site.project(name);
    runs.push_back(std::async(std::launch::async, [&publisher, &site, name, project] {
      return publisher.publish(site.clone(), "https://x", name, "", project, kPolicy, false);
    }));
  }
  for (auto& run : runs) EXPECT_TRUE(run.get().changed);
  const std::string index = readText(site.clone() / "apps/index.html");
  for (const char* name : {"one", "two", "three"}) EXPECT_NE(index.find(std::string("/apps/") + name), std::string::npos);
}

}  // namespace
}  // namespace tw
