// A Flutter project's fastlane listing folders, written by the test, and the app summary that
// names it; shared by the Metadata tab's model and widget tests.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TWDomain/AppSummary.hpp"

namespace tw::testing {

struct MetadataTestProject {
  std::filesystem::path root;

  void write(const std::string& relative, const std::string& text) const {
    const auto path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(root / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void androidListing(const std::string& locale, const std::string& title = "Alpha Notes") const {
    const std::string folder = "android/fastlane/metadata/android/" + locale + "/";
    write(folder + "title.txt", title);
    write(folder + "short_description.txt", "Notes that sync");
    write(folder + "full_description.txt", "Write notes and keep them in sync across devices.\n");
    write(folder + "video.txt", "");
    write(folder + "changelogs/default.txt", "Bug fixes\n");
  }
  void iosListing(const std::string& locale) const {
    const std::string folder = "ios/fastlane/metadata/" + locale + "/";
    for (const char* key : {"name", "subtitle", "keywords", "promotional_text", "release_notes"}) {
      write(folder + key + ".txt", std::string("Alpha ") + key);
    }
    write(folder + "description.txt", "Alpha keeps your notes.\n");
    write(folder + "support_url.txt", "https://example.com/support");
    write(folder + "marketing_url.txt", "");
  }
  AppSummary app(std::vector<Platform> platforms = {Platform::android, Platform::ios}) const {
    AppSummary summary;
    summary.id = "alpha";
    summary.name = "Alpha";
    summary.path = root.string();
    summary.platforms = std::move(platforms);
    summary.iosBundleId = "com.example.alpha";
    return summary;
  }
};

}  // namespace tw::testing
