// The pubspec version rewrite as a table of lines, floors and custom versions.
#include <gtest/gtest.h>

#include <limits>

#include "TWDomain/Deploy/VersionBumper.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

using Kind = VersionBumpError::Kind;

struct BumpCase {
  std::string line;
  bool isIos;
  std::optional<std::int64_t> floor;
  std::optional<std::string> custom;
  std::string written;  // the new line, or "" when an error is expected
  std::optional<Kind> error;
};

TEST(VersionBumperTest, RewritesOnlyTheTokenOfTheFirstVersionLine) {
  const BumpCase cases[] = {
      {"version: 1.2.3", false, {}, {}, "version: 1.2.4+1", {}},
      {"version: 1.2.3+10", true, 15, {}, "version: 1.2.4+15", {}},
      {"version: 1.2.3+10", false, 15, {}, "version: 1.2.8+15", {}},
      {"version: 1.2.3+10", false, 8, {}, "version: 1.2.4+11", {}},
      {"version:   \"1.2.3+10\"   # release", true, {}, {}, "version:   \"1.2.4+11\"   # release", {}},
      {"version: 1.2.3+10   ", true, {}, {}, "version: 1.2.4+11", {}},
      {"version: 1.2+3", false, {}, {}, "version: 1.2.1+4", {}},
      {"version: 1.2.3-beta+4", false, {}, {}, "version: 1.2.3-beta+5", {}},
      {"version: 1.0.0+10", false, 8, "2.0.0", "version: 2.0.0+11", {}},
      {"version: 1.0.0+10", false, 8, "2.0.0+8", "version: 2.0.0+8", {}},
      {"version: 1.0.0+10", false, 8, "2.0.0+5", "", Kind::belowFloor},
      {"version: 1.0.0+10", false, {}, "2.0.0+", "", Kind::customVersionNonIntegerBuild},
      {"version: 1.0.0+abc", false, {}, {}, "", Kind::nonIntegerBuild},
      {"version: 1.0.0+", false, {}, {}, "", Kind::nonIntegerBuild},
      {"  version: 1.0.0+1", false, {}, {}, "", Kind::noVersionLine},
      {"version: 1.0.0+9223372036854775807", true, {}, {}, "", Kind::buildOutOfRange},
      {"version: 1.0.9223372036854775807+3", false, {}, {}, "version: 1.0.9223372036854775807+4", {}},
  };
  for (const BumpCase& c : cases) {
    testsupport::TempFolder folder("tw-bump");
    const std::string original = "name: app\n" + c.line + "\n  version: 9.9.9+99\n";
    testsupport::writeText(folder / "pubspec.yaml", original);
    try {
      const VersionBumpResult result = VersionBumper::bump(folder.root(), c.floor, c.custom, c.isIos);
      EXPECT_FALSE(c.error) << c.line;
      EXPECT_EQ(testsupport::readText(folder / "pubspec.yaml"), "name: app\n" + c.written + "\n  version: 9.9.9+99\n") << c.line;
      EXPECT_EQ("version: " + result.after, c.written.substr(0, 9) + result.after);
    } catch (const VersionBumpError& error) {
      EXPECT_EQ(error.kind, c.error) << c.line << ": " << error.what();
      EXPECT_EQ(testsupport::readText(folder / "pubspec.yaml"), original) << c.line;
    }
  }
}

TEST(VersionBumperTest, OnlyTheFirstVersionKeyIsRewritten) {
  testsupport::TempFolder folder("tw-bump");
  testsupport::writeText(folder / "pubspec.yaml", "version: 1.0.0+1\nversion: 5.0.0+5\n");
  VersionBumper::bump(folder.root(), {}, {}, true);
  EXPECT_EQ(testsupport::readText(folder / "pubspec.yaml"), "version: 1.0.1+2\nversion: 5.0.0+5\n");
}

TEST(VersionBumperTest, AMissingPubspecAndTheResultFields) {
  testsupport::TempFolder folder("tw-bump");
  EXPECT_THROW(VersionBumper::bump(folder.root(), {}, {}, false), VersionBumpError);
  testsupport::writeText(folder / "pubspec.yaml", "version: 1.2.3\n");
  EXPECT_EQ(VersionBumper::bump(folder.root(), {}, {}, false), (VersionBumpResult{"1.2.3", "1.2.4+1", 0, 1}));
}

TEST(VersionBumperTest, PatchBumpsAndMessages) {
  EXPECT_EQ(VersionBumper::bumpPatch("1.9.9", 3), "1.9.12");
  EXPECT_EQ(VersionBumper::bumpPatch("1", 1), "1.0.1");
  EXPECT_EQ(VersionBumper::bumpPatch("1.2.x", 1), "1.2.x");
  EXPECT_EQ(VersionBumper::bumpPatch("1..2", 1), "1..3");
  EXPECT_EQ(VersionBumper::bumpPatch("1.2.3", 0), "1.2.3");
  EXPECT_EQ(VersionBumper::bumpPatch("1.2.9223372036854775807", 1), "1.2.9223372036854775807");
  EXPECT_STREQ(VersionBumpError(Kind::belowFloor, {}, 5, 8).what(),
               "customVersion build 5 is below the store's build floor (8 — the highest build Play / TestFlight "
               "already has); pick a higher build number");
  EXPECT_EQ(VersionBumper::parse("version: 1.2.3\n"), (VersionBumper::ParsedVersion{"1.2.3", "1.2.3", 0}));
}

}  // namespace
}  // namespace tw
