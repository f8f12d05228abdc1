#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>

#include "Platform/Trash.hpp"

namespace fs = std::filesystem;

namespace {

// GIO remembers the data folder once asked, so each case runs in a child with its own
// XDG_DATA_HOME.
int inChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace

TEST(Trash, MovesAFolderIntoTheUsersTrash) {
  std::string pattern = (fs::temp_directory_path() / "tw-trash-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(pattern.data()));
  const fs::path dir(pattern);
  fs::create_directories(dir / "portfolio/myapp/lib");
  std::ofstream(dir / "portfolio/myapp/lib/main.dart") << "void main() {}";
  int status = inChild([&] {
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("HOME", dir.c_str(), 1);
    try {
      tw::Trash::moveToTrash(dir / "portfolio/myapp");
    } catch (const tw::TrashError&) {
      return 1;
    }
    if (fs::exists(dir / "portfolio/myapp")) return 2;
    if (!fs::exists(dir / "data/Trash/files/myapp/lib/main.dart")) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(inChild([&] {
              ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
              try {
                tw::Trash::moveToTrash(dir / "portfolio/missing");
              } catch (const tw::TrashError& error) {
                return std::string(error.what()).empty() ? 2 : 0;
              }
              return 1;
            }),
            0);
  fs::remove_all(dir);
}
