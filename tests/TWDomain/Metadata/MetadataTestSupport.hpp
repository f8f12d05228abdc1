#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../DomainTestSupport.hpp"
#include "TWDomain/Metadata/MetadataError.hpp"
#include "tests/support/Thrown.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw::test {

// Copies a listing fixture (tests/fixtures/metadata/<name>) into `target`.
inline void copyListingFixture(const std::string& name, const std::filesystem::path& target) {
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy(std::filesystem::path(TW_FIXTURES_DIR) / "metadata" / name, target,
                        std::filesystem::copy_options::recursive);
}

inline bool pathExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// A UTF-8 text of `count` copies of one scalar.
inline std::string repeated(const std::string& scalar, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += scalar;
  return out;
}

// A copy of the listing fixture app in a fresh folder.
struct ListingProject {
  TempDir dir;
  std::filesystem::path root = dir / "app";
  ListingProject() { copyListingFixture("listing_app", root); }
  std::filesystem::path android(const std::string& rest) const {
    return root / "android/fastlane/metadata/android" / rest;
  }
  std::filesystem::path ios(const std::string& rest) const { return root / "ios/fastlane/metadata" / rest; }
};

template <class Body>
MetadataError metadataError(Body body) {
  return testsupport::thrown<MetadataError>(body).value_or(MetadataError::badRequest("none"));
}

}  // namespace tw::test
