#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

#include <filesystem>

#include "TWDomain/PortfolioDelete.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Screens/Portfolio/AddAppSheet.hpp"
#include "Tidewell/Window/Screens/Portfolio/DeleteAppSheet.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioAppsModel.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioGlances.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioModel.hpp"
#include "Tidewell/Window/Screens/Portfolio/PortfolioScreen.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

AppSummary sampleApp(int index) {
  AppSummary app;
  app.id = "app_" + std::to_string(index);
  app.name = index % 3 == 0 ? app.id : "App " + std::to_string(index);
  app.path = "/nowhere/apps/" + app.id;
  app.glyph = std::string(1, static_cast<char>('A' + index % 26));
  app.iconTint = index % 2 ? "#b8c66a" : "#4a7bd0";
  app.platforms = index % 4 == 1 ? std::vector{Platform::android} : std::vector{Platform::android, Platform::ios};
  app.versionLocal = "1." + std::to_string(index) + ".0+" + std::to_string(index + 3);
  app.versionName = "1." + std::to_string(index) + ".0";
  app.buildNumber = index + 3;
  app.iosVersionName = app.versionName;
  app.iosBuildNumber = index + 5;
  app.track = allTracks[static_cast<std::size_t>(index) % allTracks.size()];
  app.iosTrack = allIosTracks[static_cast<std::size_t>(index) % allIosTracks.size()];
  app.health.privacy = index % 2 == 0;
  app.health.android = {true, index % 2 == 0, true, false, QuestionnaireStatus::ready, 3, 3};
  app.health.ios = {index % 3 == 0, false, true, true, QuestionnaireStatus::drafting, 1, 4};
  app.locales = std::vector<std::string>(static_cast<std::size_t>(index % 4), "en");
  return app;
}

class PortfolioScreenTest : public WindowTest {
 protected:
  PortfolioScreen& screen() {
    auto* found = find<PortfolioScreen>("portfolio-screen");
    EXPECT_NE(found, nullptr);
    return *found;
  }
  // The apps without touching the services: the screen shows what its inputs hold.
  void showApps(int count, bool withRoot = true) {
    PortfolioModel::Inputs inputs;
    inputs.scan = ScanResult{};
    for (int index = 0; index < count; ++index) inputs.scan->apps.push_back(sampleApp(index));
    if (withRoot) {
      inputs.config = TWConfig();
      inputs.config->portfolioRoots.emplace_back((home_ / "apps").string(), std::string("Apps"));
    }
    inputs.storeTargets["app_2"] = StoreTargets::iosOnly;
    screen().model().setInputs(std::move(inputs));
    QTest::qWait(30);
  }
  QWidget* current() { return find<QStackedWidget>("portfolio-apps-area")->currentWidget(); }
  QString labelText(const char* name) { return find<QLabel>(name)->text(); }
  void writeRootWithApp(const std::string& id) {
    const fs::path portfolio = home_ / "apps";
    fs::create_directories(portfolio);
    if (!id.empty()) {
      writeFile(portfolio / id / "pubspec.yaml", "name: " + id + "\nversion: 1.0.0+1\n");
      fs::create_directories(portfolio / id / "android");
    }
    writeFile(root_ / "config.json",
              "{\"portfolioRoots\": [{\"path\": \"" + portfolio.string() + "\", \"label\": \"Apps\"}]}");
  }
};

TEST_F(PortfolioScreenTest, NoRootsAndAnEmptyRootShowTheirEmptyStates) {
  open();
  showApps(0, false);
  EXPECT_EQ(current()->objectName(), "portfolio-empty");
  EXPECT_EQ(labelText("portfolio-empty-title"), "No apps yet");
  EXPECT_NE(find("portfolio-empty-connect-agent"), nullptr);
  EXPECT_FALSE(find("portfolio-filter-bar") && find("portfolio-filter-bar")->isVisible());
  EXPECT_FALSE(find("header-add-app")->isEnabled());
  saveScreenshot(window_.get(), "portfolio-no-roots");

  screen().model().setFilter("q");
  EXPECT_EQ(labelText("portfolio-empty-title"), "No apps match “q”");
  EXPECT_EQ(labelText("portfolio-empty-description"), "Check the name/package filter, or rescan the portfolio roots.");
  EXPECT_EQ(find("portfolio-clear-filters"), nullptr);
  EXPECT_NE(find("portfolio-rescan-empty"), nullptr);
}

TEST_F(PortfolioScreenTest, AnEmptyRootScannedForRealOffersToCreateAnApp) {
  writeRootWithApp("");
  open();
  ASSERT_TRUE(pumpUntil([&] { return current()->objectName() == "portfolio-empty"; }));
  ASSERT_TRUE(pumpUntil([&] { return find("portfolio-empty-create-app") != nullptr; }));
  EXPECT_EQ(labelText("portfolio-empty-title"), "No apps yet");
  EXPECT_TRUE(labelText("portfolio-empty-description").endsWith("apps."));
  EXPECT_TRUE(find("header-add-app")->isEnabled());
  saveScreenshot(window_.get(), "portfolio-empty-root");
}

TEST_F(PortfolioScreenTest, TwelveAppsInGridAndTableWithFiltersAndPersistedLayout) {
  open();
  showApps(12);
  EXPECT_EQ(current()->objectName(), "portfolio-grid-page");
  EXPECT_TRUE(find("portfolio-grid")->isVisible());
  EXPECT_EQ(labelText("portfolio-app-count"), "12 apps");
  EXPECT_EQ(screen().apps().rowCount(), 12);
  EXPECT_EQ(screen().apps().index(4, 0).data(PortfolioAppsModel::identifierRole).toString(), "app-card-app_4");
  ASSERT_TRUE(pumpUntil([&] { return find("portfolio-search")->isVisible(); }));
  saveScreenshot(window_.get(), "portfolio-grid-12");

  auto* search = find<QLineEdit>("portfolio-search");
  QTest::keyClicks(search, "APP 1");
  EXPECT_EQ(screen().model().filter(), "APP 1");
  EXPECT_EQ(labelText("portfolio-app-count"), "3 of 12 apps");  // App 1, App 10, App 11
  search->clear();
  QTest::keyClicks(search, " ");
  EXPECT_EQ(screen().apps().rowCount(), 12);

  find<QPushButton>("portfolio-platform-filter-android-only")->click();
  EXPECT_EQ(labelText("portfolio-filter-count"), "3 of 12");
  EXPECT_EQ(defaults_->string(PortfolioModel::platformFilterKey), "android-only");

  find<QPushButton>("portfolio-platform-filter-all")->click();
  find<QPushButton>("header-portfolio-layout-table")->click();
  EXPECT_EQ(defaults_->string(PortfolioModel::layoutKey), "table");
  auto* table = find<QTableView>("portfolio-table");
  ASSERT_TRUE(table->isVisible());
  EXPECT_EQ(table->model()->rowCount(), 12);
  EXPECT_EQ(table->model()->headerData(4, Qt::Horizontal).toString(), "Locales");
  // Unsorted: the scan's order; the Locales header sorts by the count, then reverses.
  EXPECT_EQ(table->model()->index(0, 0).data().toString(), "app_0");
  table->horizontalHeader()->sectionClicked(4);
  EXPECT_EQ(table->model()->index(0, 4).data().toString(), "—");
  table->horizontalHeader()->sectionClicked(4);
  EXPECT_EQ(table->model()->index(0, 4).data().toString(), "3");
  table->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(table->model()->index(0, 0).data().toString(), "App 1");
  saveScreenshot(window_.get(), "portfolio-table-12");

  // Leaving the portfolio empties the name filter.
  screen().model().setFilter("zzz");
  saveScreenshot(window_.get(), "portfolio-filter-hides-all");
  EXPECT_EQ(labelText("portfolio-empty-title"), "No apps match “zzz”");
  navigation_->setRoute(NavigationModel::Route::of(NavigationModel::Route::Kind::queue));
  EXPECT_EQ(screen().model().filter(), "");
}

TEST_F(PortfolioScreenTest, ARowOrCardClickOpensTheAppOnlyFromThePortfolio) {
  open();
  showApps(3);
  find<QPushButton>("header-portfolio-layout-table")->click();
  auto* table = find<QTableView>("portfolio-table");
  const QRect row = table->visualRect(table->model()->index(1, 0));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
  ASSERT_TRUE(pumpUntil([&] { return navigation_->route() == NavigationModel::Route::app("app_1"); }));
  EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
  QTest::qWait(40);
  EXPECT_EQ(navigation_->route(), NavigationModel::Route::app("app_1"));  // another route: nothing navigates
}

TEST_F(PortfolioScreenTest, TwoThousandAppsStayFewWidgetsAndReadGlancesForVisibleCardsOnly) {
  open();
  showApps(2000);
  QTest::qWait(50);
  EXPECT_LT(screen().findChildren<QWidget*>().size(), 3000);
  EXPECT_LT(screen().glances().gitRequests(), 100u);
  find<QPushButton>("header-portfolio-layout-table")->click();
  QTest::qWait(50);
  EXPECT_LT(screen().findChildren<QWidget*>().size(), 3000);
  EXPECT_LT(screen().glances().gitRequests(), 200u);

  // A rescan that changes one app repaints that app's row only.
  int changedRows = 0;
  int resets = 0;
  QObject::connect(&screen().apps(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) { changedRows += to.row() - from.row() + 1; });
  QObject::connect(&screen().apps(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  auto inputs = screen().model().inputs();
  inputs.scan->apps[7].versionLocal = "9.9.9+1";
  screen().model().setInputs(inputs);
  EXPECT_EQ(changedRows, 1);
  EXPECT_EQ(resets, 0);
}

TEST_F(PortfolioScreenTest, AddSheetShowsErrorsAsPlainTextAndChecksAsYouType) {
  open();
  showApps(2);
  screen().presentAddApp();
  auto* sheet = window_->findChild<AddAppSheet*>("add-app-sheet");
  ASSERT_NE(sheet, nullptr);
  auto* create = sheet->findChild<QPushButton*>("add-app-create");
  EXPECT_FALSE(create->isEnabled());
  QTest::keyClicks(sheet->findChild<QLineEdit*>("add-app-name"), "Bad-Name");
  EXPECT_EQ(sheet->findChild<QLabel*>("add-app-name-message")->text(),
            "lowercase letters, digits, and underscores only; must start with a letter");
  sheet->findChild<QLineEdit*>("add-app-name")->setText("app_1");
  EXPECT_TRUE(sheet->findChild<QLabel*>("add-app-name-message")->text().startsWith("'app_1' is already an app in"));
  sheet->findChild<QLineEdit*>("add-app-name")->setText("fresh_app");
  ASSERT_NE(sheet->findChild<QLineEdit*>("add-app-org"), nullptr);  // no prefix saved
  EXPECT_FALSE(create->isEnabled());
  QTest::keyClicks(sheet->findChild<QLineEdit*>("add-app-org"), "com.quorlin");
  EXPECT_TRUE(create->isEnabled());
  EXPECT_EQ(sheet->findChild<QLabel*>("add-app-package-preview")->text(), "com.quorlin.fresh_app");

  const std::string hostile = "<b>boom</b><img src=file:///etc/hostname>";
  sheet->showError(hostile);
  auto* notice = sheet->findChild<InlineNotice*>("add-app-error");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->detailLabel()->text().toStdString(), hostile);
  EXPECT_EQ(notice->detailLabel()->textFormat(), Qt::PlainText);
  QTest::qWait(20);
  saveScreenshot(sheet, "portfolio-add-sheet-error");
  sheet->reject();
}

TEST_F(PortfolioScreenTest, DeleteSheetNeedsTheExactIdThenMovesTheFolderToTheTrash) {
  EXPECT_TRUE(DeleteAppSheet::canConfirm("weather_now", "weather_now", false));
  EXPECT_FALSE(DeleteAppSheet::canConfirm("weather_now", "weather_now", true));
  for (const char* typed : {"Weather_now", "weather_now ", " weather_now", "Weather Now", ""}) {
    EXPECT_FALSE(DeleteAppSheet::canConfirm(typed, "weather_now", false)) << typed;
  }

  writeRootWithApp("weather_now");
  open();
  ASSERT_TRUE(pumpUntil([&] { return screen().apps().rowCount() == 1; }));
  screen().presentDelete(screen().apps().app(0));
  auto* sheet = window_->findChild<DeleteAppSheet*>("delete-app-sheet");
  ASSERT_NE(sheet, nullptr);
  auto* confirm = sheet->findChild<QPushButton*>("delete-app-confirm");
  auto* field = sheet->findChild<QLineEdit*>("delete-app-type-to-confirm");
  QTest::keyClicks(field, "weather_no");
  EXPECT_FALSE(confirm->isEnabled());
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_FALSE(sheet->pending());
  QTest::keyClicks(field, "w");
  EXPECT_TRUE(confirm->isEnabled());
  saveScreenshot(sheet, "portfolio-delete-sheet");

  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(sheet->pending() || !fs::exists(home_ / "apps" / "weather_now"));
  sheet->reject();  // refused while the move runs
  if (!pumpUntil([&] { return !fs::exists(home_ / "apps" / "weather_now"); })) {
    auto* error = window_->findChild<InlineNotice*>("delete-app-error");
    ADD_FAILURE() << (error ? error->detailLabel()->text().toStdString() : std::string("no error shown"));
  }
  ASSERT_TRUE(pumpUntil([&] { return !fs::exists(home_ / "apps" / "weather_now"); }));
  ASSERT_TRUE(pumpUntil([&] { return screen().apps().rowCount() == 0; }));
  EXPECT_TRUE(pumpUntil([&] { return window_->findChild<DeleteAppSheet*>("delete-app-sheet") == nullptr; }));
}

}  // namespace
}  // namespace tw::testing
