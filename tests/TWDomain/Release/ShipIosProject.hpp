#pragma once
// A small Android-shipping Flutter project for the Ship-to-iOS tests, built up stage by stage.
#include <filesystem>
#include <string>

#include "TWDomain/Signing/FastlaneScaffold.hpp"
#include "tests/TWDomain/DomainTestSupport.hpp"

namespace tw::test {

// pubspec.yaml and an Android side only.
inline void writeAndroidOnlyProject(const std::filesystem::path& project) {
  writeFile(project / "pubspec.yaml", "name: harbor\nversion: 1.0.0+1\n");
  writeFile(project / "android/app/build.gradle",
            "android {\n  defaultConfig {\n    applicationId \"com.tidewell.harbor\"\n  }\n}\n");
}

// Adds the Xcode project (bundle id com.tidewell.flavoured, team ABCDE12345) and ios/Runner.
inline void addIosScaffold(const std::filesystem::path& project) {
  std::filesystem::copy(std::filesystem::path(TW_FIXTURES_DIR) / "ios-projects/flavoured_runner/ios", project / "ios",
                        std::filesystem::copy_options::recursive);
}

inline void addAppfile(const std::filesystem::path& project, const std::string& bundleId = "com.tidewell.flavoured") {
  writeFile(project / "ios/fastlane/Appfile", "app_identifier(\"" + bundleId +
                                                  "\")\napple_id(\"dev@example.org\")\nteam_id(\"ABCDE12345\")\n");
}

// Signing complete: Appfile plus the current Fastfile and Gemfile.
inline void addSigning(const std::filesystem::path& project) {
  addAppfile(project);
  IosFastlaneScaffold::scaffold(project, false);
}

}  // namespace tw::test
