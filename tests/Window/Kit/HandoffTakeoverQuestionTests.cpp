// The takeover question: its texts by what is known of the running hand-off, Return keeping the
// running one, and an answer reaching a start that waits on a worker.
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <thread>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/HandoffTakeoverQuestion.hpp"

namespace tw::testing {
namespace {

using namespace std::chrono_literals;

const std::string takeover =
    " Taking over replaces its staged input and pastes a new prompt; whoever started it will read your result "
    "instead of theirs.";

TEST(HandoffTakeoverQuestionTest, TheStartedSentenceSaysWhatIsKnown) {
  const Instant now = std::chrono::system_clock::now();
  struct Case {
    std::optional<std::string> by;
    std::optional<Instant> at;
    std::string started;
  };
  const Case cases[] = {
      {"you", now - 5min, "Started by you 5 minutes ago."},
      {"Codex", std::nullopt, "Started by Codex."},
      {std::nullopt, now - 2h, "Started 2 hours ago."},
      {std::nullopt, std::nullopt, "Started."},
  };
  for (const Case& c : cases) {
    const HandoffTakeoverTexts texts = handoffTakeoverTexts("cs_review_inbox", c.by, c.at, now);
    EXPECT_EQ(texts.message, "A cs_review_inbox handoff is already running");
    EXPECT_EQ(texts.informative, c.started + takeover);
  }
}

// Answers the next modal question by pressing the named button, or Return when none is named.
void answerNextQuestion(const QString& button) {
  QTimer::singleShot(50, [button] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return answerNextQuestion(button);
    saveScreenshot(box, "kit-handoff-takeover");
    if (button.isEmpty()) {
      QTest::keyClick(box, Qt::Key_Return);
    } else {
      box->findChild<QPushButton*>(button)->click();
    }
  });
}

TEST(HandoffTakeoverQuestionTest, ReturnKeepsItAndOnlyTakeOverAnswersYes) {
  offscreenApplication();
  answerNextQuestion({});
  EXPECT_FALSE(askHandoffTakeover(nullptr, "privacy", "<b>x</b>", std::nullopt));
  answerNextQuestion(QStringLiteral("handoff-takeover-take-over"));
  EXPECT_TRUE(askHandoffTakeover(nullptr, "privacy", std::nullopt, std::nullopt));
}

TEST(HandoffTakeoverQuestionTest, AStartOnAWorkerWaitsForTheGuiThreadsAnswer) {
  offscreenApplication();
  const HandoffTakeoverAsker ask = handoffTakeoverAsker();
  answerNextQuestion(QStringLiteral("handoff-takeover-take-over"));
  std::atomic<int> answer{-1};
  std::jthread worker([&] { answer = ask("title", std::nullopt, std::nullopt) ? 1 : 0; });
  ASSERT_TRUE(pumpUntil([&] { return answer.load() != -1; }));
  EXPECT_EQ(answer.load(), 1);
}

}  // namespace
}  // namespace tw::testing
