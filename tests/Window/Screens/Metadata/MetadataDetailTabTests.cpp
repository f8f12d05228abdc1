// The Metadata tab inside the app's detail screen: it replaces the slot's placeholder and follows
// the detail screen's platform selector.
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "Tidewell/Window/Screens/AppDetail/AppDetailScreen.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataScreen.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataTabModel.hpp"
#include "tests/Window/Screens/Metadata/MetadataTestProject.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

class MetadataDetailTabTest : public WindowTest {};

TEST_F(MetadataDetailTabTest, TheDetailScreensMetadataTabIsTheListingEditorAndFollowsThePlatform) {
  const auto apps = home_ / "apps";
  MetadataTestProject project{apps / "both_stores"};
  project.write("pubspec.yaml", "name: both_stores\nversion: 1.4.0+12\n");
  project.androidListing("en-US", "Both on Play");
  project.iosListing("en-US");
  writeFile(root_ / "config.json", "{\"portfolioRoots\": [{\"path\": \"" + apps.string() + "\"}]}");
  open();
  ASSERT_TRUE(pumpUntil([&] { return services_->scan() && services_->scan()->apps.size() == 1; }));
  navigation_->setRoute(NavigationModel::Route::app("both_stores"));
  ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("detail-tab-metadata") != nullptr; }));
  QTest::mouseClick(find<QPushButton>("detail-tab-metadata"), Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] {
    auto* title = find<QLineEdit>("metadata-field-title");
    return title && title->isVisible() && title->text() == "Both on Play";
  }));
  saveScreenshot(window_.get(), "metadata-in-detail-screen");

  auto* platform = find<QWidget>("platform-ios");
  ASSERT_NE(platform, nullptr);
  QTest::mouseClick(platform, Qt::LeftButton);
  ASSERT_TRUE(pumpUntil([&] {
    auto* name = find<QLineEdit>("metadata-field-name");
    return name && name->isVisible() && name->text() == "Alpha name";
  }));
  EXPECT_EQ(find<MetadataScreen>("metadata-screen")->model().platform(), Platform::ios);
}

}  // namespace
}  // namespace tw::testing
