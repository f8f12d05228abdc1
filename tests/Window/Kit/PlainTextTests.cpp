// Outside text through every shared widget shows literally: no markup drawn, no resource loaded.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include "../ManualScheduler.hpp"
#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/ActionRow.hpp"
#include "Tidewell/Window/Kit/AsOfPill.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/AskAgentCard.hpp"
#include "Tidewell/Window/Kit/AskAgentPopover.hpp"
#include "Tidewell/Window/Kit/CheckChip.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"
#include "Tidewell/Window/Kit/CopyButton.hpp"
#include "Tidewell/Window/Kit/CountedField.hpp"
#include "Tidewell/Window/Kit/DiffBlock.hpp"
#include "Tidewell/Window/Kit/FactGrid.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/MonoBlock.hpp"
#include "Tidewell/Window/Kit/NeedsApiEnabledView.hpp"
#include "Tidewell/Window/Kit/NeedsReauthView.hpp"
#include "Tidewell/Window/Kit/OpenCredentialsButton.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Popover.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Kit/ToastOverlay.hpp"
#include "Tidewell/Window/Shell/PlaceholderScreen.hpp"

namespace tw::testing {
namespace {

const std::string hostile = "<b>x</b><img src=file:///etc/hostname>";

AppSummary hostileApp() {
  AppSummary app;
  app.id = "plain";
  app.name = hostile;
  return app;
}

// How many places under `root` (itself included) show the hostile text as it is. A label must
// be plain; buttons, line edits and plain-text editors never read markup; a rich editor that
// parsed it would have lost the tag; a tooltip must have been escaped.
int literalShowings(QWidget* root, const std::string& name) {
  const QString tag = QStringLiteral("<img");
  int found = 0;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    EXPECT_FALSE(widget->toolTip().contains(tag)) << name << ": tooltip read as markup";
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->text().contains(tag)) {
      ++found;
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << name << ": " << label->text().toStdString();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->text().contains(tag)) {
      ++found;
    } else if (auto* line = qobject_cast<QLineEdit*>(widget); line && line->text().contains(tag)) {
      ++found;
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget); plain && plain->toPlainText().contains(tag)) {
      ++found;
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget); rich && rich->toPlainText().contains(tag)) {
      ++found;
    }
  }
  return found;
}

void expectShownLiterally(QWidget* root, const std::string& name) {
  EXPECT_GT(literalShowings(root, name), 0) << name << " shows the text nowhere";
}

TEST(PlainTextTest, SharedWidgetsShowOutsideTextLiterally) {
  offscreenApplication();
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  auto* unavailable = new ContentUnavailableView("folder", hostile, hostile, &page);
  unavailable->addAction(hostile, QStringLiteral("plain-action"), {});
  auto* counted = new CountedField(hostile, 30, {}, &page);
  counted->setValue(hostile);
  struct Shown {
    std::string name;
    QWidget* widget;
  };
  const std::vector<Shown> widgets = {
      {"sheet-title", new SheetTitleBar(hostile, hostile, "key.fill", std::nullopt, nullptr, &page)},
      {"sheet-section", makeSheetSectionTitle(hostile, &page)},
      {"sheet-field", makeSheetFieldLabel(hostile, &page)},
      {"card-title", new CardTitle(hostile, "folder", std::nullopt, hostile, &page)},
      {"section-heading", new SectionHeading(hostile, hostile, nullptr, &page)},
      {"inline-notice", new InlineNotice("info.circle", Theme::Tone::info, hostile, hostile, nullptr, &page)},
      {"action-row", new ActionRow("app", QColor(Qt::blue), hostile, hostile, {}, {}, &page)},
      {"check-chip", new CheckChip(hostile, true, hostile, QFont(), &page)},
      {"fact-value", new FactValue(hostile, false, &page)},
      {"status-badge", new StatusBadge(QString::fromStdString(hostile), Theme::Tone::caution, "flame.fill", &page)},
      {"legacy-badge", Theme::makeStatusBadge(QString::fromStdString(hostile), Theme::Tone::info, &page)},
      {"placeholder", makePlaceholderScreen("x", hostile, hostile, &page)},
      {"stat-block", new StatBlock(hostile, hostile, 4.5, hostile, &page)},
      {"as-of-pill", new AsOfPill(hostile, &page)},
      {"mono-block", new MonoBlock(QString::fromStdString(hostile), 120, &page)},
      {"diff-block", new DiffBlock(hostile, "+" + hostile + "\n-" + hostile, &page)},
      {"command-box", new CommandBox(hostile, QStringLiteral("plain-"), {}, &page)},
      {"content-unavailable", unavailable},
      {"counted-field", counted},
      {"ask-agent-button", new AskAgentButton(AskAgentTarget{SetupTask::ads, std::nullopt, hostile, true}, hostile, &page)},
      {"ask-agent-card", new AskAgentCard(SetupTask::ads, hostileApp(), hostile, hostile, hostile, {}, &page)},
      {"needs-api-enabled", new NeedsApiEnabledView(hostile, hostile, &page)},
      {"open-credentials", new OpenCredentialsButton(hostile, hostile, {}, &page)},
  };
  for (const Shown& shown : widgets) {
    layout->addWidget(shown.widget);
    expectShownLiterally(shown.widget, shown.name);
  }
  page.resize(560, 1800);
  page.show();
  saveScreenshot(&page, "kit-plain-text-shared-widgets");
}

TEST(PlainTextTest, DialogsPopoversAndGatesShowOutsideTextLiterally) {
  offscreenApplication();
  ConfirmDialog dialog(ConfirmDialog::Texts{hostile, hostile, hostile, true}, QStringLiteral("plain-confirm"));
  expectShownLiterally(&dialog, "confirm-dialog");

  QWidget window;
  auto* anchor = new AskAgentButton(AskAgentTarget{SetupTask::firebase, hostileApp(), "plain", false}, "Ask", &window);
  window.resize(600, 400);
  window.show();
  anchor->click();
  ASSERT_NE(anchor->popoverContent(), nullptr);
  expectShownLiterally(anchor->popoverContent()->window(), "ask-agent-popover");
  auto* popover = new Popover(new PlainLabel(QString::fromStdString(hostile)), &window);
  popover->open();
  expectShownLiterally(popover, "popover");

  NeedsReauthView::Deps deps;
  deps.gcloudCommand = [] { return hostile; };
  NeedsReauthView reauth(deps, hostile, hostile);
  reauth.show();
  ASSERT_TRUE(pumpUntil([&] { return !reauth.commandLabel()->text().isEmpty(); }));
  // The headline, the detail inside the help text and the command.
  EXPECT_GE(literalShowings(&reauth, "needs-reauth"), 3);
}

TEST(PlainTextTest, ToastsShowTitleAndDetailLiterally) {
  offscreenApplication();
  ManualScheduler clock;
  auto center = std::make_shared<ToastCenter>(ToastCenter::Deps{
      clock.scheduler(), [](std::function<void()> task) { task(); }, [] { return std::chrono::system_clock::now(); },
      nullptr});
  QWidget host;
  host.resize(480, 320);
  ToastOverlay overlay(center, &host);
  host.show();
  center->post(ToastTone::err, hostile, hostile);
  ASSERT_TRUE(pumpUntil([&] { return !overlay.findChildren<QLabel*>().isEmpty(); }));
  expectShownLiterally(&overlay, "toast");
}

TEST(PlainTextTest, TooltipsEscapeMarkupAndKeepLineBreaks) {
  EXPECT_EQ(plainToolTip(QStringLiteral("<b>x</b>\n&")), QStringLiteral("<qt>&lt;b&gt;x&lt;/b&gt;<br>&amp;</qt>"));
  EXPECT_TRUE(plainToolTip(QString()).isEmpty());
  EXPECT_EQ(plainToolTip(QStringLiteral("Close (esc)\nsecond line")), QStringLiteral("Close (esc)\nsecond line"));
}

TEST(PlainTextTest, TheStatusBadgeShowsItsSymbolOnlyWhenItHasOne) {
  offscreenApplication();
  StatusBadge badge(QStringLiteral("3 active"), Theme::Tone::info, "bolt.fill");
  badge.show();
  EXPECT_TRUE(badge.showsSymbol());
  EXPECT_EQ(badge.text(), QStringLiteral("3 active"));
  saveScreenshot(&badge, "kit-status-badge-symbol");
  badge.setContent(QStringLiteral("idle"), Theme::Tone::neutral);
  EXPECT_FALSE(badge.showsSymbol());
  saveScreenshot(&badge, "kit-status-badge-plain");
}

}  // namespace
}  // namespace tw::testing
