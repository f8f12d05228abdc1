#include "TWCore/SmallFileReader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TestFiles.hpp"

namespace tw {
namespace {

std::string readFailure(const std::filesystem::path& file, std::size_t limit = SmallFileReader::defaultLimit) {
  try {
    SmallFileReader::read(file, limit);
  } catch (const SmallFileReader::Error& error) {
    return error.what();
  }
  return "read";
}

TEST(SmallFileReaderTest, ReadsRegularFilesAndRefusesEverythingElse) {
  testsupport::TempFolder dir("tw-small-file");
  const auto file = dir.path() / "key.json";
  testsupport::writeText(file, "{\"a\": 1}");
  EXPECT_EQ(SmallFileReader::read(file), "{\"a\": 1}");

  // A FIFO would block a plain read forever.
  const auto fifo = dir.path() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(readFailure(fifo), fifo.string() + ": not a regular file");
  EXPECT_EQ(readFailure(dir.path()), dir.path().string() + ": not a regular file");
  EXPECT_EQ(readFailure(file, 4), file.string() + ": larger than 4 bytes");
  EXPECT_EQ(readFailure(dir.path() / "missing").rfind((dir.path() / "missing").string() + ": ", 0), 0u);
}

}  // namespace
}  // namespace tw
