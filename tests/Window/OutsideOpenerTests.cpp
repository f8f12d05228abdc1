#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "Tidewell/Bindings/OpenIn.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::writeScript;

// The desktop opener would run a .desktop file or a script: only folders are handed to it.
TEST(OutsideOpenerTest, FilesAreNeverHandedToTheDesktopOpener) {
  testsupport::TempDir folder("tw-open");
  const auto launcher = folder.path / "evil.desktop";
  std::ofstream(launcher) << "[Desktop Entry]\nType=Application\nExec=/bin/false\n";
  const auto fifo = folder.path / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& path : {launcher, fifo, folder.path / "missing"}) {
    EXPECT_THROW(OpenIn::folder(path), OpenInError) << path;
    EXPECT_THROW(OpenIn::terminal(path), OpenInError) << path;
  }
  for (const char* address : {"file:///etc/passwd", "http://example.com/privacy", "javascript:alert(1)"}) {
    EXPECT_THROW(OpenIn::webPage(address), OpenInError) << address;
  }
}

// A detached program writes its file when it gets to it.
bool fileAppears(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(path) || fs::file_size(path) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class OutsideOpenerFakesTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(bin_); }
  std::string readBack(const fs::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  testsupport::TempDir folder_{"tw-open-fakes"};
  fs::path bin_ = folder_.path / "bin";
  ScopedEnv path_{"PATH", bin_.string() + ":/usr/bin:/bin"};
};

TEST_F(OutsideOpenerFakesTest, TheOpenersExitAndOutputBecomeTheError) {
  struct Case {
    const char* script;
    std::optional<std::string> message;  // none: success
  };
  const std::vector<Case> cases{
      {"echo 'noise' >&2; exit 0", std::nullopt},
      {"echo refused; exit 1", "refused"},
      {"echo ignored; echo >&2; exit 1", "`xdg-open` exited 1"},  // standard error wins before trimming
      {"echo '  no handler for this  ' >&2; exit 4", "no handler for this"},
  };
  for (const auto& testCase : cases) {
    writeScript(bin_ / "xdg-open", std::string(testCase.script) + "\n");
    try {
      OpenIn::folder(folder_.path);
      EXPECT_FALSE(testCase.message) << testCase.script;
    } catch (const OpenInError& error) {
      ASSERT_TRUE(testCase.message) << testCase.script << ": " << error.what();
      EXPECT_EQ(error.what(), *testCase.message);
      EXPECT_EQ(error.kind, OpenInError::Kind::openExited);
    }
  }
  fs::remove(bin_ / "xdg-open");
  ScopedEnv bare("PATH", bin_.string());
  try {
    OpenIn::webPage("https://example.com");
    ADD_FAILURE() << "no opener, yet it opened";
  } catch (const OpenInError& error) {
    EXPECT_EQ(error.kind, OpenInError::Kind::launchFailed);
  }
}

TEST_F(OutsideOpenerFakesTest, TheOpenerSeesOnlyTheSessionsVariables) {
  const fs::path seen = folder_.path / "env.txt";
  writeScript(bin_ / "xdg-open", "env > '" + seen.string() + "'\nprintf '%s\\n' \"$@\" >> '" + seen.string() + "'\n");
  ScopedEnv secret("TW_TEST_SECRET_TOKEN", "hunter2");
  ScopedEnv language("LANG", "de_DE.UTF-8");
  OpenIn::webPage("https://example.com/a?b=c");
  const std::string text = readBack(seen);
  EXPECT_EQ(text.find("TW_TEST_SECRET_TOKEN"), std::string::npos) << text;
  EXPECT_NE(text.find("LANG=de_DE.UTF-8"), std::string::npos) << text;
  EXPECT_NE(text.find("\nhttps://example.com/a?b=c\n"), std::string::npos) << text;
}

TEST_F(OutsideOpenerFakesTest, EditorPresetsPickTheProgramOrSayWhatIsWrong) {
  const fs::path seen = folder_.path / "editor.txt";
  writeScript(bin_ / "zed", "printf '%s\\n' \"$@\" > '" + seen.string() + "'\n");
  EXPECT_EQ(OpenIn::defaultEditorPreset(), "zed");
  OpenIn::editor(folder_.path, "", std::nullopt);
  ASSERT_TRUE(fileAppears(seen));
  EXPECT_EQ(readBack(seen), folder_.path.string() + "\n");

  const auto errorOf = [&](const std::string& preset, const std::optional<std::string>& custom) {
    try {
      OpenIn::editor(folder_.path, preset, custom);
    } catch (const OpenInError& error) {
      return std::make_pair(error.kind, std::string(error.what()));
    }
    return std::make_pair(OpenInError::Kind::other, std::string("opened"));
  };
  EXPECT_EQ(errorOf("Cursor", std::nullopt),
            std::make_pair(OpenInError::Kind::unknownEditorPreset, std::string("Unknown editor preset: 'Cursor'")));
  EXPECT_EQ(errorOf("custom", std::nullopt).first, OpenInError::Kind::customEditorNameMissing);
  EXPECT_EQ(errorOf("custom", std::string("")).second, "Custom editor selected but no app name set.");
  EXPECT_EQ(errorOf("custom", std::string("  ")).second, "   is not installed");  // used as it stands
}

// A file opens as [editor, file] in its own folder: a folder as the working directory, never the file.
TEST_F(OutsideOpenerFakesTest, AFileOpensInTheEditorFromItsFolder) {
  const fs::path seen = folder_.path / "editor.txt";
  writeScript(bin_ / "zed", "{ pwd; printf '%s\\n' \"$@\"; } > '" + seen.string() + ".part' && mv '" + seen.string() +
                                ".part' '" + seen.string() + "'\n");
  const fs::path file = folder_.path / "lib" / "main.dart";
  testsupport::writeText(file, "void main() {}\n");
  OpenIn::editor(file, "zed", std::nullopt);
  ASSERT_TRUE(fileAppears(seen));
  EXPECT_EQ(readBack(seen), (folder_.path / "lib").string() + "\n" + file.string() + "\n");
  EXPECT_THROW(OpenIn::editor(folder_.path / "missing.dart", "zed", std::nullopt), OpenInError);
}

TEST_F(OutsideOpenerFakesTest, XcodeNamesTheMissingWorkspace) {
  try {
    OpenIn::xcode(folder_.path);
    ADD_FAILURE() << "opened";
  } catch (const OpenInError& error) {
    EXPECT_EQ(std::string(error.what()), "no iOS workspace at " + (folder_.path / "ios" / "Runner.xcworkspace").string());
  }
}

TEST_F(OutsideOpenerFakesTest, TerminalCommandsRunTheirLinesOneAfterAnother) {
  EXPECT_EQ(OpenIn::terminalCommandLine("cd /tmp/app\n\n    ls -la\t"), "cd /tmp/app && ls -la");
  EXPECT_EQ(OpenIn::terminalCommandLine("echo \"a\\\"b\""), "echo \"a\\\"b\"");  // handed over unescaped
  try {
    OpenIn::terminalCommandLine("  \n \n ");
    ADD_FAILURE() << "accepted";
  } catch (const OpenInError& error) {
    EXPECT_EQ(error.kind, OpenInError::Kind::emptyCommand);
    EXPECT_EQ(std::string(error.what()), "empty command");
  }

  const fs::path seen = folder_.path / "terminal.txt";
  writeScript(bin_ / "fake-terminal", "printf '%s\\n' \"$@\" > '" + seen.string() + "'\necho 'no display' >&2\nexit 3\n");
  ScopedEnv terminal("TERMINAL", "fake-terminal");
  std::mutex lock;
  std::condition_variable reported;
  std::optional<std::string> failure;
  OpenIn::terminal(std::string("cd /tmp\nflutter run"), [&](const std::string& message) {
    std::lock_guard guard(lock);
    failure = message;
    reported.notify_all();
  });
  std::unique_lock guard(lock);
  ASSERT_TRUE(reported.wait_for(guard, std::chrono::seconds(30), [&] { return failure.has_value(); }));
  EXPECT_EQ(*failure, "no display");
  EXPECT_EQ(readBack(seen), "-e\n/bin/sh\n-c\ncd /tmp && flutter run\n");
}

}  // namespace
}  // namespace tw
