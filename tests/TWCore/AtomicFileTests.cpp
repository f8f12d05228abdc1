#include "TWCore/AtomicFile.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "TWCore/JSONValue.hpp"
#include "TWCore/TWError.hpp"

namespace fs = std::filesystem;
using tw::AtomicFile;
using tw::TWError;

namespace {

constexpr uid_t kNobody = 65534;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tw-atomic-XXXXXX").string();
    path = fs::canonical(::mkdtemp(pattern.data()));
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct ScopedUmask {
  mode_t saved;
  explicit ScopedUmask(mode_t mask) : saved(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved); }
};

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(".tmp_")) names.push_back(name);
  }
  return names;
}

// Runs `body` in a child as an unprivileged user; the test as root would bypass permissions.
int asNobody(const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
    int rc = 101;
    try {
      rc = body();
    } catch (...) {
    }
    ::_exit(rc);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

}  // namespace

TEST(AtomicFile, ModesAreKeptGivenOrDefaulted) {
  TempDir tmp;
  const fs::path target = tmp.path / "a.json";
  {
    ScopedUmask mask(022);
    AtomicFile::writeString("one", target);
    EXPECT_EQ(modeOf(target), 0644u);
    fs::permissions(target, fs::perms(0600));
    AtomicFile::writeString("two", target);
    EXPECT_EQ(modeOf(target), 0600u);  // the replacement keeps the replaced file's bits
    EXPECT_EQ(contents(target), "two");

    fs::permissions(target, fs::perms(0644));
    AtomicFile::writeString("three", target, 0600);
    EXPECT_EQ(modeOf(target), 0600u);
  }
  {
    ScopedUmask mask(077);
    const fs::path script = tmp.path / "run.sh";
    AtomicFile::writeString("#!/bin/sh\n", script, 0700);
    EXPECT_EQ(modeOf(script), 0700u);  // applied after creation, past the umask
  }
  EXPECT_TRUE(leftovers(tmp.path).empty());
}

TEST(AtomicFile, CreatesMissingFoldersAndWritesExactBytes) {
  TempDir tmp;
  const fs::path target = tmp.path / "x/y/z/file.bin";
  const std::string bytes("a\0b\xff", 4);
  AtomicFile::writeData(bytes, target);
  EXPECT_EQ(contents(target), bytes);

  AtomicFile::writeString("", target);
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(AtomicFile, TemporaryNamesAreFreshUpperCaseUUIDs) {
  std::string a = AtomicFile::temporaryName(), b = AtomicFile::temporaryName();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 5u + 36u);
  EXPECT_TRUE(a.starts_with(".tmp_"));
  for (char c : a.substr(5)) EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << a;
}

TEST(AtomicFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
  TempDir tmp;
  const fs::path folder = tmp.path / "ro";
  fs::create_directory(folder);
  const fs::path target = folder / "keep.json";
  AtomicFile::writeString("original", target);
  fs::permissions(target, fs::perms(0640));
  fs::permissions(folder, fs::perms(0555));
  ASSERT_EQ(::chown(tmp.path.c_str(), kNobody, kNobody), 0);

  int rc = asNobody([&] {
    try {
      AtomicFile::writeString("new", target);
    } catch (const TWError& e) {
      return e == TWError::ioFailed("create failed: Permission denied") ? 0 : 2;
    }
    return 1;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(contents(target), "original");
  EXPECT_EQ(modeOf(target), 0640u);
  EXPECT_TRUE(leftovers(folder).empty());

  // rename over a folder fails after the temporary file was made; it is removed again.
  fs::permissions(folder, fs::perms(0755));
  fs::create_directory(folder / "dir");
  try {
    AtomicFile::writeString("x", folder / "dir");
    ADD_FAILURE() << "rename over a folder succeeded";
  } catch (const TWError& e) {
    EXPECT_EQ(e.kind(), TWError::Kind::ioFailed);
    EXPECT_TRUE(e.detail().starts_with("rename failed: ")) << e.what();
  }
  EXPECT_TRUE(fs::is_directory(folder / "dir"));
  EXPECT_TRUE(leftovers(folder).empty());

  // A parent that is a file: the platform's error, nothing created.
  EXPECT_THROW(AtomicFile::writeString("x", target / "child"), fs::filesystem_error);
  EXPECT_EQ(contents(target), "original");
}

TEST(AtomicFile, WriteFailureRemovesTheTemporaryFile) {
  // A file-size limit makes write() fail with EFBIG after the temporary file exists.
  TempDir tmp;
  const fs::path target = tmp.path / "big.bin";
  AtomicFile::writeString("small", target);
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      AtomicFile::writeString(std::string(1024, 'x'), target);
    } catch (const std::system_error& e) {
      ::_exit(e.code().value() == EFBIG ? 0 : 2);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(contents(target), "small");
  EXPECT_TRUE(leftovers(tmp.path).empty());
}

TEST(AtomicFile, ConcurrentWritersLeaveOneCompleteContent) {
  TempDir tmp;
  const fs::path target = tmp.path / "race.txt";
  const std::string a(64 * 1024, 'a'), b(64 * 1024, 'b');
  for (int round = 0; round < 10; ++round) {
    std::thread one([&] { AtomicFile::writeString(a, target); });
    std::thread two([&] { AtomicFile::writeString(b, target); });
    one.join();
    two.join();
    std::string got = contents(target);
    EXPECT_TRUE(got == a || got == b);
  }
  EXPECT_TRUE(leftovers(tmp.path).empty());
}

TEST(AtomicFile, ALinkTargetIsReplacedAndItsFileLeftAlone) {
  TempDir tmp;
  const fs::path real = tmp.path / "real.json", link = tmp.path / "link.json";
  AtomicFile::writeString("real", real);
  fs::permissions(real, fs::perms(0600));
  fs::create_symlink(real, link);
  AtomicFile::writeString("new", link);
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(contents(link), "new");
  EXPECT_EQ(modeOf(link), 0600u);
  EXPECT_EQ(contents(real), "real");
}

TEST(AtomicFile, JSONFormIsPrettySortedWithSlashesAsIs) {
  tw::JSONValue record = tw::JSONValue::object({{"b", 1}, {"a", "x/y"}});
  EXPECT_EQ(AtomicFile::encodeJSON(record), "{\n  \"a\" : \"x/y\",\n  \"b\" : 1\n}");
}
