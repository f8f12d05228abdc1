// The store pull widgets offscreen over fake pull back ends, driven by object names; states are
// saved as build-test/screenshots/metadata-pull-<state>.png.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/Controls/RadioPicker.hpp"
#include "Tidewell/Window/Kit/Controls/ToggleStyles.hpp"
#include "Tidewell/Window/Kit/Popover.hpp"
#include "Tidewell/Window/Screens/Metadata/AscPullClusterView.hpp"
#include "Tidewell/Window/Screens/Metadata/AscPullModalSheet.hpp"
#include "Tidewell/Window/Screens/Metadata/PlayPullClusterView.hpp"
#include "Tidewell/Window/Screens/Metadata/PlayPullModalSheet.hpp"
#include "Tidewell/Window/Screens/Metadata/PullChecklistSection.hpp"
#include "Tidewell/Window/Screens/Metadata/PullLogSheet.hpp"
#include "Tidewell/Window/Screens/Metadata/PullNoticeTexts.hpp"
#include "Tidewell/Window/Screens/Metadata/PullPillView.hpp"
#include "Tidewell/Window/Screens/Metadata/PullRadioGroup.hpp"
#include "Tidewell/Window/Screens/Metadata/PullRefreshButton.hpp"
#include "Tidewell/Window/Screens/Metadata/PullToastHostView.hpp"
#include "tests/Window/Screens/Metadata/PullBackendFakes.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw {
namespace {

using testing::AscBackendFake;
using testing::PlayBackendFake;
using testing::pumpUntil;
using testing::saveScreenshot;

AppSummary pullApp() {
  AppSummary app;
  app.id = "alpha";
  app.path = "/projects/alpha";
  app.platforms = {Platform::android, Platform::ios};
  app.iosBundleId = "com.example.alpha";
  return app;
}

template <class T = QWidget>
T* named(const QWidget* root, const char* name) {
  return root->findChild<T*>(QString::fromLatin1(name));
}

// Chooses the radio row with the given label inside the group with the given identifier.
void chooseRadio(const QWidget* root, const char* group, const QString& label) {
  auto* picker = named<RadioPicker>(root, group);
  ASSERT_NE(picker, nullptr) << group;
  for (RadioOption* option : picker->radioOptions()) {
    if (option->text() == label) {
      option->click();
      return;
    }
  }
  FAIL() << "no option " << label.toStdString();
}

class PullWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::offscreenApplication(); }
};

TEST_F(PullWidgetsTest, NoticeTextsFollowCountSkippedTargetsNoteAndStore) {
  struct Case {
    std::string store;
    std::int64_t count;
    std::size_t skipped;
    std::optional<std::string> note;
    std::string headline;
  };
  const std::vector<Case> cases = {
      {"Play", 1, 3, std::nullopt, "Pulled 1 file from Play"},
      {"Play", 2, 0, std::nullopt, "Pulled 2 files from Play"},
      {"Play", 0, 0, std::nullopt, "Pulled 0 files from Play"},
      {"Play", 0, 1, std::nullopt, "Pulled 0 files from Play (1 target skipped)"},
      {"Play", 0, 3, std::nullopt, "Pulled 0 files from Play (3 targets skipped)"},
      {"Play", 5, 4, std::nullopt, "Pulled 5 files from Play"},
      {"ASC", 3, 0, "editable version — no live version yet",
       "Pulled 3 files from ASC (editable version — no live version yet)"},
      {"ASC", 3, 0, "", "Pulled 3 files from ASC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pullSummaryText(c.store, c.count, std::vector<std::string>(c.skipped, "x"), c.note), c.headline);
  }
  const auto targets = [](int n) {
    std::vector<std::string> made;
    for (int i = 1; i <= n; ++i) made.push_back("t" + std::to_string(i));
    return made;
  };
  EXPECT_EQ(pullSkippedListText(targets(6)), "t1, t2, t3, t4, t5, t6");
  EXPECT_EQ(pullSkippedListText(targets(7)), "t1, t2, t3, t4, t5, t6, +1 more");
  EXPECT_EQ(pullSkippedListText(targets(20)), "t1, t2, t3, t4, t5, t6, +14 more");
  EXPECT_EQ(pullNothingPulledHint("ASC"),
            "ASC has nothing for these targets. Try Refresh (↻) and/or switch Locales to \"All ASC locales\" to see "
            "what ASC actually has.");
  EXPECT_EQ(pullNothingPulledHint("Play"),
            "Play has nothing for these targets. Try Refresh (↻) and/or switch Locales to \"All Play locales\" to see "
            "what Play has.");
}

TEST_F(PullWidgetsTest, NoticeRowsOfferRestoreAndLogOnlyWhenThereIsOneAndCallTheirActions) {
  std::vector<std::string> calls;
  PullToastHostView host("Play", {[&](const std::string& snap, std::int64_t id) {
                                    calls.push_back("restore " + snap + " " + std::to_string(id));
                                  },
                                  [&](const std::string& log) { calls.push_back("log " + log); },
                                  [&](std::int64_t id) { calls.push_back("dismiss " + std::to_string(id)); }});
  EXPECT_EQ(host.accessibleName(), "Play pull notifications");
  host.setToasts({{1, PullToastItem::Success{"snap-1", 3, {}, std::nullopt}},
                  {2, PullToastItem::Success{std::nullopt, 0, {"de-DE/title", "de-DE/short"}, std::nullopt}},
                  {3, PullToastItem::Failure{"<b>deliver</b> exited 1", "log-7"}},
                  {4, PullToastItem::Failure{"queue is full", std::nullopt}}},
                 false);
  host.resize(420, host.sizeHint().height());
  host.show();
  const auto restores = host.findChildren<QPushButton*>(QStringLiteral("pull-restore"));
  const auto logs = host.findChildren<QPushButton*>(QStringLiteral("pull-view-log"));
  const auto dismisses = host.findChildren<QAbstractButton*>(QStringLiteral("pull-dismiss-toast"));
  ASSERT_EQ(restores.size(), 1);
  ASSERT_EQ(logs.size(), 1);
  ASSERT_EQ(dismisses.size(), 4);
  EXPECT_EQ(host.findChildren<QLabel*>(QStringLiteral("pull-toast-hint")).size(), 1);
  bool literal = false;
  for (QLabel* label : host.findChildren<QLabel*>(QStringLiteral("pull-toast-headline"))) {
    literal = literal || (label->text() == "Pull failed — <b>deliver</b> exited 1" && label->textFormat() == Qt::PlainText);
  }
  EXPECT_TRUE(literal);
  saveScreenshot(&host, "metadata-pull-notices");

  restores[0]->click();
  logs[0]->click();
  dismisses[3]->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"restore snap-1 1", "log log-7", "dismiss 4"}));

  host.setToasts({{1, PullToastItem::Success{"snap-1", 3, {}, std::nullopt}}}, true);
  EXPECT_FALSE(named<QPushButton>(&host, "pull-restore")->isEnabled());
  EXPECT_TRUE(named<QAbstractButton>(&host, "pull-dismiss-toast")->isEnabled());
}

TEST_F(PullWidgetsTest, ChecklistShowsLoadingRowsOrEmptyTextAndAllKeepsOnlyItsItems) {
  auto chosen = std::make_shared<std::set<std::string>>(std::set<std::string>{"stale"});
  PullChecklistSection section("asc-modal-fields", "Screenshot device classes",
                               Binding<std::set<std::string>>::holding(chosen), std::nullopt,
                               std::string("Nothing here"));
  section.setContent({{}, true});
  EXPECT_NE(named(&section, "pull-checklist-loading"), nullptr);
  EXPECT_EQ(named(&section, "pull-checklist-empty"), nullptr);
  EXPECT_FALSE(named<QPushButton>(&section, "pull-checklist-all-asc-modal-fields")->isEnabled());
  EXPECT_EQ(PullChecklistSection::skeletonBarWidths(), (std::vector<int>{120, 192, 168, 144}));
  EXPECT_EQ(named(&section, "pull-checklist-loading")->accessibleName(), "Loading screenshot device classes");

  section.setContent({{}, false});
  ASSERT_TRUE(pumpUntil([&] { return named(&section, "pull-checklist-loading") == nullptr; }));
  EXPECT_NE(named(&section, "pull-checklist-empty"), nullptr);

  section.setContent({{"name", "release_notes"}, true});  // items win over loading
  ASSERT_TRUE(pumpUntil([&] { return named(&section, "pull-checklist-empty") == nullptr; }));
  EXPECT_EQ(named(&section, "pull-checklist-loading"), nullptr);
  auto* notes = named<TWCheckbox>(&section, "pull-checklist-item-asc-modal-fields-release_notes");
  ASSERT_NE(notes, nullptr);
  named<QPushButton>(&section, "pull-checklist-all-asc-modal-fields")->click();
  EXPECT_EQ(*chosen, (std::set<std::string>{"name", "release_notes"}));
  EXPECT_TRUE(notes->isChecked());
  notes->click();
  EXPECT_EQ(*chosen, (std::set<std::string>{"name"}));
  named<QPushButton>(&section, "pull-checklist-none-asc-modal-fields")->click();
  EXPECT_TRUE(chosen->empty());
  EXPECT_EQ(AXID::pullChecklistItem("play-modal-images", "phoneScreenshots"),
            "pull-checklist-item-play-modal-images-phonescreenshots");
}

TEST_F(PullWidgetsTest, RefreshCountsDownInWholeSecondsRoundedUpAndPillCountsPulls) {
  const Instant now = std::chrono::system_clock::now();
  const auto ahead = [&](double s) {
    return std::optional<Instant>(now + std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(s)));
  };
  EXPECT_EQ(PullRefreshButton::secondsLeft(ahead(12.2), now), 13);
  EXPECT_EQ(PullRefreshButton::secondsLeft(ahead(0.3), now), 1);
  EXPECT_EQ(PullRefreshButton::secondsLeft(ahead(0), now), 0);
  EXPECT_EQ(PullRefreshButton::secondsLeft(std::nullopt, now), 0);

  Instant clock = now;
  PullRefreshButton button("Play", {}, [&] { return clock; });
  button.setState(ahead(0.2), false);
  EXPECT_EQ(button.text(), "Refresh (1s)");
  EXPECT_FALSE(button.isEnabled());
  clock += std::chrono::seconds(1);
  button.tick();
  EXPECT_EQ(button.text(), "Refresh");
  EXPECT_EQ(button.toolTip(), "Refresh Play options");
  EXPECT_TRUE(button.isEnabled());
  button.setState(std::nullopt, true);
  EXPECT_FALSE(button.isEnabled());

  QWidget holder;
  auto* pill = new PullPillView(&holder);
  holder.show();
  pill->setTotal(0);
  EXPECT_FALSE(pill->isVisible());
  pill->setTotal(1);
  EXPECT_TRUE(pill->isVisible());
  EXPECT_EQ(pill->text(), "Pulling…");
  pill->setTotal(2);
  EXPECT_EQ(pill->text(), "Pulling (2)");
  EXPECT_TRUE(PullPillView::dotLitAt(0.5));
  EXPECT_FALSE(PullPillView::dotLitAt(0.6));
}

TEST_F(PullWidgetsTest, PlayClusterPullsTheChosenScopeAndHandsItToTheSheet) {
  PlayBackendFake play;
  PlayPullUIModel model(play.backend(), pullApp());
  std::optional<PlayPullModalState> opened;
  PlayPullClusterView cluster(model, "de-DE", [&](PlayPullModalState state) { opened = state; });
  cluster.show();
  ASSERT_TRUE(pumpUntil([&] { return cluster.pullButton()->isEnabled(); }));
  saveScreenshot(&cluster, "metadata-pull-cluster");

  cluster.toggleOptions();
  ASSERT_NE(cluster.popover(), nullptr);
  chooseRadio(cluster.popover(), "pull-radio-play-locales", "This locale (de-DE)");
  EXPECT_EQ(cluster.localeScope(), PullLocaleScope::current);
  cluster.toggleOptions();
  cluster.pullButton()->click();
  EXPECT_FALSE(cluster.pullButton()->isEnabled());
  EXPECT_EQ(cluster.pullButton()->text(), "Pulling…");
  ASSERT_TRUE(pumpUntil([&] { return !model.pulling(); }));
  ASSERT_EQ(play.specs.size(), 1u);
  EXPECT_EQ(play.specs[0].locales, PlayPullLocales::list({"de-DE"}));
  EXPECT_EQ(play.specs[0].fields, PlayPullVocab::fields());
  EXPECT_EQ(play.specs[0].imageSlots, PlayPullVocab::imageSlots());

  cluster.chooseButton()->click();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->localeScope, PullLocaleScope::current);
  const std::string firstID = opened->id;
  cluster.chooseButton()->click();
  EXPECT_NE(opened->id, firstID);
}

TEST_F(PullWidgetsTest, AscClusterTooltipFollowsTheSeededAndChosenSource) {
  AscBackendFake asc;
  AscPullUIModel model(asc.backend(), pullApp());
  std::optional<AscPullModalState> opened;
  AscPullClusterView cluster(model, "en-US", [&](AscPullModalState state) { opened = state; });
  EXPECT_EQ(cluster.pullButton()->toolTip(),
            "Pull metadata + screenshots from App Store Connect (editable version)");
  cluster.show();
  ASSERT_TRUE(pumpUntil([&] { return model.source() == "live" && cluster.pullButton()->isEnabled(); }));
  EXPECT_EQ(cluster.pullButton()->toolTip(), "Pull metadata + screenshots from App Store Connect (live version)");

  cluster.toggleOptions();
  ASSERT_NE(cluster.popover(), nullptr);
  auto* note = named<QLabel>(cluster.popover(), "pull-asc-source-note");
  EXPECT_TRUE(note->text().startsWith("Live = the version on sale."));
  chooseRadio(cluster.popover(), "pull-radio-asc-source", "Editable");
  EXPECT_EQ(model.source(), "editable");
  EXPECT_TRUE(model.sourceTouched());
  EXPECT_EQ(note->text(), "Editable = the draft / in-review version.");
  EXPECT_EQ(cluster.pullButton()->toolTip(),
            "Pull metadata + screenshots from App Store Connect (editable version)");
  cluster.chooseButton()->click();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->source, "editable");
  EXPECT_EQ(opened->localeScope, PullLocaleScope::all);

  // Every locale at once asks first; Cancel pulls nothing.
  cluster.pullButton()->click();
  auto* confirm = cluster.findChild<ConfirmDialog*>();
  ASSERT_NE(confirm, nullptr);
  confirm->cancelButton()->click();
  EXPECT_FALSE(model.pulling());
  ASSERT_TRUE(pumpUntil([&] { return cluster.findChild<ConfirmDialog*>() == nullptr; }));
  cluster.pullButton()->click();
  ASSERT_TRUE(pumpUntil([&] { return cluster.findChild<QPushButton*>("pull-confirm-all") != nullptr; }));
  cluster.findChild<QPushButton*>("pull-confirm-all")->click();
  ASSERT_TRUE(pumpUntil([&] { return asc.specs.size() == 1 && !model.pulling(); }));
  ASSERT_EQ(asc.specs.size(), 1u);
  EXPECT_EQ(asc.specs[0].source, "editable");
  EXPECT_EQ(asc.specs[0].deviceClasses, (std::vector<std::string>{"APP_IPHONE_67", "APP_IPAD_PRO_129"}));
  EXPECT_EQ(asc.specs[0].locales, PlayPullLocales::all());
}

TEST_F(PullWidgetsTest, PlaySheetSendsTheChosenListsInListOrderAndClosesOnlyOnSuccess) {
  PlayBackendFake play;
  PlayPullUIModel model(play.backend(), pullApp());
  int closes = 0;
  PlayPullModalSheet sheet(model, "fr-FR", {newPullModalID(), PullLocaleScope::all}, [&] { ++closes; });
  sheet.show();
  auto* submit = named<QPushButton>(&sheet, "pull-submit");
  EXPECT_FALSE(submit->isEnabled());
  QTest::keyClick(&sheet, Qt::Key_Return);  // nothing chosen: nothing happens
  EXPECT_TRUE(play.specs.empty());

  named<TWCheckbox>(&sheet, "pull-checklist-item-play-modal-fields-changelog")->click();
  named<TWCheckbox>(&sheet, "pull-checklist-item-play-modal-fields-title")->click();
  chooseRadio(&sheet, "pull-radio-play-modal-locales", "This locale (fr-FR)");
  EXPECT_TRUE(submit->isEnabled());
  saveScreenshot(&sheet, "metadata-pull-play-sheet");
  EXPECT_EQ(sheet.spec().locales, PlayPullLocales::list({"fr-FR"}));
  EXPECT_EQ(sheet.spec().fields, (std::vector<std::string>{"title", "changelog"}));
  EXPECT_FALSE(sheet.spec().imageSlots);

  play.pullAnswer = []() -> PlayPullResult { throw PullServiceError::pullFailed("engine failed", "log-1"); };
  submit->click();
  EXPECT_EQ(submit->text(), "Pulling…");
  EXPECT_FALSE(submit->isEnabled());
  ASSERT_TRUE(pumpUntil([&] { return !model.pulling(); }));
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(submit->isEnabled());
  EXPECT_TRUE(named<TWCheckbox>(&sheet, "pull-checklist-item-play-modal-fields-title")->isChecked());

  play.pullAnswer = [] { return PlayPullResult{{"x"}, std::nullopt, "no-log", {}}; };
  submit->click();
  ASSERT_TRUE(pumpUntil([&] { return !model.pulling(); }));
  EXPECT_EQ(closes, 1);
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_EQ(closes, 2);
}

TEST_F(PullWidgetsTest, AscSheetListsDeviceClassesOnceLoadedAndKeepsItsOwnSource) {
  AscBackendFake asc;
  asc.optionsAnswer = []() -> AscPullOptions { throw std::runtime_error("no cached state"); };
  AscPullUIModel model(asc.backend(), pullApp());
  AscPullModalSheet sheet(model, "en-US", {newPullModalID(), "editable", PullLocaleScope::all}, [] {});
  EXPECT_NE(named(&sheet, "pull-checklist-loading"), nullptr);  // not attempted yet
  sheet.show();
  ASSERT_TRUE(pumpUntil([&] { return named(&sheet, "pull-checklist-empty") != nullptr; }));

  auto* submit = named<QPushButton>(&sheet, "pull-submit");
  EXPECT_FALSE(submit->isEnabled());
  named<TWCheckbox>(&sheet, "pull-asc-icon")->click();
  EXPECT_TRUE(submit->isEnabled());
  chooseRadio(&sheet, "pull-radio-asc-modal-source", "Live");
  EXPECT_EQ(model.source(), "editable");
  AscPullSpec spec = sheet.spec();
  EXPECT_EQ(spec.source, "live");
  EXPECT_TRUE(spec.pullIcon);
  EXPECT_FALSE(spec.fields);
  EXPECT_FALSE(spec.deviceClasses);

  asc.optionsAnswer = [] { return AscPullOptions{{"en-US"}, {"APP_IPHONE_67", "APP_IPAD_PRO_129"}, {}, {}, 0}; };
  model.refreshOptions();
  ASSERT_TRUE(pumpUntil([&] { return named(&sheet, "pull-checklist-item-asc-modal-devices-app_ipad_pro_129") != nullptr; }));
  named<TWCheckbox>(&sheet, "pull-checklist-item-asc-modal-devices-app_ipad_pro_129")->click();
  named<TWCheckbox>(&sheet, "pull-checklist-item-asc-modal-devices-app_iphone_67")->click();
  EXPECT_EQ(sheet.spec().deviceClasses, (std::vector<std::string>{"APP_IPHONE_67", "APP_IPAD_PRO_129"}));
  saveScreenshot(&sheet, "metadata-pull-asc-sheet");
}

TEST_F(PullWidgetsTest, LogSheetHasAFixedSizeAndEscapeAsksToClose) {
  int closes = 0;
  std::string text;
  for (int i = 0; i < 400; ++i) text += "[12:00:0" + std::to_string(i % 10) + "] deliver: line " + std::to_string(i) + "\n";
  PullLogSheet sheet("Play pull log", text, [&] { ++closes; });
  sheet.show();
  EXPECT_EQ(sheet.size(), QSize(680, 460));
  EXPECT_EQ(sheet.textView()->toPlainText().toStdString(), text);
  EXPECT_GT(sheet.textView()->verticalScrollBar()->maximum(), 0);
  saveScreenshot(&sheet, "metadata-pull-log");
  QTest::keyClick(&sheet, Qt::Key_Escape);
  named<QPushButton>(&sheet, "sheet-done")->click();
  EXPECT_EQ(closes, 2);
}

}  // namespace
}  // namespace tw
