// The conversation view over a real session model: transcript rows, following, banners, the
// request dock's rules and the composer. Screenshots for review.
#include <QApplication>
#include <QInputMethodEvent>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Screens/Agents/ComposerView.hpp"
#include "Tidewell/Window/Screens/Agents/ConversationRowDocument.hpp"
#include "Tidewell/Window/Screens/Agents/ConversationTranscript.hpp"
#include "Tidewell/Window/Screens/Agents/ConversationView.hpp"
#include "tests/Window/Screens/TerminalPanel/TerminalSessionFixture.hpp"

namespace tw {
namespace {

using testing::pumpUntil;
using testing::saveScreenshot;
using Phase = AgentTranscriptMeta::Phase;

AgentItem item(const std::string& id, AgentItem::Kind kind) { return {id, std::chrono::system_clock::now(), std::move(kind)}; }

AgentItem user(const std::string& id, const std::string& text) {
  AgentUserMessage message;
  message.text = text;
  return item(id, message);
}

AgentItem assistant(const std::string& id, const std::string& text) { return item(id, AgentAssistantText{text, true}); }

AgentRequest permission(const std::string& id, std::optional<std::string> command = "ls -la") {
  AgentPermissionPrompt prompt;
  prompt.toolName = "Bash";
  prompt.title = "List files";
  prompt.command = std::move(command);
  return {id, std::nullopt, prompt};
}

class ConversationViewTest : public testing::TerminalSessionTest {
 protected:
  void SetUp() override {
    TerminalSessionTest::SetUp();
    makeRegistry("exec cat\n");
    makeModel(AgentEngine::structured, false);
  }
  void TearDown() override {
    view_.reset();
    TerminalSessionTest::TearDown();
  }

  ConversationView& show(std::set<std::string> expanded = {}) {
    ConversationView::Options options;
    options.expanded = std::move(expanded);
    options.attachesOnAppear = false;
    options.respond = [this](const AgentRequest& request, const AgentDecision& decision) {
      decisions_.emplace_back(request.id, decision);
    };
    options.now = [this] { return clock_; };
    view_ = std::make_unique<ConversationView>(*model_, std::move(options));
    view_->resize(720, 560);
    view_->show();
    return *view_;
  }

  void transcript(std::vector<AgentItem> items, AgentTranscriptMeta meta = {}) {
    if (meta.phase == Phase::connecting) meta.phase = Phase::idle;
    model_->applySnapshot({std::move(items), std::move(meta)});
  }

  void status(bool running) {
    AgentSessionStatus status;
    status.appID = "notes";
    status.running = running;
    status.engine = AgentEngine::structured;
    model_->applyConversationFrame(ConversationFrame{ConversationFrame::Kind::status, {}, {}, {}, status, {}});
  }

  template <class T = QWidget>
  T* child(const char* name) const {
    return view_->findChild<T*>(QString::fromLatin1(name));
  }
  bool shown(const char* name) const { return child(name) && child(name)->isVisible(); }

  std::unique_ptr<ConversationView> view_;
  std::vector<std::pair<std::string, AgentDecision>> decisions_;
  RequestDock::Clock::time_point clock_ = RequestDock::Clock::now();
};

TEST_F(ConversationViewTest, AnEmptyTranscriptShowsConnectingTheIntroductionOrNothing) {
  auto& view = show();
  ASSERT_TRUE(shown("conversation-connecting")) << "a fresh model's phase is connecting";
  EXPECT_EQ(child("conversation-connecting")->accessibleName(), "Connecting to claude");
  saveScreenshot(&view, "conversation-connecting");

  transcript({});
  EXPECT_FALSE(shown("conversation-connecting"));
  EXPECT_FALSE(shown("conversation-intro")) << "no session status: blank";
  status(true);
  ASSERT_TRUE(shown("conversation-intro"));
  EXPECT_EQ(child<QLabel>("conversation-intro-title")->text(), "Ask claude about Notes");
  status(false);
  EXPECT_FALSE(shown("conversation-intro"));
}

TEST_F(ConversationViewTest, RowsShowAgentTextLiterallyAndExpandOnlyWhatWasOpened) {
  AgentToolCall call;
  call.name = "Bash";
  call.category = AgentToolCall::Category::command;
  call.title = "make test";
  call.output = "all 12 passed";
  call.exitCode = 2;
  call.status = AgentToolCall::Status::failed;
  AgentTurnSummary summary;
  summary.durationMs = 12400;
  summary.costUSD = 0.032;
  transcript({user("u1", "<b>x</b><img src=file:///etc/hostname>"),
              assistant("a1", "## Plan\n\nRun **the** tests <i>now</i>.\n\n```bash\nmake test\n```\n"),
              item("r1", AgentReasoningText{"secret thoughts"}), item("t1", call), item("n1", AgentNotice{AgentNotice::Level::warning, "Careful"}),
              item("e1", summary)});
  auto& view = show();
  auto* list = view.transcript();
  ASSERT_TRUE(shown("conversation-transcript"));
  EXPECT_TRUE(list->rowText("u1").contains("<b>x</b><img src=file:///etc/hostname>"));
  EXPECT_TRUE(list->rowText("u1").contains("You"));
  const QString answer = list->rowText("a1");
  EXPECT_TRUE(answer.contains("Plan") && answer.contains("Run the tests <i>now</i>.")) << answer.toStdString();
  EXPECT_TRUE(answer.contains("bash") && answer.contains("Copy"));
  EXPECT_TRUE(list->rowText("r1").contains("Thinking"));
  EXPECT_FALSE(list->rowText("r1").contains("secret thoughts")) << "reasoning starts collapsed";
  EXPECT_TRUE(list->rowText("t1").contains("Ran") && list->rowText("t1").contains("exit 2"));
  EXPECT_FALSE(list->rowText("t1").contains("all 12 passed"));
  EXPECT_TRUE(list->rowText("e1").contains("Done · 12.4 s · $0.032"));

  ASSERT_TRUE(list->activateAnchor("t1", ConversationRowDocument::toggleAnchor));
  EXPECT_TRUE(list->rowText("t1").contains("all 12 passed"));
  EXPECT_FALSE(list->rowText("r1").contains("secret thoughts")) << "other rows stay as they were";

  ASSERT_TRUE(list->activateAnchor("a1", ConversationRowDocument::copyPrefix + "0"));
  EXPECT_EQ(QApplication::clipboard()->text(), "make test");
  EXPECT_TRUE(list->rowText("a1").contains("Copied"));

  // A later change keeps the expansion.
  AgentItem more = user("u2", "next");
  model_->applyConversationFrame(ConversationFrame{ConversationFrame::Kind::upsert, {}, more, {}, {}, {}});
  EXPECT_TRUE(list->rowText("t1").contains("all 12 passed"));
  EXPECT_TRUE(list->expanded().count("t1"));
  saveScreenshot(&view, "conversation-filled");
}

TEST_F(ConversationViewTest, ALongTranscriptBuildsOnlyWhatItShowsAndADeltaOnlyItsOwnRow) {
  std::vector<AgentItem> items;
  for (int i = 0; i < 400; ++i) items.push_back(assistant("a" + std::to_string(i), "Paragraph **" + std::to_string(i) + "**"));
  transcript(items);
  auto& view = show();
  auto* list = view.transcript();
  ASSERT_TRUE(pumpUntil([&] { return list->documentsBuilt() > 0 && list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum(); }));
  QApplication::processEvents();
  EXPECT_LT(list->documentsBuilt(), 100) << "rows off screen are estimated, not built";
  ASSERT_EQ(list->documentsBuilt("a399"), 1);
  ASSERT_EQ(list->documentsBuilt("a398"), 1);
  AgentItem grown = assistant("a399", "Paragraph **399** and more streamed text");
  model_->applyConversationFrame(ConversationFrame{ConversationFrame::Kind::upsert, {}, grown, {}, {}, {}});
  ASSERT_TRUE(pumpUntil([&] { return list->rowText("a399").contains("more streamed text"); }));
  QApplication::processEvents();
  EXPECT_EQ(list->documentsBuilt("a399"), 2);
  EXPECT_EQ(list->documentsBuilt("a398"), 1) << "its neighbour is laid out from its kept document";
}

TEST_F(ConversationViewTest, FollowsTheNewestItemUntilScrolledAwayThenOffersLatest) {
  std::vector<AgentItem> items;
  for (int i = 0; i < 80; ++i) items.push_back(user("u" + std::to_string(i), "message " + std::to_string(i)));
  transcript(items);
  auto& view = show();
  auto* list = view.transcript();
  auto* bar = list->verticalScrollBar();
  ASSERT_TRUE(pumpUntil([&] { return bar->maximum() > 200 && bar->value() == bar->maximum(); }));
  EXPECT_FALSE(list->latestButton()->isVisible());

  bar->setValue(bar->maximum() - 48);
  EXPECT_TRUE(list->following());
  bar->setValue(bar->maximum() - 49);
  EXPECT_FALSE(list->following());
  EXPECT_TRUE(list->latestButton()->isVisible());
  const int held = bar->value();
  model_->applyConversationFrame(ConversationFrame{ConversationFrame::Kind::upsert, {}, user("u80", "newest"), {}, {}, {}});
  EXPECT_EQ(bar->value(), held) << "a transcript that is not following stays put";
  saveScreenshot(&view, "conversation-latest");

  list->latestButton()->click();
  EXPECT_TRUE(list->following());
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_FALSE(list->latestButton()->isVisible());
  model_->applyConversationFrame(ConversationFrame{ConversationFrame::Kind::upsert, {}, user("u81", "newer"), {}, {}, {}});
  EXPECT_EQ(bar->value(), bar->maximum()) << "following keeps the end in view";
}

TEST_F(ConversationViewTest, BannersShowTheReasonOrTheMessageAndDisableWhileBusy) {
  transcript({user("u1", "hi")});
  auto& view = show();
  model_->setBanner({TerminalSessionModel::Banner::Kind::stopped, "ended"});
  ASSERT_TRUE(shown("conversation-stopped-banner"));
  EXPECT_EQ(child<QLabel>("conversation-stopped-text")->text(), "Session ended. Sending a message resumes this conversation.");
  model_->setBanner({TerminalSessionModel::Banner::Kind::error, "claude isn't installed <b>"});
  EXPECT_FALSE(shown("conversation-stopped-banner"));
  ASSERT_TRUE(shown("conversation-error-banner"));
  EXPECT_EQ(child<QLabel>("conversation-error-text")->text(), "claude isn't installed <b>");
  EXPECT_TRUE(child<QPushButton>("conversation-retry")->isEnabled());
  model_->setBusy(true);
  EXPECT_FALSE(child<QPushButton>("conversation-retry")->isEnabled());
  EXPECT_FALSE(child<QPushButton>("conversation-new-session")->isEnabled());
  saveScreenshot(&view, "conversation-error");
}

TEST_F(ConversationViewTest, ThePermissionDockIgnoresEarlyAndRepeatedInputAndEscapeDenies) {
  AgentTranscriptMeta meta;
  meta.requests = {permission("p1"), permission("p2", std::nullopt)};
  std::get<AgentPermissionPrompt>(meta.requests[1].kind).detail = "prose\n+added line";
  transcript({user("u1", "go")}, meta);
  auto& view = show();
  ASSERT_NE(view.dock(), nullptr);
  EXPECT_TRUE(shown("conversation-more-waiting"));
  EXPECT_EQ(child<QLabel>("conversation-more-waiting")->text(), "1 more waiting");
  EXPECT_FALSE(child("conversation-allow-always")) << "the prompt cannot be allowed always";
  EXPECT_TRUE(shown("conversation-permission-command"));
  saveScreenshot(&view, "conversation-permission");

  child<QPushButton>("conversation-allow")->click();
  EXPECT_TRUE(decisions_.empty()) << "input within 400 ms of the request is ignored";
  clock_ += std::chrono::milliseconds(400);
  child<QPushButton>("conversation-allow")->click();
  child<QPushButton>("conversation-deny")->click();
  ASSERT_EQ(decisions_.size(), 1u) << "the first decision disables the card";
  EXPECT_EQ(decisions_[0].first, "p1");
  EXPECT_EQ(decisions_[0].second, AgentDecision::allow());

  // The session drops the first request: the second comes in with a fresh dock.
  meta.requests.erase(meta.requests.begin());
  transcript({user("u1", "go")}, meta);
  ASSERT_TRUE(pumpUntil([&] { return view.dock() && view.dock()->request().id == "p2"; }));
  EXPECT_FALSE(shown("conversation-more-waiting"));
  EXPECT_TRUE(shown("conversation-permission-diff")) << "a detail line starting with + previews as a diff";
  view.escape();
  EXPECT_EQ(decisions_.size(), 1u) << "Escape too waits for the request to settle";
  clock_ += std::chrono::milliseconds(400);
  view.escape();
  ASSERT_EQ(decisions_.size(), 2u);
  EXPECT_EQ(decisions_[1].second, AgentDecision::deny());
}

TEST_F(ConversationViewTest, TheAllowShortcutWaitsWhileThePersonTypes) {
  AgentTranscriptMeta meta;
  meta.requests = {permission("p1")};
  transcript({}, meta);
  auto& view = show();
  view.activateWindow();
  ASSERT_TRUE(pumpUntil([&] { return view.isActiveWindow(); }));
  clock_ += std::chrono::milliseconds(500);
  auto* field = child<ComposerField>("conversation-composer");
  field->setFocus();
  ASSERT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == field; }));
  QTest::keyClicks(field, "half a sentence");
  view.dock()->allowShortcut();
  EXPECT_TRUE(decisions_.empty());
  field->clear();
  view.dock()->allowShortcut();
  ASSERT_EQ(decisions_.size(), 1u);
  EXPECT_EQ(decisions_[0].second, AgentDecision::allow());
}

TEST_F(ConversationViewTest, QuestionsAnswerByChoiceOrByTheAnswerButton) {
  AgentQuestion single{"q1", "Which branch?", "Branch", {{"main", "the default"}, {"dev", ""}}, false};
  AgentTranscriptMeta meta;
  meta.requests = {{"r1", std::nullopt, std::vector<AgentQuestion>{single}}};
  transcript({}, meta);
  auto& view = show();
  clock_ += std::chrono::milliseconds(400);
  EXPECT_FALSE(shown("conversation-submit-answers")) << "one single-select question submits by its choice";
  saveScreenshot(&view, "conversation-question");
  view.findChild<QPushButton*>(QString::fromStdString(AXID::conversationOption("q1", "dev")))->click();
  ASSERT_EQ(decisions_.size(), 1u);
  EXPECT_EQ(decisions_[0].second, AgentDecision::withAnswers({{"q1", {"dev"}}}));

  AgentQuestion multi{"q2", "Which checks?", "", {{"lint", ""}, {"test", ""}}, true};
  meta.requests = {{"r2", std::nullopt, std::vector<AgentQuestion>{single, multi}}};
  transcript({}, meta);
  ASSERT_TRUE(pumpUntil([&] { return view.dock() && view.dock()->request().id == "r2"; }));
  clock_ += std::chrono::milliseconds(400);
  auto* answer = child<QPushButton>("conversation-submit-answers");
  ASSERT_TRUE(answer && answer->isVisible());
  view.findChild<QPushButton*>(QString::fromStdString(AXID::conversationOption("q1", "main")))->click();
  EXPECT_FALSE(answer->isEnabled());
  auto* other = view.findChild<QLineEdit*>(QStringLiteral("conversation-other-answer-") + QString::fromStdString(AXID::stableHash("q2")));
  ASSERT_NE(other, nullptr);
  QTest::keyClick(other, Qt::Key_Return);
  EXPECT_EQ(decisions_.size(), 1u) << "Return sends nothing while a question is unanswered";
  view.findChild<QPushButton*>(QString::fromStdString(AXID::conversationOption("q2", "test")))->click();
  view.findChild<QPushButton*>(QString::fromStdString(AXID::conversationOption("q2", "lint")))->click();
  other->setText(" also docs ");
  ASSERT_TRUE(answer->isEnabled());
  answer->click();
  ASSERT_EQ(decisions_.size(), 2u);
  EXPECT_EQ(decisions_[1].second, AgentDecision::withAnswers({{"q1", {"main"}}, {"q2", {"lint", "test", "also docs"}}}));
}

TEST_F(ConversationViewTest, TheComposerOffersCommandsAttachmentsStopAndTheFooter) {
  AgentTranscriptMeta meta;
  meta.commands = {{"review", "Review the diff", "[path]"}, {"pr-review", "Review a PR", ""}, {"release", "Cut a release", ""}};
  meta.model = "sonnet";
  meta.costUSD = 12.5;
  transcript({user("u1", "hi")}, meta);
  auto& view = show();
  auto* field = child<ComposerField>("conversation-composer");
  EXPECT_EQ(field->placeholderText(), "Message claude about Notes…");
  EXPECT_EQ(child<QLabel>("conversation-model")->text(), "sonnet");
  EXPECT_EQ(child<QLabel>("conversation-cost")->text(), "$12.50");
  EXPECT_FALSE(shown("conversation-stop"));
  EXPECT_FALSE(child<QToolButton>("conversation-send")->isEnabled());

  field->setFocus();
  QTest::keyClicks(field, "/rev");
  EXPECT_EQ(model_->draft(), "/rev");
  ASSERT_TRUE(shown("conversation-slash-review"));
  EXPECT_TRUE(shown("conversation-slash-pr-review"));
  EXPECT_FALSE(shown("conversation-slash-release"));
  saveScreenshot(&view, "conversation-slash");
  QTest::keyClick(field, Qt::Key_Tab);
  EXPECT_EQ(model_->draft(), "/review ");
  EXPECT_EQ(field->toPlainText(), "/review ");
  EXPECT_FALSE(shown("conversation-slash-list"));

  model_->setDraft(" \n ");
  EXPECT_FALSE(child<QToolButton>("conversation-send")->isEnabled());
  model_->setAttachments({"/a/one.png", "/b/one.png", "/c/three.png"});
  EXPECT_TRUE(child<QToolButton>("conversation-send")->isEnabled());
  const QString middle = QStringLiteral("conversation-remove-attachment-") + QString::fromStdString(AXID::stableHash("/b/one.png"));
  ASSERT_NE(view.findChild<QToolButton*>(middle), nullptr);
  view.findChild<QToolButton*>(middle)->click();
  EXPECT_EQ(model_->attachments(), (std::vector<std::string>{"/a/one.png", "/c/three.png"}));

  meta.phase = Phase::working;
  meta.costUSD = 0;
  model_->applyConversationFrame(ConversationFrame{ConversationFrame::Kind::meta, {}, {}, meta, {}, {}});
  EXPECT_TRUE(shown("conversation-stop"));
  EXPECT_FALSE(shown("conversation-cost"));
  EXPECT_EQ(child<QLabel>("conversation-composer-hint")->text(), "⏎ queue · Alt+⏎ new line · esc stop");
  saveScreenshot(&view, "conversation-working");
}

TEST_F(ConversationViewTest, ReturnSendsButNeverDuringAnInputMethodCompositionAndAltReturnBreaksTheLine) {
  transcript({user("u1", "hi")});
  show();
  auto* field = child<ComposerField>("conversation-composer");
  QTest::keyClicks(field, "ni");
  QTest::keyClick(field, Qt::Key_Return, Qt::AltModifier);
  QTest::keyClicks(field, "hao");
  EXPECT_EQ(model_->draft(), "ni\nhao");

  QInputMethodEvent composing(QStringLiteral("\u4f60"), {});
  QApplication::sendEvent(field, &composing);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(model_->draft(), "ni\nhao") << "Return ends the composition, it does not send";
  QInputMethodEvent committed;
  committed.setCommitString(QStringLiteral("\u4f60"));
  QApplication::sendEvent(field, &committed);

  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(model_->draft().empty()) << "sent: the draft is handed to the session at once";
}

TEST_F(ConversationViewTest, PickedFilesThatAreNotImagesAreRefusedAloud) {
  transcript({});
  show();
  const auto png = home_ / "shot.png";
  testsupport::writeText(png, std::string("\x89PNG\r\n\x1a\n", 8) + "data");
  const auto fake = home_ / "fake.png";
  testsupport::writeText(fake, "#!/bin/sh\n");
  view_->composer()->addImages({png.string(), fake.string(), png.string()});
  ASSERT_TRUE(pumpUntil([&] { return !model_->attachments().empty(); }));
  EXPECT_EQ(model_->attachments(), std::vector<std::string>{png.string()});
  ASSERT_TRUE(pumpUntil([&] { return !toasts_->toasts().empty(); }));
  EXPECT_EQ(toasts_->toasts().back().title, "Some images were not attached");
}

}  // namespace
}  // namespace tw
