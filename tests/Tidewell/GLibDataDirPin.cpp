// GLib reads HOME and XDG_DATA_HOME once per process and keeps them. Every case here gets a home of its
// own, so without this the first case's home (removed when it ends) would stay the place where
// every later case's Trash goes. Pinning it to one folder that lasts as long as the process keeps
// moving to the Trash working for every case a shard runs.
#include <glib.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

class GLibDataDirPinned : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/tw-glib-data-XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder_ = pattern;
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* previous = getenv(name);
      saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
      setenv(name, folder_.c_str(), 1);
    }
    g_get_home_dir();
    g_get_user_data_dir();
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1); else unsetenv(name);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

[[maybe_unused]] ::testing::Environment* const glibDataDirPinned =
    ::testing::AddGlobalTestEnvironment(new GLibDataDirPinned);

}  // namespace
