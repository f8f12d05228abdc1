// The git status texts, and the overview card and portfolio glance over real repositories.
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/Git/GitStatusTexts.hpp"
#include "Tidewell/Window/Screens/Git/GitStatusViews.hpp"
#include "Tidewell/Window/Screens/Git/GitTabModel.hpp"
#include "tests/Window/WindowFixture.hpp"
#include "tests/support/TestGitRepo.hpp"

namespace tw {
namespace {

using testing::pumpUntil;

GitStatus okStatus(int staged, int unstaged, int untracked, bool upstream, int ahead, int behind) {
  GitStatus status;
  status.state = GitStatus::State::ok;
  status.branch = "main";
  status.staged = staged;
  status.unstaged = unstaged;
  status.untracked = untracked;
  status.dirtyCount = staged + unstaged + untracked;
  status.hasUpstream = upstream;
  status.ahead = ahead;
  status.behind = behind;
  return status;
}

TEST(GitStatusTexts, SummaryBreakdownAndAheadBehind) {
  struct Case {
    GitStatus status;
    std::string summary, breakdown, moves;
  };
  const Case cases[] = {
      {okStatus(0, 0, 0, false, 0, 0), "clean", "", ""},
      {okStatus(2, 0, 1, true, 0, 0), "3 changed", "2 staged · 1 untracked", ""},
      {okStatus(0, 1, 0, true, 2, 3), "1 changed", "1 unstaged", "↑2 ↓3"},
      {okStatus(0, 0, 0, true, 0, 4), "clean", "", "↓4"},
      {okStatus(0, 0, 0, false, 5, 0), "clean", "", ""},  // counts mean nothing without an upstream
      {GitStatus::notARepo(), "not a git repo", "", ""},
      {GitStatus::unavailable("no git"), "git unavailable", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GitStatusTexts::summaryLine(c.status), c.summary);
    EXPECT_EQ(GitStatusTexts::changeBreakdown(c.status), c.breakdown);
    EXPECT_EQ(GitStatusTexts::aheadBehindText(c.status), c.moves);
  }
}

TEST(GitStatusTexts, GlanceHelpAndWhichNoticesConcernAFolder) {
  const auto now = std::chrono::system_clock::now();
  EXPECT_EQ(GitStatusTexts::glanceHelp(GitStatus::unavailable("broken"), now), "git unavailable: broken");
  auto status = okStatus(1, 0, 0, true, 0, 0);
  status.lastCommit = GitCommit{"abc1234", "Ann", "Fix it", "2026-01-01T00:00:00Z", now - std::chrono::hours(2)};
  const std::string help = GitStatusTexts::glanceHelp(status, now);
  EXPECT_EQ(help.substr(0, help.rfind('\n')),
            "main\n1 changed — 1 staged\nup to date with upstream\nlast commit 2h ago: Fix it");

  EXPECT_TRUE(GitStatusTexts::concernsGitPath("", "/p/app"));
  EXPECT_TRUE(GitStatusTexts::concernsGitPath("/p/app", "/p/app"));
  EXPECT_TRUE(GitStatusTexts::concernsGitPath("/p", "/p/app"));
  EXPECT_TRUE(GitStatusTexts::concernsGitPath("/p/", "/p/app"));
  EXPECT_FALSE(GitStatusTexts::concernsGitPath("/p/ap", "/p/app"));
  EXPECT_FALSE(GitStatusTexts::concernsGitPath("/q", "/p/app"));
}

class GitStatusViewsTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    open(false);
  }
  WindowContext context() {
    return WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(), notices_.get()};
  }
};

TEST_F(GitStatusViewsTest, CardAndGlanceFollowAnOperationOnTheirRepository) {
  const auto repo = home_ / "alpha";
  testsupport::initRepository(repo);
  testsupport::commitFile(repo, "README.md", "hello\n", "first");
  writeFile(repo / "new.txt", "x\n");

  bool opened = false;
  GitStatusCard card(context(), repo.string(), [&] { opened = true; });
  GitStatusGlance glance(context(), repo.string(), true);
  card.resize(420, 220);
  card.show();
  ASSERT_TRUE(pumpUntil([&] { return card.status() && glance.status(); }));
  EXPECT_EQ(card.status()->dirtyCount, 1);
  EXPECT_TRUE(glance.text().startsWith("main  1"));
  testing::saveScreenshot(&card, "git-status-card");
  card.findChild<QPushButton*>("overview-git-open")->click();
  EXPECT_TRUE(opened);

  // A commit through the Git tab's runner announces the repository; both read again.
  GitTabModel model(services_, "alpha", repo.string());
  bool refreshed = false;
  model.refresh([&] { refreshed = true; });
  ASSERT_TRUE(pumpUntil([&] { return refreshed; }));
  model.setCommitMessage("add new");
  std::optional<bool> committed;
  ASSERT_TRUE(model.commit([&](bool ok) { committed = ok; }));
  ASSERT_TRUE(pumpUntil([&] { return committed.has_value(); }));
  ASSERT_TRUE(pumpUntil([&] { return card.status()->dirtyCount == 0 && glance.status()->dirtyCount == 0; }));
  EXPECT_TRUE(glance.text().startsWith("main  clean"));
}

TEST_F(GitStatusViewsTest, CardShowsANoticeOutsideARepository) {
  const auto folder = home_ / "plain";
  std::filesystem::create_directories(folder);
  GitStatusCard card(context(), folder.string());
  GitStatusGlance glance(context(), folder.string(), false);
  ASSERT_TRUE(pumpUntil([&] { return card.status() && glance.status(); }));
  bool noticeShown = false;
  for (auto* label : card.findChildren<QLabel*>()) noticeShown |= label->text() == "Not a git repository";
  EXPECT_TRUE(noticeShown);
  EXPECT_EQ(card.findChild<QPushButton*>("overview-git-open"), nullptr);
  EXPECT_EQ(glance.text(), "—");
  EXPECT_EQ(glance.toolTip(), "Not a git repository");
}

}  // namespace
}  // namespace tw
