// The keystore folder is refused inside a portfolio root, however the path is spelled.
#include <gtest/gtest.h>

#include <filesystem>

#include "Tidewell/Window/Screens/Settings/KeystoreFolderRule.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

TEST(KeystoreFolderRule, RefusesRootsAndTheirInsidesInCanonicalForm) {
  char pattern[] = "/tmp/tw-keystore-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path base = pattern;
  fs::create_directories(base / "apps" / "weather");
  fs::create_directories(base / "apps2");
  fs::create_directories(base / "keys");
  fs::create_directory_symlink(base / "apps" / "weather", base / "link-into-apps");
  const std::vector<std::string> roots{(base / "apps").string()};

  for (const fs::path& refused : {base / "apps", base / "apps" / "", base / "apps" / "weather",
                                  base / "apps" / "weather" / ".." / "new-folder", base / "link-into-apps",
                                  base / "keys" / ".." / "apps"}) {
    const auto message = KeystoreFolderRule::problem(refused.string(), roots);
    ASSERT_TRUE(message) << refused;
    EXPECT_NE(message->find("Keystores must live outside your apps folder"), std::string::npos);
  }
  for (const fs::path& accepted : {base / "apps2", base / "keys", base / "keys" / "not-yet-made", base})
    EXPECT_FALSE(KeystoreFolderRule::problem(accepted.string(), roots)) << accepted;
  EXPECT_FALSE(KeystoreFolderRule::problem((base / "apps").string(), {})) << "no roots, nothing to refuse";
  fs::remove_all(base);
}

}  // namespace
}  // namespace tw
