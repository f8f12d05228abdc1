#pragma once
// A project folder for asset-store tests and quick ways to put images into it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TWDomain/Assets/AssetStore.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/TestImages.hpp"

namespace tw::testing {

class AssetStoreTest : public ::testing::Test {
 protected:
  testsupport::TempFolder folder_{"tw-assets"};
  std::filesystem::path root_ = folder_.root() / "app";
  AssetStore store_{root_};

  std::filesystem::path source(const std::string& relative) const { return root_ / "store-assets" / relative; }
  void put(const std::filesystem::path& file, const std::string& bytes) const { testsupport::writeText(file, bytes); }
  // A valid phone screenshot.
  static std::string phoneShot() { return testsupport::pngOfSize(400, 800); }

  static std::vector<std::string> names(const std::vector<AssetFile>& files) {
    std::vector<std::string> out;
    for (const AssetFile& file : files) out.push_back(file.filename);
    return out;
  }
  static std::vector<std::string> folderNames(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace tw::testing
