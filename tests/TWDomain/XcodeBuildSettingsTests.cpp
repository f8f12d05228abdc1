#include <gtest/gtest.h>

#include <functional>

#include "DomainTestSupport.hpp"
#include "TWDomain/IosSetupReadiness.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/XcodeBuildSettings.hpp"

using namespace tw;
using tw::test::TempDir;
using tw::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Copies tests/fixtures/ios-projects/<name> into `dir` and answers the project folder.
fs::path iosFixture(const TempDir& dir, const std::string& name) {
  fs::path project = dir / name;
  fs::copy(fs::path(TW_FIXTURES_DIR) / "ios-projects" / name, project, fs::copy_options::recursive);
  return project;
}

const std::string kUnresolvedLine =
    "bundle id in pbxproj: unknown — $(BASE_BUNDLE_IDENTIFIER) is not set in the project's .xcconfig files";

}  // namespace

TEST(XcodeBuildSettings, RunnerTargetWithOneInfoPlistPerConfiguration) {
  TempDir dir;
  fs::path project = iosFixture(dir, "flavoured_runner");

  EXPECT_EQ(ProjectReader::pbxprojBundleId(project), "com.tidewell.flavoured");
  EXPECT_EQ(ProjectReader::iosSigningStatus(project, true, false)->bundleId, "com.tidewell.flavoured");
  auto readiness = IosSetupReadiness::evaluate(project, true);
  EXPECT_TRUE(readiness.pbxprojBundle.isOk());
  EXPECT_TRUE(readiness.pbxprojTeam.isOk());
  EXPECT_NE(readiness.summaryLine(), "bundle id missing in pbxproj");

  // The version comes from the Release configuration's own Info.plist.
  auto [name, build] = ProjectReader::iosVersion(project);
  EXPECT_EQ(name, "2.3.0");
  EXPECT_EQ(build, 17);
}

TEST(XcodeBuildSettings, BundleIdFromTheXcconfigFilesTheConfigurationsInclude) {
  TempDir dir;
  fs::path project = iosFixture(dir, "xcconfig_bundle_id");

  EXPECT_EQ(ProjectReader::pbxprojBundleId(project), "com.tidewell.harbor");
  EXPECT_EQ(ProjectReader::iosBundleId(project), "com.tidewell.harbor");
  EXPECT_EQ(ProjectReader::iosSigningStatus(project, true, false)->bundleId, "com.tidewell.harbor");
  EXPECT_TRUE(IosSetupReadiness::evaluate(project, true).pbxprojBundle.isOk());
}

TEST(XcodeBuildSettings, AnUnresolvedBundleIdIsUnknownNeverAnIdentifier) {
  struct Case {
    const char* label;
    std::function<void(const fs::path& project, const fs::path& outside)> change;
  };
  const Case cases[] = {
      {"no file sets the name", [](const fs::path& project, const fs::path&) { fs::remove(project / "ios/Config/Brand.xcconfig"); }},
      {"an include that leaves the project",
       [](const fs::path& project, const fs::path& outside) {
         writeFile(outside / "Brand.xcconfig", "BASE_BUNDLE_IDENTIFIER = com.elsewhere\n");
         fs::remove(project / "ios/Config/Brand.xcconfig");
         for (const char* name : {"Debug", "Release"})
           writeFile(project / "ios/Flutter" / (std::string(name) + ".xcconfig"),
                     "#include \"" + (outside / "Brand.xcconfig").lexically_relative(project / "ios/Flutter").string() + "\"\n");
       }},
      {"a link that leaves the project",
       [](const fs::path& project, const fs::path& outside) {
         writeFile(outside / "Brand.xcconfig", "BASE_BUNDLE_IDENTIFIER = com.elsewhere\n");
         fs::remove(project / "ios/Config/Brand.xcconfig");
         fs::create_symlink(outside / "Brand.xcconfig", project / "ios/Config/Brand.xcconfig");
       }},
      {"a cycle of references",
       [](const fs::path& project, const fs::path&) {
         writeFile(project / "ios/Config/Brand.xcconfig", "BRAND = $(BASE_BUNDLE_IDENTIFIER)\nBASE_BUNDLE_IDENTIFIER = a.${BRAND}\n");
       }},
      {"an include that includes itself",
       [](const fs::path& project, const fs::path&) {
         writeFile(project / "ios/Config/Brand.xcconfig", "#include \"Brand.xcconfig\"\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    fs::path project = iosFixture(dir, "xcconfig_bundle_id");
    c.change(project, dir / "outside");

    EXPECT_EQ(ProjectReader::pbxprojBundleId(project), std::nullopt);
    EXPECT_EQ(ProjectReader::iosSigningStatus(project, true, false)->bundleId, std::nullopt);
    XcodeBuildSettings::Value id = XcodeBuildSettings::runnerBundleId(project);
    EXPECT_EQ(id.state, XcodeBuildSettings::Value::State::unresolved);
    EXPECT_EQ(id.text, "$(BASE_BUNDLE_IDENTIFIER)");
    auto readiness = IosSetupReadiness::evaluate(project, true);
    EXPECT_FALSE(readiness.signingOk());
    EXPECT_EQ(readiness.summaryLine(), kUnresolvedLine);
  }
}

TEST(XcodeBuildSettings, ReferenceForms) {
  const XcodeBuildSettings::Variables variables = {
      {"A", "alpha"}, {"B", "$(A).${A}"}, {"EMPTY", ""}, {"NAME_alpha", "indirect"}};
  auto lookup = [&](std::string_view name) -> std::optional<std::string> {
    if (auto it = variables.find(name); it != variables.end()) return it->second;
    return std::nullopt;
  };
  using State = XcodeBuildSettings::Value::State;
  struct Case {
    const char* raw;
    State state;
    const char* text;
  };
  const Case cases[] = {
      {"com.plain", State::resolved, "com.plain"},
      {"com.$(B)", State::resolved, "com.alpha.alpha"},
      {"x$(EMPTY)y", State::resolved, "xy"},
      {"$(NAME_$(A))", State::resolved, "indirect"},
      {"cost $5", State::resolved, "cost $5"},
      {"$(MISSING)", State::unresolved, "$(MISSING)"},
      {"com.$(A:rfc1034identifier)", State::unresolved, "com.$(A:rfc1034identifier)"},
      {"com.$(A", State::unresolved, "com.$(A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    XcodeBuildSettings::Value value = XcodeBuildSettings::resolve(c.raw, lookup);
    EXPECT_EQ(value.state, c.state);
    EXPECT_EQ(value.text, c.text);
  }
}

TEST(XcodeBuildSettings, ConditionalSettingsCountForADeviceBuildOfTheirConfiguration) {
  const XcodeBuildSettings::Variables settings = {{"TEAM", "PLAIN00000"},
                                                  {"TEAM[sdk=iphonesimulator*]", "SIMULATOR0"},
                                                  {"TEAM[config=Release][sdk=iphoneos*]", "RELEASE000"},
                                                  {"ONLY[sdk=iphonesimulator*]", "x"},
                                                  {"ANY[sdk=*,arch=arm64]", "any"}};
  EXPECT_EQ(XcodeBuildSettings::levelValue(settings, "TEAM", "Release"), "RELEASE000");
  EXPECT_EQ(XcodeBuildSettings::levelValue(settings, "TEAM", "Debug"), "PLAIN00000");
  EXPECT_EQ(XcodeBuildSettings::levelValue(settings, "ONLY", "Release"), std::nullopt);
  EXPECT_EQ(XcodeBuildSettings::levelValue(settings, "ANY", "Debug"), "any");
  EXPECT_EQ(XcodeBuildSettings::levelValue(settings, "TEA", "Debug"), std::nullopt);
}
