// The settings page's models without a display: text-row drafts, save badges, the staged reveal
// and the rows' rules with the texts the user sees.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/UserDefaults.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/SettingsValidation.hpp"
#include "Tidewell/Window/Screens/Settings/AppLanguage.hpp"
#include "Tidewell/Window/Screens/Settings/ExcludedFoldersModel.hpp"
#include "Tidewell/Window/Screens/Settings/PortfolioRootsText.hpp"
#include "Tidewell/Window/Screens/Settings/SaveBarStatus.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsPageModel.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsRules.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsTextRowModel.hpp"

namespace tw {
namespace {

SettingsTextRowModel emailRow(std::string saved) {
  return SettingsTextRowModel(std::move(saved),
                              [](const std::string& value) { return SettingsRules::looseEmailProblem(value); });
}

TEST(SettingsTextRowModel, SurroundingWhiteSpaceIsNoEditAndStoredValuesAreNeverReported) {
  auto row = emailRow("not-an-address");
  EXPECT_FALSE(row.problem()) << "a stored value is not judged until edited";
  row.setDraft("  not-an-address\n");
  EXPECT_FALSE(row.dirty());
  EXPECT_FALSE(row.canSave());
  EXPECT_EQ(row.saveHelp(), "No changes");

  row.setDraft("still-not");
  EXPECT_TRUE(row.dirty());
  EXPECT_EQ(row.problem(), "expected an email address");
  EXPECT_EQ(row.saveHelp(), "expected an email address");
  EXPECT_FALSE(row.canSave());

  row.setDraft(" me@ ");
  EXPECT_TRUE(row.canSave()) << "an at sign without a domain is accepted";
  EXPECT_EQ(row.trimmedDraft(), "me@");
  EXPECT_EQ(row.saveHelp(), "Save to config.json");
  row.status.saving = true;
  EXPECT_FALSE(row.canSave());
}

TEST(SettingsTextRowModel, FollowsTheFileUntilEditedAndFallsBackAfterAFailedSave) {
  auto untouched = emailRow("a@b.c");
  untouched.storedValueChanged("reloaded@b.c");
  EXPECT_EQ(untouched.draft(), "reloaded@b.c");

  auto edited = emailRow("a@b.c");
  edited.setDraft("typing@");
  edited.storedValueChanged("reloaded@b.c");
  EXPECT_EQ(edited.draft(), "typing@") << "a reload never overwrites an edit in progress";
  EXPECT_TRUE(edited.dirty());

  // A failed save: the store takes the patched value, then the old one back.
  auto failed = emailRow("a@b.c");
  failed.setDraft("new@b.c");
  failed.storedValueChanged("new@b.c");
  failed.storedValueChanged("a@b.c");
  EXPECT_EQ(failed.draft(), "a@b.c");
  EXPECT_FALSE(failed.dirty());

  auto spaced = emailRow("a@b.c");
  spaced.setDraft(" new@b.c ");
  spaced.storedValueChanged("new@b.c");
  spaced.storedValueChanged("a@b.c");
  EXPECT_EQ(spaced.draft(), " new@b.c ");
  EXPECT_TRUE(spaced.dirty());

  auto reverted = emailRow("a@b.c");
  reverted.setDraft("x");
  reverted.revert();
  EXPECT_EQ(reverted.draft(), "a@b.c");
}

TEST(SaveBarStatus, BadgeOrderAndTexts) {
  SaveBarStatus fresh;
  EXPECT_EQ(fresh.badge(false), SaveBarStatus::Badge::none);
  EXPECT_EQ(SaveBarStatus::badgeText(SaveBarStatus::Badge::none), "");

  SaveBarStatus saving{true, std::nullopt};
  EXPECT_EQ(saving.badge(true), SaveBarStatus::Badge::saving);

  SaveBarStatus saved{false, std::chrono::system_clock::now()};
  EXPECT_EQ(saved.badge(true), SaveBarStatus::Badge::unsaved);
  EXPECT_EQ(saved.badge(false), SaveBarStatus::Badge::saved);

  EXPECT_EQ(SaveBarStatus::badgeText(SaveBarStatus::Badge::saving), "Saving\u2026");
  EXPECT_EQ(SaveBarStatus::badgeText(SaveBarStatus::Badge::unsaved), "Unsaved changes");
  EXPECT_EQ(SaveBarStatus::badgeText(SaveBarStatus::Badge::saved), "Saved \u00b7 applied live");
}

TEST(SettingsPageModel, PendingSectionsWaitForTheirStage) {
  SettingsPageModel page;
  EXPECT_TRUE(page.canServe("roots"));
  EXPECT_TRUE(page.canServe("coding-agent"));
  EXPECT_TRUE(page.canServe("updates")) << "an anchor outside the table counts as stage 0";
  EXPECT_TRUE(page.canServe("no-such-section"));
  EXPECT_FALSE(page.canServe("flutter"));
  EXPECT_FALSE(page.canServe("agent"));

  int ticks = 0;
  while (page.advance()) {
    ++ticks;
    EXPECT_EQ(page.canServe("legacy"), page.stage() >= 12);
    EXPECT_FALSE(page.canServe("agent"));
  }
  EXPECT_EQ(ticks + 1, SettingsPageModel::lastStage);
  EXPECT_EQ(page.stage(), 13);
  EXPECT_TRUE(page.canServe("agent"));
  EXPECT_FALSE(page.advance());
  EXPECT_EQ(page.stage(), 13);

  const auto& known = SettingsPageModel::knownSections();
  EXPECT_EQ(known.size(), 9u);
  EXPECT_FALSE(known.count("legacy"));
  EXPECT_FALSE(known.count("updates"));
  for (const auto& anchor : known) EXPECT_TRUE(SettingsPageModel::sectionStages().count(anchor)) << anchor;
}

TEST(SettingsRules, MessagesOfTheRows) {
  using SettingsValidation::emailProblem;
  using SettingsValidation::teamIdProblem;
  using SettingsValidation::urlProblem;
  const std::string teamId = "a Team ID is 10 uppercase letters/digits";
  EXPECT_FALSE(teamIdProblem("ABCDE12345"));
  EXPECT_EQ(teamIdProblem("abcde12345"), teamId);
  EXPECT_EQ(teamIdProblem("ABCDE1234"), teamId);
  EXPECT_EQ(teamIdProblem("ABCDE123456"), teamId);

  EXPECT_EQ(emailProblem("jane@example"), "expected an email address") << "the Apple ID wants a full stop";
  EXPECT_FALSE(SettingsRules::looseEmailProblem("jane@example")) << "the review contact only wants an at sign";
  EXPECT_EQ(SettingsRules::looseEmailProblem("jane"), "expected an email address");

  EXPECT_EQ(urlProblem("example.com"), "expected an http(s) URL");
  EXPECT_FALSE(urlProblem("HTTPS://example.com/support"));
  EXPECT_FALSE(SettingsRules::pagesBaseUrlProblem("https://"));
  EXPECT_EQ(SettingsRules::pagesBaseUrlProblem("HTTPS://you.github.io"), "expected an http(s) URL");
  EXPECT_FALSE(SettingsRules::pagesBaseUrlProblem(""));

  EXPECT_EQ(SettingsRules::customEditorProblem(""), "the app name is required for the custom preset");
  EXPECT_FALSE(SettingsRules::customEditorProblem("Nova"));

  const std::string parts =
      "Use two or more dot-separated parts made of letters and digits, each starting with a letter — e.g. "
      "com.yourname.";
  const std::string example =
      "Google Play and Apple refuse app IDs under com.example — use one of your own, e.g. com.yourname.";
  EXPECT_FALSE(SettingsRules::flutterOrgProblem(" \t"));
  EXPECT_FALSE(SettingsRules::flutterOrgProblem("com.examples"));
  for (const char* bad : {"com", "com.1app", "com.äpp"}) EXPECT_EQ(SettingsRules::flutterOrgProblem(bad), parts) << bad;
  for (const char* refused : {"com.example", "COM.EXAMPLE", "com.example.app"})
    EXPECT_EQ(SettingsRules::flutterOrgProblem(refused), example) << refused;
  EXPECT_EQ(SettingsRules::flutterOrgProblem("\n\n"), "Enter a prefix such as com.yourname.");

  const std::string country = "A 2-letter country code, like us, kr or jp";
  for (const char* good : {"", "kr", "JP"}) EXPECT_FALSE(SettingsRules::countryRowProblem(good)) << good;
  for (const char* bad : {"usa", "u1", "é"}) EXPECT_EQ(SettingsRules::countryRowProblem(bad), country) << bad;

  const std::string minutes = "1–1440 minutes";
  for (const char* good : {"1", "1440", "+30"}) EXPECT_FALSE(SettingsRules::staleMinutesRowProblem(good)) << good;
  for (const char* bad : {"0", "1441", "-5", "2.5", "", "+", "++3", "99999999999999999999"})
    EXPECT_EQ(SettingsRules::staleMinutesRowProblem(bad), minutes) << bad;
  EXPECT_EQ(SettingsRules::wholeNumber("+30"), 30);

  for (const char* good : {"10", "86400", "+300"}) EXPECT_FALSE(SettingsRules::playCacheTtlProblem(good)) << good;
  for (const char* bad : {"9", "86401", "", "abc"})
    EXPECT_EQ(SettingsRules::playCacheTtlProblem(bad), "must be 10 \u2013 86400") << bad;
}

}  // namespace
}  // namespace tw


namespace tw {
namespace {

TEST(ExcludedFoldersModel, ValidationAndRemovalOfDuplicates) {
  const ExcludedFoldersModel::Names list{"build", "Build", "node_modules", "build"};
  EXPECT_EQ(ExcludedFoldersModel::problem("", list), "type a folder name");
  EXPECT_EQ(ExcludedFoldersModel::problem("   ", list), "type a folder name");
  EXPECT_EQ(ExcludedFoldersModel::problem("build/outputs", list), "a bare folder name, not a path");
  EXPECT_EQ(ExcludedFoldersModel::problem(" node_modules ", list), "already excluded");
  EXPECT_FALSE(ExcludedFoldersModel::problem("BUILD", list)) << "the comparison is case-sensitive";
  EXPECT_EQ(ExcludedFoldersModel::candidate(" .dart_tool \n"), ".dart_tool");
  EXPECT_EQ(ExcludedFoldersModel::removing(list, "build"), (ExcludedFoldersModel::Names{"Build", "node_modules"}));
}

TEST(ExcludedFoldersModel, EditsDuringASaveAreCoalescedIntoTheNewest) {
  ExcludedFoldersModel model;
  const ExcludedFoldersModel::Names stored{"a", "b", "c"};
  EXPECT_TRUE(model.edit({"b", "c"}));
  const auto first = model.nextSave();
  ASSERT_TRUE(first);
  EXPECT_FALSE(model.edit({"b"})) << "the running loop picks the edit up";
  EXPECT_FALSE(model.edit({}));
  EXPECT_EQ(model.shown(stored), ExcludedFoldersModel::Names{}) << "the newest edit shows at once";
  model.saved(*first);
  const auto second = model.nextSave();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, ExcludedFoldersModel::Names{}) << "the lists in between are never written";
  model.saved(*second);
  EXPECT_FALSE(model.nextSave());
  EXPECT_FALSE(model.saving());
  EXPECT_EQ(model.shown(stored), stored) << "after the save the stored list shows again";
}

}  // namespace
}  // namespace tw


namespace tw {
namespace {

TEST(PortfolioRootsText, CountsTitlesAndLabelCommits) {
  EXPECT_EQ(PortfolioRootsText::projectCount(1), "1 project");
  EXPECT_EQ(PortfolioRootsText::projectCount(0), "0 projects");
  EXPECT_EQ(PortfolioRootsText::removalTitle("Apps", std::nullopt),
            "Remove 'Apps'? Its projects will disappear from the dashboard. Files on disk are not touched.");
  EXPECT_EQ(PortfolioRootsText::removalTitle("Apps", 0), "Remove 'Apps'? The folder is empty so nothing will be hidden.");
  EXPECT_EQ(PortfolioRootsText::removalTitle("Apps", 1),
            "Remove 'Apps'? 1 project from this folder will disappear from the dashboard. Files on disk are not touched.");
  EXPECT_EQ(PortfolioRootsText::removalTitle("Apps", 3),
            "Remove 'Apps'? 3 projects from this folder will disappear from the dashboard. Files on disk are not "
            "touched.");
  EXPECT_EQ(PortfolioRootsText::labelToSave("  Work  ", "Apps"), "Work");
  EXPECT_EQ(PortfolioRootsText::labelToSave("   ", "Apps"), std::nullopt);
  EXPECT_EQ(PortfolioRootsText::labelToSave("Apps", "Apps"), std::nullopt);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(AppLanguage, StoredChoiceResolutionAndRestart) {
  char pattern[] = "/tmp/tw-language-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  UserDefaults defaults(folder / "defaults.json");
  using AppLanguages::resolved;
  AppLanguages::apply(AppLanguage::korean, defaults);
  EXPECT_EQ(AppLanguages::stored(defaults), AppLanguage::korean);
  AppLanguages::apply(AppLanguage::system, defaults);
  EXPECT_FALSE(defaults.value("AppleLanguages"));
  EXPECT_EQ(AppLanguages::stored(defaults), AppLanguage::system);
  defaults.set("AppleLanguages", JSONValue::array({JSONValue("fr")}));
  EXPECT_EQ(AppLanguages::stored(defaults), AppLanguage::system);
  defaults.set("AppleLanguages", JSONValue::array({JSONValue("en-GB")}));
  EXPECT_EQ(AppLanguages::stored(defaults), AppLanguage::english);
  EXPECT_EQ(AppLanguages::fromString("de"), std::nullopt);

  EXPECT_EQ(resolved(AppLanguage::system, {"ko_KR.UTF-8", "en"}), AppLanguage::korean);
  EXPECT_EQ(resolved(AppLanguage::system, {"fr_FR.UTF-8"}), AppLanguage::english);
  EXPECT_FALSE(AppLanguages::needsRestart(AppLanguage::korean, AppLanguage::korean, {"en_US"}));
  EXPECT_TRUE(AppLanguages::needsRestart(AppLanguage::system, AppLanguage::korean, {"en_US.UTF-8"}));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tw
