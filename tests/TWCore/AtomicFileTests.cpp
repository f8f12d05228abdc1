#include "TWCore/AtomicFile.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "TWCore/JSONValue.hpp"
#include "TWCore/TWError.hpp"
#include "tests/support/TestFiles.hpp"

namespace fs = std::filesystem;
using tw::AtomicFile;
using tw::TWError;

namespace {

constexpr uid_t kNobody = 65534;

using tw::testsupport::TempDir;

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

TEST(AtomicFile, UnderThePrivateFolderFilesAre0600AndFoldersAre0700WhateverTheUmask) {
  TempDir tmp;
  ScopedUmask mask(0);
  const fs::path root = tmp.path / "Tidewell";
  fs::create_directory(root);
  AtomicFile::keepPrivateUnder(root / "");
  const fs::path older = root / "config.json";
  std::ofstream(older) << "{}";
  fs::permissions(older, fs::perms(0644));

  AtomicFile::writeString("{}", older);
  AtomicFile::writeString("{}", root / "state/prefs.json");
  AtomicFile::writeString("#!/bin/sh\n", root / "caches/run/step.sh", 0755);
  AtomicFile::writeString("{}", tmp.path / "elsewhere/open.json");
  AtomicFile::keepPrivateUnder(std::nullopt);

  EXPECT_EQ(modeOf(older), 0600u);  // a loose older file is tightened too
  EXPECT_EQ(modeOf(root / "state/prefs.json"), 0600u);
  EXPECT_EQ(modeOf(root / "state"), 0700u);
  EXPECT_EQ(modeOf(root / "caches"), 0700u);
  EXPECT_EQ(modeOf(root / "caches/run"), 0700u);
  EXPECT_EQ(modeOf(root / "caches/run/step.sh"), 0700u);  // a given mode keeps the owner's bits
  EXPECT_EQ(modeOf(tmp.path / "elsewhere/open.json"), 0666u);
  EXPECT_EQ(modeOf(tmp.path / "elsewhere"), 0777u);
}

TEST(AtomicFile, OrphanTemporariesOlderThanTheAgeAreRemovedAndNothingElse) {
  TempDir tmp;
  const auto now = std::chrono::system_clock::now();
  const auto aged = [&](const fs::path& path, std::chrono::seconds age) {
    const timespec times[2] = {{std::chrono::system_clock::to_time_t(now - age), 0},
                               {std::chrono::system_clock::to_time_t(now - age), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  };
  const std::string orphan = ".tmp_6F9619FF-8B86-D011-B42D-00CF4FC964FF";
  const fs::path outside = tmp.path / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / orphan) << "not ours to reach";
  aged(outside / orphan, std::chrono::hours(1));
  const fs::path root = tmp.path / "root";
  fs::create_directories(root / "state/deep");
  fs::create_directory_symlink(outside, root / "linked");

  struct Entry {
    fs::path path;
    std::chrono::seconds age;
    bool removed;
  };
  const Entry entries[] = {
      {root / orphan, std::chrono::seconds(61), true},
      {root / "state/deep" / orphan, std::chrono::hours(48), true},
      {root / "state" / orphan, std::chrono::seconds(10), false},  // a write may be under way
      {root / ".tmp_6f9619ff-8b86-d011-b42d-00cf4fc964ff", std::chrono::hours(1), false},
      {root / ".tmp_notes", std::chrono::hours(1), false},
      {root / "config.json", std::chrono::hours(1), false},
  };
  for (const auto& entry : entries) {
    std::ofstream(entry.path) << "x";
    aged(entry.path, entry.age);
  }
  const fs::path linkedOrphan = root / "state/.tmp_00000000-0000-0000-0000-000000000000";
  fs::create_symlink(outside / orphan, linkedOrphan);
  aged(linkedOrphan, std::chrono::hours(1));
  const fs::path folderNamedLikeOne = root / "state/.tmp_11111111-1111-1111-1111-111111111111";
  fs::create_directory(folderNamedLikeOne);
  aged(folderNamedLikeOne, std::chrono::hours(1));

  EXPECT_EQ(AtomicFile::removeOrphanTemporaries(root, now, std::chrono::minutes(1)), 2u);
  for (const auto& entry : entries) EXPECT_EQ(fs::exists(entry.path), !entry.removed) << entry.path;
  EXPECT_TRUE(fs::is_symlink(linkedOrphan));
  EXPECT_TRUE(fs::is_directory(folderNamedLikeOne));
  EXPECT_TRUE(fs::exists(outside / orphan));  // the linked folder is not followed
  EXPECT_EQ(AtomicFile::removeOrphanTemporaries(tmp.path / "absent", now, std::chrono::minutes(1)), 0u);
}

TEST(AtomicFile, AWriteClearsOldOrphansOfItsOwnFolderOnly) {
  TempDir tmp;
  const auto now = std::chrono::system_clock::now();
  const auto aged = [&](const fs::path& path, std::chrono::seconds age) {
    std::ofstream(path) << "half a write";
    const timespec times[2] = {{std::chrono::system_clock::to_time_t(now - age), 0},
                               {std::chrono::system_clock::to_time_t(now - age), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  };
  const fs::path project = tmp.path / "project";
  fs::create_directories(project / "android");
  const fs::path killed = project / ".tmp_6F9619FF-8B86-D011-B42D-00CF4FC964FF";
  const fs::path underWay = project / ".tmp_00000000-0000-0000-0000-000000000000";
  const fs::path below = project / "android/.tmp_6F9619FF-8B86-D011-B42D-00CF4FC964FF";
  aged(killed, std::chrono::minutes(5));
  aged(underWay, std::chrono::seconds(5));
  aged(below, std::chrono::minutes(5));

  AtomicFile::write("{}", project / "state.json");
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(underWay));  // a write may still be under way
  EXPECT_TRUE(fs::exists(below));     // another folder's, cleaned when that one is written
  AtomicFile::write("x", project / "android/key.properties");
  EXPECT_FALSE(fs::exists(below));
  EXPECT_EQ(AtomicFile::removeOwnOrphanTemporaries(project, now + std::chrono::minutes(2), AtomicFile::orphanAge), 1u);
}

TEST(AtomicFile, TemporaryNamesAreFreshUpperCaseUUIDs) {
  std::string a = AtomicFile::temporaryName(), b = AtomicFile::temporaryName();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 5u + 36u);
  EXPECT_TRUE(a.starts_with(".tmp_"));
  for (char c : a.substr(5)) EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << a;
  EXPECT_TRUE(AtomicFile::isTemporaryName(a));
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
