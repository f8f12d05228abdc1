// Outside text through every shared widget shows literally: no markup drawn, no resource loaded.
#include <QLabel>
#include <QVBoxLayout>

#include "../ManualScheduler.hpp"
#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/ActionRow.hpp"
#include "Tidewell/Window/Kit/CheckChip.hpp"
#include "Tidewell/Window/Kit/FactGrid.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Kit/ToastOverlay.hpp"
#include "Tidewell/Window/Shell/PlaceholderScreen.hpp"

namespace tw::testing {
namespace {

const std::string hostile = "<b>x</b><img src=file:///etc/hostname>";

// Every label under `root` that holds the hostile text shows it as plain text; at least one does.
void expectShownLiterally(QWidget* root, const std::string& name) {
  int found = 0;
  for (QLabel* label : root->findChildren<QLabel*>()) {
    if (!label->text().contains(QStringLiteral("<img"))) continue;
    ++found;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << name << ": " << label->text().toStdString();
  }
  if (auto* self = qobject_cast<QLabel*>(root); self && self->text().contains(QStringLiteral("<img"))) {
    ++found;
    EXPECT_EQ(self->textFormat(), Qt::PlainText) << name;
  }
  EXPECT_GT(found, 0) << name << " shows the text nowhere";
}

TEST(PlainTextTest, SharedWidgetsShowOutsideTextLiterally) {
  offscreenApplication();
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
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
  };
  for (const Shown& shown : widgets) {
    layout->addWidget(shown.widget);
    expectShownLiterally(shown.widget, shown.name);
  }
  page.resize(520, 900);
  page.show();
  saveScreenshot(&page, "kit-plain-text-shared-widgets");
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
