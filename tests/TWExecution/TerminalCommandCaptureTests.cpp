#include "TWExecution/TerminalCommandCapture.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <thread>

#include "TWExecution/ProcessRunner.hpp"
#include "TestSupport.hpp"

namespace tw {
namespace {

void setModified(const std::filesystem::path& path, Instant when) {
  auto since = when.time_since_epoch();
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Runs a script with bash, pressing Enter; its standard output.
std::string runScript(const std::filesystem::path& script, const std::string& home) {
  auto handle = ProcessRunner::start("/bin/bash", {script.string()}, std::nullopt,
                                     std::map<std::string, std::string>{{"HOME", home}, {"PATH", "/usr/bin:/bin"}},
                                     false, true);
  handle.writeStdin("\n");
  std::string out;
  while (auto line = handle.lines->receive())
    if (line->stream == JobEvent::Stream::stdOut) out += line->text + "\n";
  handle.exitCode();
  return out;
}

TEST(TerminalCommandCaptureTests, WritesAScriptThatPreviewsThenRuns) {
  test::TempDir dir;
  TerminalCommandCapture capture(TWPaths(dir / "data"));
  auto script = capture.runInTerminal("echo \"home=$HOME\" `echo ticks`", "Bob's build");
  EXPECT_EQ(script.parent_path(), dir / "data" / "terminal-cmds");
  EXPECT_EQ(script.extension(), ".command");
  EXPECT_EQ(script.stem().string().size(), 32u);
  struct stat status;
  ASSERT_EQ(::stat(script.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  std::string text = test::readFile(script);
  EXPECT_EQ(text.rfind("#!/bin/bash\nclear\necho \"" + std::string(63, '=') + "\"\n", 0), 0u);
  EXPECT_NE(text.find("printf '  %s\\n' 'Bob'\\''s build'\n"), std::string::npos);
  EXPECT_NE(text.find("cat <<'TW_PREVIEW_EOF_" + script.stem().string().substr(0, 12) + "'\n"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');

  std::string out = runScript(script, "/somewhere");
  EXPECT_NE(out.find("  Bob's build\n"), std::string::npos);
  EXPECT_NE(out.find("Tidewell wants to run:"), std::string::npos);
  EXPECT_NE(out.find("  echo \"home=$HOME\" `echo ticks`\n"), std::string::npos);  // literal preview
  EXPECT_NE(out.find("home=/somewhere ticks\n"), std::string::npos);                  // expanded run
  EXPECT_NE(out.find("Done. You can close this window."), std::string::npos);
}

TEST(TerminalCommandCaptureTests, MultiLineCommands) {
  std::string text = TerminalCommandCapture::scriptText("export A=1\necho $A", "t", std::string(32, 'a'));
  EXPECT_NE(text.find("cat <<'TW_PREVIEW_EOF_aaaaaaaaaaaa'\n  export A=1\necho $A\nTW_PREVIEW_EOF_aaaaaaaaaaaa\n"),
            std::string::npos);
  EXPECT_NE(text.find("read -r\nexport A=1\necho $A\necho\n"), std::string::npos);
}

// Agents supply the command and title: nothing in them may rewrite the preview a person approves.
TEST(TerminalCommandCaptureTests, RefusesControlCharacters) {
  test::TempDir dir;
  TerminalCommandCapture capture(TWPaths(dir / "data"));
  for (std::string bad : {std::string("rm -rf ~ \x1b[1A\x1b[2Kecho safe"), std::string("a\rb"), std::string("a\x7f"),
                          std::string("a\xc2\x9b" "2J"), std::string("bad\xff"), std::string("nul\0x", 5),
                          // Bidirectional controls: the first and last embedding or override, and
                          // the first and last isolate.
                          std::string("ls \u202a#"), std::string("ls \u202e#"), std::string("ls \u2066#"),
                          std::string("ls \u2069#")}) {
    EXPECT_THROW(capture.runInTerminal(bad, "title"), TerminalCommandCapture::UnsafeText);
    EXPECT_THROW(capture.runInTerminal("ls", bad), TerminalCommandCapture::UnsafeText);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "terminal-cmds"));
  // Their neighbours are ordinary text: a narrow no-break space, a word joiner.
  EXPECT_NO_THROW(capture.runInTerminal("printf 'a\\tb'\n\tls \u202f\u2060", "Tabs\tand\nlines \u00e9"));
}

TEST(TerminalCommandCaptureTests, PrunesOldScriptsOnly) {
  test::TempDir dir;
  TerminalCommandCapture capture(TWPaths(dir / "data"));
  auto folder = capture.commandsDirectory();
  Instant now = std::chrono::system_clock::now();
  test::writeFile(folder / "old.command", "x");
  test::writeFile(folder / "young.command", "x");
  test::writeFile(folder / "old.txt", "x");
  setModified(folder / "old.command", now - std::chrono::minutes(61));
  setModified(folder / "young.command", now - std::chrono::minutes(59));
  setModified(folder / "old.txt", now - std::chrono::hours(5));
  auto script = capture.runInTerminal("ls", "List", now);
  EXPECT_FALSE(std::filesystem::exists(folder / "old.command"));
  EXPECT_TRUE(std::filesystem::exists(folder / "young.command"));
  EXPECT_TRUE(std::filesystem::exists(folder / "old.txt"));
  EXPECT_TRUE(std::filesystem::exists(script));
}

TEST(TerminalCommandCaptureTests, UnwritableDataRootThrows) {
  test::TempDir dir;
  test::writeFile(dir / "file", "not a folder");
  TerminalCommandCapture capture(TWPaths(dir / "file"));
  EXPECT_THROW(capture.runInTerminal("ls", "t"), std::filesystem::filesystem_error);
}

TEST(TerminalCommandCaptureTests, OpensTheUsersTerminalEmulator) {
  test::TempDir dir;
  auto bin = dir / "bin";
  auto record = dir / "args";
  test::writeScript(bin / "x-terminal-emulator", "echo \"x-terminal-emulator $*\" > " + record.string() + ".tmp; mv " +
                                                     record.string() + ".tmp " + record.string() + "\n");
  test::writeScript(bin / "myterm", "echo \"myterm $*\" > " + record.string() + ".tmp; mv " + record.string() +
                                        ".tmp " + record.string() + "\n");
  auto waitForRecord = [&] {
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string text = test::readFile(record);
    std::filesystem::remove(record);
    return text;
  };
  std::map<std::string, std::string> env{{"PATH", bin.string() + ":/usr/bin:/bin"}};
  TerminalCommandCapture::openInTerminal("/tmp/x.command", env);
  EXPECT_EQ(waitForRecord(), "x-terminal-emulator -e /tmp/x.command\n");

  env["TERMINAL"] = "myterm";
  TerminalCommandCapture::openInTerminal("/tmp/y.command", env);
  EXPECT_EQ(waitForRecord(), "myterm -e /tmp/y.command\n");

  env["TERMINAL"] = "not-installed";
  TerminalCommandCapture::openInTerminal("/tmp/z.command", env);
  EXPECT_EQ(waitForRecord(), "x-terminal-emulator -e /tmp/z.command\n");

  EXPECT_THROW(TerminalCommandCapture::openInTerminal("/tmp/x.command", std::map<std::string, std::string>{{"PATH", "/nonexistent"}}),
               TerminalCommandCapture::OpenError);
}

}  // namespace
}  // namespace tw
