// The window's own places for these views: the guide route, the logins on the portfolio, the
// update strip and pill. None of them says it is not built.
#include <QPushButton>

#include "../../WindowFixture.hpp"
#include "Tidewell/Window/Screens/Guide/GuideScreen.hpp"

namespace tw::testing {
namespace {

class GuideRouteTest : public WindowTest {};

TEST_F(GuideRouteTest, TheGuideRouteShowsTheReaderAtTheStoredPage) {
  open();
  EXPECT_NE(find("logins-tile"), nullptr);
  EXPECT_NE(find("logins-banner"), nullptr);
  EXPECT_NE(find("update-banner"), nullptr);
  defaults_->set("guide.pageID", JSONValue(std::string("troubleshooting")));
  navigation_->navigate(NavigationModel::Route::of(NavigationModel::Route::Kind::guide));
  GuideScreen* screen = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (screen = find<GuideScreen>("guide-screen")) != nullptr && screen->isVisible(); }));
  EXPECT_EQ(screen->model().currentPage().id, "troubleshooting");
  EXPECT_TRUE(find<QPushButton>("guide-page-troubleshooting")->isChecked());
  EXPECT_EQ(find("guide-placeholder"), nullptr);
  saveScreenshot(window_.get(), "guide-in-window");
}

}  // namespace
}  // namespace tw::testing
