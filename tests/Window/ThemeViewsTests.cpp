#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/ActionRow.hpp"
#include "Tidewell/Window/Kit/Controls/SyntaxColouring.hpp"
#include "Tidewell/Window/Kit/CheckChip.hpp"
#include "Tidewell/Window/Kit/FactGrid.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "WindowFixture.hpp"

namespace tw::testing {
namespace {

using Tone = Theme::Tone;

class ThemeViewsTest : public ::testing::Test {
 protected:
  void SetUp() override { offscreenApplication(); }
};

TEST_F(ThemeViewsTest, CodeAndNumberFacesAreFixedPitchWhereMonospaceNamesAProportionalFace) {
  // The fixture's font set-up: the platform's fixed font is not fixed-pitch.
  ASSERT_FALSE(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).fixedPitch());
  for (const QFont& font : {Theme::fixedPitchFont(), Theme::codeValueFont(), Theme::metricFont(), Theme::metricSmallFont(), codeFont()})
    EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
  EXPECT_EQ(Theme::metricFont().pixelSize(), 24);
  EXPECT_EQ(Theme::metricFont().weight(), QFont::DemiBold);
}

TEST_F(ThemeViewsTest, NoticesTakeTheirTonesColourAndNeutralOnesThePlainPanel) {
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  auto* neutral = new InlineNotice("info.circle", Tone::neutral, "Nothing to sync", std::nullopt, nullptr, &page);
  auto* critical = new InlineNotice("exclamationmark.octagon", Tone::critical, "Upload failed",
                                    std::string("The store refused the bundle: version code 12 is already used."),
                                    new QPushButton(QStringLiteral("Retry")), &page);
  column->addWidget(neutral);
  column->addWidget(critical);
  column->addStretch(1);
  page.resize(420, 200);
  page.show();

  EXPECT_EQ(neutral->fillColor(), Theme::panelFill());
  EXPECT_EQ(neutral->symbolColor(), Theme::secondaryText());
  EXPECT_EQ(neutral->detailLabel(), nullptr);
  QColor red = Theme::toneColor(Tone::critical);
  EXPECT_EQ(critical->symbolColor(), red);
  red.setAlphaF(0.08f);
  EXPECT_EQ(critical->fillColor(), red);
  EXPECT_TRUE(critical->detailLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(critical->width(), neutral->width());  // a panel spans the width offered
  saveScreenshot(&page, "inline-notices");
}

TEST_F(ThemeViewsTest, RowStacksPutAnInsetDividerBetweenRowsOnly) {
  for (int rows : {1, 3}) {
    RowStack stack;
    for (int index = 0; index < rows; ++index) {
      stack.addRow(new ActionRow("checkmark.circle", Theme::toneColor(Tone::positive), "Row " + std::to_string(index),
                                 std::string("detail"), {Theme::makeStatusBadge(QStringLiteral("ok"), Tone::positive, nullptr)},
                                 {new QPushButton(QStringLiteral("Fix"))}));
    }
    stack.resize(400, stack.sizeHint().height());
    stack.show();
    const auto dividers = stack.findChildren<QFrame*>(QStringLiteral("row-stack-divider"));
    EXPECT_EQ(dividers.size(), rows - 1);
    for (auto* divider : dividers) EXPECT_EQ(divider->x(), RowStack::dividerInset);
    if (rows == 3) saveScreenshot(&stack, "row-stack");
  }
}

TEST_F(ThemeViewsTest, PanelHeaderPutsTheControlsBelowWhenTheLineIsTooNarrow) {
  auto* title = new QLabel(QStringLiteral("Crash-free sessions, last 28 days"));
  auto* controls = new QPushButton(QStringLiteral("Refresh"));
  PanelHeader header(title, controls);
  const int oneLine = title->sizeHint().width() + 8 + controls->sizeHint().width();
  header.resize(oneLine, header.heightForWidth(oneLine));
  header.show();
  EXPECT_FALSE(header.controlsBelowTitle());
  EXPECT_EQ(controls->geometry().right(), oneLine - 1);

  header.resize(oneLine - 1, header.heightForWidth(oneLine - 1));
  QTest::qWait(1);
  EXPECT_TRUE(header.controlsBelowTitle());
  EXPECT_EQ(controls->x(), 0);
  EXPECT_EQ(controls->y(), title->sizeHint().height() + 8);
  saveScreenshot(&header, "panel-header-stacked");
}

TEST_F(ThemeViewsTest, HeadingsChipsAndFactsShowWhatTheyAreGiven) {
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  auto* card = new CardTitle("Release health", "checkmark.circle", std::nullopt,
                             std::string("A subtitle long enough to need more than two lines in a narrow card, so the "
                                         "rest of it is cut after the second line and never pushes the card taller."),
                             &page);
  column->addWidget(card);
  column->addWidget(new SectionHeading("Store listing", std::string("What the stores show"), new QPushButton(QStringLiteral("Edit")), &page));
  auto* pending = new CheckChip("Icon", false, std::nullopt, Theme::captionFont(), &page);
  auto* done = new CheckChip("Screenshots", true, std::string("All slots filled"), Theme::captionFont(), &page);
  column->addWidget(pending);
  column->addWidget(done);
  auto* facts = new FactGrid(&page);
  auto* missing = new FactValue(FactValue::missing);
  auto* empty = new FactValue("");
  auto* bundle = new FactValue("com.example.weather", true);
  facts->addRow("Version", missing);
  facts->addRow("Notes", empty);
  facts->addRow("Bundle id", bundle);
  column->addWidget(facts);
  column->addStretch(1);
  page.resize(320, 360);
  page.show();

  const int twoLines = QFontMetrics(card->subtitleLabel()->font()).lineSpacing() * 2;
  EXPECT_LE(card->subtitleLabel()->height(), twoLines);
  EXPECT_EQ(card->accessibleDescription(), "heading");

  EXPECT_EQ(pending->toolTip(), "Icon");
  EXPECT_EQ(pending->accessibleDescription(), "not done");
  EXPECT_EQ(done->toolTip(), "All slots filled");
  EXPECT_EQ(done->accessibleDescription(), "done");

  EXPECT_TRUE(missing->isPlaceholder());
  EXPECT_FALSE(empty->isPlaceholder());
  EXPECT_EQ(bundle->font(), Theme::codeValueFont());
  const auto labels = facts->findChildren<QLabel*>(QStringLiteral("fact-label"));
  ASSERT_EQ(labels.size(), 3);
  int labelColumnEnd = 0;
  for (auto* label : labels) labelColumnEnd = std::max(labelColumnEnd, label->x() + label->width());
  EXPECT_EQ(bundle->x() - labelColumnEnd, 16);
  EXPECT_EQ(labels[0]->text(), "Version");
  saveScreenshot(&page, "headings-chips-facts");
}

}  // namespace
}  // namespace tw::testing
