// The earlier tool in Settings: the checkout path, import results, the parity report and its save.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "../../WindowFixture.hpp"
#include "TWDomain/TWPrefsStore.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/Settings/LegacyImportTexts.hpp"
#include "Tidewell/Window/Screens/Settings/LegacyTovrikSection.hpp"
#include "Tidewell/Window/Screens/Settings/ParityReportSheet.hpp"

namespace tw::testing {
namespace {

using Outcome = LegacyRuntimeImporter::Outcome;

LegacyRuntimeImporter::Report reportOf(std::vector<Outcome> outcomes) {
  LegacyRuntimeImporter::Report report;
  for (std::size_t i = 0; i < outcomes.size(); ++i) report.rows.push_back({"file" + std::to_string(i) + ".json", outcomes[i], ""});
  return report;
}

TEST(LegacyImportTexts, RunBadgesAndTheToastCountEveryFolder) {
  using Texts = LegacyImportTexts::Badge;
  EXPECT_EQ(LegacyImportTexts::runSummary(reportOf({Outcome::unchanged, Outcome::absent})),
            (Texts{"Nothing new", Theme::Tone::neutral}));
  EXPECT_EQ(LegacyImportTexts::runSummary(reportOf({Outcome::imported, Outcome::imported, Outcome::imported})),
            (Texts{"3 imported", Theme::Tone::positive}));
  EXPECT_EQ(LegacyImportTexts::runSummary(reportOf({Outcome::imported, Outcome::failed})),
            (Texts{"1 imported · 1 failed", Theme::Tone::critical}));
  EXPECT_EQ(LegacyImportTexts::outcome(Outcome::skippedSchemaMismatch), (Texts{"Schema skip", Theme::Tone::caution}));

  const auto mixed = LegacyImportTexts::importToast(
      {{"/a", reportOf({Outcome::imported, Outcome::imported, Outcome::imported})},
       {"/b", reportOf({Outcome::imported, Outcome::failed})}});
  EXPECT_EQ(mixed.tone, ToastTone::err);
  EXPECT_EQ(mixed.detail, "4 merged, 1 failed — see the per-file results below");
  const auto quiet = LegacyImportTexts::importToast({{"/a", reportOf({Outcome::unchanged})}});
  EXPECT_EQ(quiet.tone, ToastTone::info);
  EXPECT_EQ(quiet.title, "Nothing new to import");
  EXPECT_EQ(LegacyImportTexts::importToast({}).title, "Nothing new to import");
}

ParityReport::Document documentWithMismatches() {
  ParityReport::Document doc;
  doc.appId = "demo_app";
  doc.generatedAt = "2026-12-18T01:00:00Z";
  doc.sections = {
      {"Play", std::nullopt,
       {{"title", "Demo", "Demo", true}, {"rating", "4.5", std::nullopt, false}, {"installs", "10", "12", false}}},
      {"AdMob", std::string("cached slices only"), {{"revenue", "1.00", "2.00", false}}},
      {"App Store", std::string(""), {}},
  };
  return doc;
}

class ParitySheetTest : public WindowTest {};

TEST_F(ParitySheetTest, DifferingRowsAreCountedAndSavedWholeOrNotAtAll) {
  std::optional<std::filesystem::path> target = home_ / "parity-demo_app.json";
  std::string proposed;
  bool dismissed = false;
  ParityReportSheet sheet(documentWithMismatches(), toasts_, [&] { dismissed = true; },
                          [&](const std::string& name) {
                            proposed = name;
                            return target;
                          });
  sheet.resize(720, 560);
  EXPECT_EQ(sheet.findChild<StatusBadge*>("parity-badge")->text(), "3 differing");
  std::vector<QString> badges;
  for (auto* badge : sheet.findChildren<StatusBadge*>("parity-section-badge")) badges.push_back(badge->text());
  EXPECT_EQ(badges, (std::vector<QString>{"2 differing", "1 differing"}));
  EXPECT_EQ(sheet.findChildren<QLabel*>("parity-section-note").size(), 2);  // an empty note still shows
  QLabel* absent = nullptr;
  for (auto* label : sheet.findChildren<QLabel*>())
    if (label->property("absent").toBool()) absent = label;
  ASSERT_NE(absent, nullptr);
  EXPECT_EQ(absent->text(), "—");
  EXPECT_EQ(absent->toolTip(), "no data");
  saveScreenshot(&sheet, "updates-parity-sheet");

  sheet.findChild<QPushButton*>("settings-legacy-parity-save")->click();
  EXPECT_EQ(proposed, "parity-demo_app.json");
  ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(*target); }));
  std::ifstream saved(*target);
  const std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, documentWithMismatches().jsonData());
  EXPECT_FALSE(dismissed);

  // A place that cannot take the file: a toast, and the sheet stays.
  writeFile(home_ / "not-a-folder", "x");
  target = home_ / "not-a-folder" / "parity-demo_app.json";
  sheet.findChild<QPushButton*>("settings-legacy-parity-save")->click();
  ASSERT_TRUE(pumpUntil([&] { return !toasts_->toasts().empty(); }));
  EXPECT_EQ(toasts_->toasts().back().title, "Couldn't save report");

  sheet.findChild<QPushButton*>("sheet-done")->click();
  EXPECT_TRUE(dismissed);
}

TEST_F(ParitySheetTest, AllMatchingWithoutSections) {
  ParityReport::Document doc;
  doc.appId = "demo_app";
  ParityReportSheet sheet(doc, toasts_, {});
  EXPECT_EQ(sheet.findChild<StatusBadge*>("parity-badge")->text(), "All matching");
  EXPECT_TRUE(sheet.findChildren<QWidget*>("parity-section").isEmpty());
}

class LegacySectionTest : public WindowTest {};

TEST_F(LegacySectionTest, TheCheckoutPathIsChosenShownAndForgotten) {
  open();
  std::optional<std::filesystem::path> chosen;
  LegacyTovrikSection section(WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get()}, nullptr,
                              [&] { return chosen; });
  section.resize(760, 500);
  ASSERT_TRUE(pumpUntil([&] { return section.loaded(); }));
  auto* repo = section.findChild<QLabel*>("settings-legacy-repo");
  EXPECT_EQ(repo->text(), "not set — dev .runtime won't be found");
  EXPECT_TRUE(section.findChild<QPushButton*>("settings-legacy-clear-repo")->isHidden());
  EXPECT_NE(section.findChild<QLabel*>("settings-legacy-no-folders"), nullptr);
  EXPECT_FALSE(section.findChild<QPushButton*>("settings-legacy-import")->isEnabled());
  EXPECT_EQ(section.findChild<QComboBox*>("settings-legacy-parity-app")->count(), 1);  // "Choose app" only
  EXPECT_FALSE(section.findChild<QPushButton*>("settings-legacy-parity-build")->isEnabled());
  saveScreenshot(&section, "updates-legacy-empty");

  const auto checkout = home_ / "tovrik";
  std::filesystem::create_directories(checkout / ".runtime");
  chosen = checkout;
  section.findChild<QPushButton*>("settings-legacy-choose-repo")->click();
  ASSERT_TRUE(pumpUntil([&] { return services_->prefsStore->load().tovrikRepoPath == checkout.string(); }));
  ASSERT_TRUE(pumpUntil([&] { return !section.findChild<QPushButton*>("settings-legacy-clear-repo")->isHidden(); }));
  EXPECT_EQ(repo->toolTip().toStdString(), checkout.string());
  saveScreenshot(&section, "updates-legacy-checkout");

  section.findChild<QPushButton*>("settings-legacy-clear-repo")->click();
  ASSERT_TRUE(pumpUntil([&] { return !services_->prefsStore->load().tovrikRepoPath.has_value(); }));
  ASSERT_TRUE(pumpUntil([&] { return repo->text() == "not set — dev .runtime won't be found"; }));
}

}  // namespace
}  // namespace tw::testing
