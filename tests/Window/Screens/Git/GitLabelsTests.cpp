// The Git tab's words for change kinds and staging, its placeholders' fixed shapes, and the
// pieces of the portfolio's git glance.
#include <gtest/gtest.h>

#include <tuple>

#include "Tidewell/Window/Screens/Git/GitLabels.hpp"
#include "Tidewell/Window/Screens/Git/GitSkeletons.hpp"
#include "Tidewell/Window/Screens/Git/GitStatusViews.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using Kind = GitFileChange::Kind;

GitFileChange change(Kind kind, bool staged, bool unstaged, std::optional<std::string> detail = std::nullopt) {
  GitFileChange made;
  made.path = "lib/main.dart";
  made.kind = kind;
  made.staged = staged;
  made.unstaged = unstaged;
  made.conflictDetail = std::move(detail);
  return made;
}

TEST(GitLabels, StatusSummaryNamesTheKindAndTheStagingOrTheConflict) {
  const std::pair<GitFileChange, const char*> cases[] = {
      {change(Kind::modified, true, false), "modified · staged"},
      {change(Kind::renamed, true, true), "renamed · staged + unstaged edits"},
      {change(Kind::untracked, false, false), "untracked"},
      {change(Kind::modified, false, true), "modified"},
      {change(Kind::typeChanged, true, false), "type changed · staged"},
      {change(Kind::conflicted, true, true, "both modified"), "conflicted — both modified"},
      {change(Kind::conflicted, true, false), "conflicted — unmerged"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(GitLabels::statusSummary(input), expected);
}

TEST(GitSkeletons, HistoryRowsRepeatTheirShapesFromTheIndexAlone) {
  EXPECT_DOUBLE_EQ(GitSkeletons::historySubjectFraction(7), GitSkeletons::historySubjectFraction(0));
  EXPECT_DOUBLE_EQ(GitSkeletons::historySubjectFraction(0), 0.62);
  const auto pieces = GitSkeletons::historyPieces(500);
  ASSERT_EQ(pieces.size(), 14u * 3);
  // Row 7: the subject at 62 % of the text width, the author line 96 + 18 × (7 mod 3) wide.
  EXPECT_DOUBLE_EQ(pieces[7 * 3 + 1].rect.width(), (500 - 90) * 0.62);
  EXPECT_DOUBLE_EQ(pieces[7 * 3 + 2].rect.width(), 114);
  EXPECT_DOUBLE_EQ(pieces[7 * 3 + 2].opacity, 0.7);
  EXPECT_EQ(GitSkeletons::historyPieces(500).front().rect, pieces.front().rect);
}

TEST(GitSkeletons, ChangesRowsAndCodeLinesHaveTheirFixedSizes) {
  std::vector<double> names;
  for (const auto& piece : GitSkeletons::changesRowPieces(380)) {
    if (piece.rect.height() == 9 && piece.rect.width() >= 70) names.push_back(piece.rect.width());
  }
  EXPECT_EQ(names, (std::vector<double>{70, 102, 134, 86, 118, 70, 102, 134, 86}));
  // A gutter starts the lines 8 from the edge, none 11.
  EXPECT_DOUBLE_EQ(GitSkeletons::codePieces(true, 600).front().rect.left(), 8);
  double leftmost = 1e9;
  for (const auto& piece : GitSkeletons::codePieces(false, 600)) leftmost = std::min(leftmost, piece.rect.left());
  EXPECT_GE(leftmost, 11);
  EXPECT_GE(GitSkeletons::codePieces(false, 600).front().rect.top(), 8);
}

TEST(GitStatusGlancePieces, DotCountMovesAndAgeFollowTheStatus) {
  testing::offscreenApplication();
  const auto now = std::chrono::system_clock::now();
  GitStatus status;
  status.state = GitStatus::State::ok;
  status.branch = "main";
  status.dirtyCount = 3;
  status.hasUpstream = true;
  status.ahead = 2;
  auto pieces = GitStatusGlance::pieces(status, true, now);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].text, "main");
  EXPECT_EQ(pieces[1].text, "3");
  EXPECT_EQ(pieces[2].text, QString::fromUtf8("↑2"));
  EXPECT_EQ(pieces[2].colour, QColor(0x00, 0x7a, 0xff));
  EXPECT_EQ(*GitStatusGlance::dotColour(status), QColor(0xff, 0x95, 0x00));

  status.behind = 3;
  status.dirtyCount = 0;
  pieces = GitStatusGlance::pieces(status, false, now);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].text, "clean");
  EXPECT_EQ(pieces[1].text, QString::fromUtf8("↑2 ↓3"));
  EXPECT_EQ(pieces[1].colour, QColor(0xff, 0x95, 0x00));
  EXPECT_EQ(*GitStatusGlance::dotColour(status), QColor(0x34, 0xc7, 0x59));

  status.state = GitStatus::State::notARepo;
  pieces = GitStatusGlance::pieces(status, true, now);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].text, QString::fromUtf8("—"));
  EXPECT_FALSE(GitStatusGlance::dotColour(status));
}

}  // namespace
}  // namespace tw
