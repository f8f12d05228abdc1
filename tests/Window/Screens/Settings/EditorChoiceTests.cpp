// Which editors a search list holds and what a picked program or .desktop file stands for.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Tidewell/Window/Screens/Settings/EditorChoice.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class EditorChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-editors-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "opt");
    if (const char* terminal = std::getenv("TERMINAL")) savedTerminal_ = terminal;
    ::unsetenv("TERMINAL");
  }
  void TearDown() override {
    if (savedTerminal_) ::setenv("TERMINAL", savedTerminal_->c_str(), 1);
    fs::remove_all(dir_);
  }
  fs::path write(const fs::path& file, const std::string& text, bool executable) {
    std::ofstream(file) << text;
    ::chmod(file.c_str(), executable ? 0755 : 0644);
    return file;
  }
  std::string searchList() const { return (dir_ / "bin").string(); }
  fs::path dir_;
  std::optional<std::string> savedTerminal_;
};

TEST_F(EditorChoiceTest, ThePickerOffersTheInstalledPresetsAndUnsetOpensTheFirstOfThem) {
  EXPECT_EQ(EditorChoice::installed(searchList()), std::vector<std::string>{"custom"});
  EXPECT_EQ(EditorChoice::firstInstalled(searchList()), "cursor") << "nothing installed: the documented default";
  write(dir_ / "bin" / "zed", "#!/bin/sh\n", true);
  write(dir_ / "bin" / "code", "#!/bin/sh\n", true);
  write(dir_ / "bin" / "subl", "not runnable", false);
  write(dir_ / "bin" / "x-terminal-emulator", "#!/bin/sh\n", true);
  EXPECT_EQ(EditorChoice::installed(searchList()), (std::vector<std::string>{"vscode", "zed", "terminal", "custom"}));
  EXPECT_EQ(EditorChoice::firstInstalled(searchList()), "vscode");
}

TEST_F(EditorChoiceTest, APickedFileStandsForItsProgram) {
  const fs::path onPath = write(dir_ / "bin" / "nova", "#!/bin/sh\n", true);
  const fs::path offPath = write(dir_ / "opt" / "lapce", "#!/bin/sh\n", true);
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {onPath.string(), "nova"},
      {offPath.string(), offPath.string()},
      {write(dir_ / "opt" / "notes.txt", "text", false).string(), std::nullopt},
      {write(dir_ / "opt" / "nova.desktop", "[Desktop Entry]\nName=Nova\nExec=nova %F\n", false).string(), "nova"},
      {write(dir_ / "opt" / "quoted.desktop", "[Desktop Entry]\nExec=\"/opt/My Editor/run\" --new %U\n", false).string(),
       "/opt/My Editor/run"},
      {write(dir_ / "opt" / "action.desktop", "[Desktop Action new]\nExec=other\n[Desktop Entry]\nName=X\n", false).string(),
       std::nullopt},
      {(dir_ / "opt" / "gone").string(), std::nullopt},
  };
  for (const auto& [picked, program] : cases) EXPECT_EQ(EditorChoice::programFor(picked, searchList()), program) << picked;
}

}  // namespace
}  // namespace tw
