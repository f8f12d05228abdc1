// Info.plist edits on real plist files: four-space and tab indentation, CR LF line ends.
#include <gtest/gtest.h>

#include "TWDomain/DeployChecks/PlistText.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw {
namespace {

const std::filesystem::path fixtures = std::filesystem::path(TW_FIXTURES_DIR) / "plist";
std::string fixture(const char* name) { return testsupport::readText(fixtures / name); }
const char* const key = "ITSAppUsesNonExemptEncryption";

std::string refusal(std::string_view text, std::string_view name) {
  try {
    PlistText::setBool(text, name, false);
  } catch (const PlistText::EditError& error) {
    return error.message();
  }
  return "accepted";
}

TEST(PlistText, ReadsTheFirstOccurrenceAsWritten) {
  const std::string text = fixture("FourSpaces.plist");
  EXPECT_EQ(PlistText::stringValue(text, "CFBundleName"), "Tides &amp; Co");
  EXPECT_EQ(PlistText::boolValue(text, key), true);  // inside a nested dictionary
  EXPECT_TRUE(PlistText::arrayBody(text, "UIBackgroundModes", "remote-notification"));
  EXPECT_FALSE(PlistText::arrayBody(text, "UIBackgroundModes", "NSExtension"));
  EXPECT_EQ(PlistText::boolValue(fixture("Tabs.plist"), key), false);  // "<false />" with a blank
  EXPECT_FALSE(PlistText::hasKey("<key>aXb</key>", "a.b"));  // metacharacters match literally
  EXPECT_TRUE(PlistText::hasKey("<key>a.b</key>", "a.b"));
}

TEST(PlistText, SetBoolChangesOnlyTheValueElement) {
  const std::string tabs = fixture("Tabs.plist");
  EXPECT_EQ(PlistText::setBool(tabs, key, false), tabs);
  std::string expected = tabs;
  expected.replace(expected.find("<false />"), 9, "<true/>");
  EXPECT_EQ(PlistText::setBool(tabs, key, true), expected);

  const std::string scalar = "<dict>\n  <key>K</key>\n  <string>NO</string>\n  <key>N</key> <integer>1</integer>\n</dict>";
  EXPECT_EQ(PlistText::setBool(scalar, "K", false), "<dict>\n  <key>K</key>\n  <false/>\n  <key>N</key> <integer>1</integer>\n</dict>");
  EXPECT_EQ(PlistText::setBool(scalar, "N", true), "<dict>\n  <key>K</key>\n  <string>NO</string>\n  <key>N</key> <true/>\n</dict>");
}

TEST(PlistText, MissingKeyIsAddedWithTheFilesIndent) {
  std::string fourSpaces = fixture("FourSpaces.plist");
  fourSpaces.replace(fourSpaces.find("<key>ITSAppUsesNonExemptEncryption</key>"), 40, "<key>Other</key>");
  const std::string updated = PlistText::setBool(fourSpaces, key, false);
  const std::size_t closing = fourSpaces.rfind("</dict>");
  EXPECT_EQ(updated, fourSpaces.substr(0, closing) + "    <key>ITSAppUsesNonExemptEncryption</key>\n    <false/>\n" +
                         fourSpaces.substr(closing));
  EXPECT_EQ(PlistText::insertKey("<dict>\n<key>A</key><true/>\n</dict>", "B", "<true/>"),
            "<dict>\n<key>A</key><true/>\n\t<key>B</key>\n\t<true/>\n</dict>");
}

TEST(PlistText, RefusesWhatAHumanMustReconcile) {
  EXPECT_EQ(refusal("<key>K</key><array/>", "K"),
            "plist key 'K' currently holds a complex value (array/dict/data); refusing to overwrite — a human should reconcile.");
  EXPECT_EQ(refusal("<key>K</key><dict/>", "K"), refusal("<key>K</key><data>AA==</data>", "K"));
  EXPECT_EQ(refusal("<key>K</key><!-- c --><true/>", "K"),
            "plist key 'K' is present but the next sibling is not a recognised value tag — refusing to overwrite.");
  EXPECT_EQ(refusal("", "K"), "malformed plist: no closing </dict> found");
}

}  // namespace
}  // namespace tw
