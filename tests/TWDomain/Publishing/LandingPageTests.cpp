#include <gtest/gtest.h>

#include "TWDomain/Publishing/LandingPage.hpp"
#include "tests/TWDomain/Publishing/PagesRepoFixture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using State = LandingPageStatus::State;
using testsupport::gitIn;
using testsupport::PagesSite;
using testsupport::writeText;

TEST(LandingPageTests, ConfigurationAndFolderProblems) {
  testsupport::TempFolder folder;
  writeText(folder / "file", "x");
  EXPECT_EQ(LandingPage::evaluate("app", std::nullopt, "   ", "https://x", true).state, State::notConfigured);
  EXPECT_EQ(LandingPage::evaluate("app", std::nullopt, (folder / "file").string(), "", true).state, State::repoMissing);
  const auto badId = LandingPage::evaluate("my.app", std::nullopt, folder.str(), "https://x", true);
  EXPECT_EQ(badId.state, State::notCreated);
  EXPECT_FALSE(badId.slug);
  // Without git nothing is asked: a page on disk cannot be verified.
  writeText(folder / "apps/app/index.md", "hi");
  const auto noGit = LandingPage::evaluate("app", std::nullopt, folder.str(), "https://x//", false,
                                           [](auto&&...) -> LandingPage::GitRun { throw std::logic_error("ran git"); });
  EXPECT_EQ(noGit.state, State::unverified);
  EXPECT_EQ(noGit.url, "https://x/apps/app/");
}

TEST(LandingPageTests, SlugFromThePolicyAddressWhenTheIdIsNotAFolderName) {
  EXPECT_EQ(LandingPage::slugCandidates("my.app", "https://x/apps/myapp/privacy-policy/", "https://x"),
            (std::vector<std::string>{"myapp"}));
  EXPECT_EQ(LandingPage::slugCandidates("myapp", "https://x/apps/myapp/privacy-policy/", "https://x"),
            (std::vector<std::string>{"myapp"}));
  EXPECT_EQ(LandingPage::slugCandidates("a", "https://x/apps/b/", ""), (std::vector<std::string>{"a"}));
}

TEST(LandingPageTests, StatesFollowTheRepository) {
  PagesSite site;
  const std::string repo = site.clone().string();
  const auto check = [&] { return LandingPage::evaluate("app", std::nullopt, repo, "https://x", true); };
  EXPECT_EQ(check().state, State::notCreated);
  writeText(site.clone() / "apps/app/index.html", "page");
  EXPECT_EQ(check().state, State::notCommitted);
  gitIn(site.clone(), {"add", "apps"});
  gitIn(site.clone(), {"commit", "-q", "-m", "page"});
  EXPECT_EQ(check().state, State::notPushed);
  gitIn(site.clone(), {"push", "-q", "origin", "main"});
  EXPECT_EQ(check().state, State::published);
  EXPECT_FALSE(check().detail);

  writeText(site.clone() / "apps/app/a.css", "a");
  gitIn(site.clone(), {"add", "apps"});
  gitIn(site.clone(), {"commit", "-q", "-m", "css"});
  for (const char* name : {"b", "c", "d"}) writeText(site.clone() / "apps/app" / name, "x");
  const auto busy = check();
  EXPECT_EQ(busy.state, State::published);
  EXPECT_EQ(busy.detail, "1 local commit not pushed yet; 3 uncommitted changes");

  std::filesystem::remove_all(site.clone() / "apps");
  const auto upstreamOnly = check();
  EXPECT_EQ(upstreamOnly.state, State::published);
  EXPECT_FALSE(upstreamOnly.pagePath);
  EXPECT_EQ(upstreamOnly.detail->rfind("Not in your local checkout", 0), 0u);
}

}  // namespace
}  // namespace tw
