#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "Tidewell/Bindings/OpenIn.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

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
  EXPECT_THROW(OpenIn::webPage("file:///etc/passwd"), OpenInError);
}

}  // namespace
}  // namespace tw
