// GLib reads HOME and XDG_DATA_HOME once per process and keeps them. Every case here gets a home of its
// own, so without this the first case's home (removed when it ends) would stay the place where
// every later case's Trash goes. Pinning it to one folder that lasts as long as the process keeps
// moving to the Trash working for every case a shard runs.
#include <glib.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestFiles.hpp"

namespace {

class GLibDataDirPinned : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_.emplace("tw-glib-data");
    const std::string folder = folder_->root().string();
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* previous = getenv(name);
      saved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
      setenv(name, folder.c_str(), 1);
    }
    g_get_home_dir();
    g_get_user_data_dir();
    for (const auto& [name, value] : saved) {
      if (value) setenv(name, value->c_str(), 1); else unsetenv(name);
    }
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::optional<tw::testsupport::TempFolder> folder_;
};

[[maybe_unused]] ::testing::Environment* const glibDataDirPinned =
    ::testing::AddGlobalTestEnvironment(new GLibDataDirPinned);

}  // namespace
