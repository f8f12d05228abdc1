// The empty state: symbol, title and description centred in the pane, its actions in order with
// their kinds, and texts that follow the data.
#include <QPushButton>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"

namespace tw::testing {
namespace {

TEST(ContentUnavailableViewTest, ShowsItsTextsCentredWithItsActionsInOrder) {
  offscreenApplication();
  ContentUnavailableView view("folder", "No apps yet",
                              std::string("Ask your AI agent to make your first app, or create one here."));
  view.setObjectName(QStringLiteral("portfolio-empty"));
  int created = 0;
  QPushButton* create = view.addAction("Create an app…", QStringLiteral("portfolio-empty-create-app"),
                                       [&] { ++created; }, Theme::ButtonKind::primary);
  view.addAction("Rescan", QStringLiteral("portfolio-rescan-empty"), {})->setEnabled(false);
  view.resize(700, 500);
  view.show();
  QCoreApplication::processEvents();

  EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("No apps yet"));
  EXPECT_FALSE(view.symbolLabel()->pixmap().isNull());
  auto* rescan = view.findChild<QPushButton*>(QStringLiteral("portfolio-rescan-empty"));
  ASSERT_NE(rescan, nullptr);
  EXPECT_FALSE(rescan->isEnabled());
  EXPECT_EQ(create->property("twKind").toString(), QStringLiteral("primary"));
  EXPECT_EQ(rescan->property("twKind").toString(), QStringLiteral("secondary"));
  EXPECT_LT(create->mapTo(&view, QPoint()).x(), rescan->mapTo(&view, QPoint()).x()) << "actions keep their order";
  create->click();
  EXPECT_EQ(created, 1);

  const auto centreX = [&](QWidget* widget) { return widget->mapTo(&view, widget->rect().center()).x(); };
  for (QWidget* part : {static_cast<QWidget*>(view.symbolLabel()), static_cast<QWidget*>(view.titleLabel()),
                        static_cast<QWidget*>(view.descriptionLabel()), view.actionRow()})
    EXPECT_NEAR(centreX(part), view.width() / 2, 2) << part->objectName().toStdString();
  const int middle = view.titleLabel()->mapTo(&view, QPoint()).y();
  EXPECT_GT(middle, view.height() / 4);
  EXPECT_LT(middle, view.height() * 3 / 4) << "centred vertically too";
  saveScreenshot(&view, "kit-content-unavailable-actions");
}

TEST(ContentUnavailableViewTest, WithoutADescriptionOrActionsShowsOnlyItsTitle) {
  offscreenApplication();
  ContentUnavailableView view("checkmark.circle", "No local changes");
  EXPECT_TRUE(view.descriptionLabel()->isHidden());
  EXPECT_TRUE(view.actionRow()->isHidden());
  view.setDescription(std::string("Working tree clean · last commit abc1234 — Fix the build"));
  EXPECT_FALSE(view.descriptionLabel()->isHidden());
  view.setTitle("No commits yet");
  view.setSymbol("clock");
  EXPECT_EQ(view.titleLabel()->text(), QStringLiteral("No commits yet"));
  view.resize(420, 320);
  view.show();
  saveScreenshot(&view, "kit-content-unavailable-plain");
}

}  // namespace
}  // namespace tw::testing
