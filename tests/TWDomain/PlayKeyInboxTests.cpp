#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DomainTestSupport.hpp"
#include "TWDomain/PlayKeyInbox.hpp"

using namespace tw;
using tw::test::readFile;
using tw::test::setMtime;
using tw::test::TempDir;
using tw::test::writeFile;

namespace {

std::string key(const std::string& email) {
  return R"({"type": "service_account", "client_email": ")" + email + R"(", "private_key": "..."})";
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

}  // namespace

TEST(PlayKeyInbox, ReadKeyAcceptsOnlyServiceAccountKeys) {
  TempDir dir;
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {key("bot@p.iam.gserviceaccount.com"), "bot@p.iam.gserviceaccount.com"},
      {key(""), ""},
      {R"({"type": "authorized_user", "client_email": "a@b"})", std::nullopt},
      {R"({"type": "service_account", "client_email": 5})", std::nullopt},
      {R"({"type": "Service_Account", "client_email": "a@b"})", std::nullopt},
      {R"([{"type": "service_account"}])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [content, expected] : cases) {
    writeFile(dir / "k.json", content);
    EXPECT_EQ(PlayKeyInbox::readKey(dir / "k.json"), expected) << content;
  }
  // The size limit: 63,999 bytes are read, 64,000 are not.
  std::string base = key("big@x");
  writeFile(dir / "k.json", base + std::string(63'999 - base.size(), ' '));
  EXPECT_EQ(PlayKeyInbox::readKey(dir / "k.json"), "big@x");
  writeFile(dir / "k.json", base + std::string(64'000 - base.size(), ' '));
  EXPECT_EQ(PlayKeyInbox::readKey(dir / "k.json"), std::nullopt);
}

TEST(PlayKeyInbox, ReadKeyRefusesLinksAndSpecialFiles) {
  TempDir dir;
  writeFile(dir / "real.json", key("a@b"));
  std::filesystem::create_symlink(dir / "real.json", dir / "link.json");
  EXPECT_EQ(PlayKeyInbox::readKey(dir / "link.json"), std::nullopt);
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  EXPECT_EQ(PlayKeyInbox::readKey(dir / "fifo.json"), std::nullopt);  // returns at once, no writer needed
  EXPECT_EQ(PlayKeyInbox::readKey(dir / "missing.json"), std::nullopt);
}

TEST(PlayKeyInbox, ScanPicksTheNewestKeyExceptTheConfiguredOne) {
  TempDir dir;
  TWPaths paths(dir / "data");
  EXPECT_EQ(PlayKeyInbox::scan(paths, std::nullopt), std::nullopt);
  const auto inbox = paths.googlePlayKeysDirectory();
  writeFile(inbox / "old.json", key("old@x"));
  writeFile(inbox / "new.json", key("new@x"));
  writeFile(inbox / "NEWEST.JSON", key("upper@x"));
  writeFile(inbox / "notes.json", R"({"type": "other"})");
  setMtime(inbox / "old.json", 1000);
  setMtime(inbox / "new.json", 2000);
  setMtime(inbox / "NEWEST.JSON", 3000);
  setMtime(inbox / "notes.json", 4000);
  EXPECT_EQ(PlayKeyInbox::scan(paths, std::nullopt),
            (PlayKeyInbox::Waiting{(inbox / "new.json").string(), "new@x"}));
  tw::test::ScopedEnv home("HOME", dir.str());
  EXPECT_EQ(PlayKeyInbox::scan(paths, std::string("~/data/keys/GooglePlay/new.json")),
            (PlayKeyInbox::Waiting{(inbox / "old.json").string(), "old@x"}));
  // findKey takes names in any case.
  EXPECT_EQ(PlayKeyInbox::findKey(inbox, std::nullopt)->email, "upper@x");
}

TEST(PlayKeyInbox, FindKeyMatchesTheEmail) {
  TempDir dir;
  writeFile(dir / "a.json", key("first@x.test"));
  writeFile(dir / "b.json", key("Second@X.test"));
  setMtime(dir / "a.json", 2000);
  setMtime(dir / "b.json", 1000);
  EXPECT_EQ(PlayKeyInbox::findKey(dir.path(), std::string(" \tsecond@x.TEST"))->email, "Second@X.test");
  EXPECT_EQ(PlayKeyInbox::findKey(dir.path(), std::string("  "))->email, "first@x.test");
  EXPECT_EQ(PlayKeyInbox::findKey(dir.path(), std::string("nobody@x")), std::nullopt);
  EXPECT_EQ(PlayKeyInbox::findKey(dir / "missing", std::nullopt), std::nullopt);
}

TEST(PlayKeyInbox, AdoptNeverReplacesAndProtectsTheFile) {
  TempDir dir;
  TWPaths paths(dir / "data");
  writeFile(dir / "downloads/key.json", key("a@x"));
  auto first = PlayKeyInbox::adopt(dir / "downloads/key.json", paths);
  EXPECT_EQ(first, paths.googlePlayKeysDirectory() / "key.json");
  EXPECT_EQ(modeOf(paths.googlePlayKeysDirectory()), 0700u);
  EXPECT_EQ(modeOf(first), 0600u);
  EXPECT_FALSE(std::filesystem::exists(dir / "downloads/key.json"));

  writeFile(paths.googlePlayKeysDirectory() / "key-2.json", "occupied");
  writeFile(dir / "downloads/key.json", key("b@x"));
  auto third = PlayKeyInbox::adopt(dir / "downloads/key.json", paths);
  EXPECT_EQ(third, paths.googlePlayKeysDirectory() / "key-3.json");
  EXPECT_EQ(modeOf(third), 0600u);
  EXPECT_EQ(readFile(paths.googlePlayKeysDirectory() / "key-2.json"), "occupied");
  EXPECT_EQ(PlayKeyInbox::readKey(first), "a@x");

  writeFile(dir / "downloads/download.txt", key("c@x"));
  EXPECT_EQ(PlayKeyInbox::adopt(dir / "downloads/download.txt", paths), paths.googlePlayKeysDirectory() / "download.txt");
  writeFile(dir / "downloads/download.txt", key("d@x"));
  EXPECT_EQ(PlayKeyInbox::adopt(dir / "downloads/download.txt", paths), paths.googlePlayKeysDirectory() / "download-2.json");
}

TEST(PlayKeyInbox, AdoptRefusesLinksAndTightensAnExistingFolder) {
  TempDir dir;
  TWPaths paths(dir / "data");
  std::filesystem::create_directories(paths.googlePlayKeysDirectory());
  ::chmod(paths.googlePlayKeysDirectory().c_str(), 0755);
  writeFile(dir / "target.json", key("t@x"));
  ::chmod((dir / "target.json").c_str(), 0644);
  std::filesystem::create_symlink(dir / "target.json", dir / "link.json");
  EXPECT_THROW(PlayKeyInbox::adopt(dir / "link.json", paths), std::system_error);
  EXPECT_EQ(modeOf(dir / "target.json"), 0644u);  // the link's target was not touched
  EXPECT_EQ(modeOf(paths.googlePlayKeysDirectory()), 0700u);
  EXPECT_THROW(PlayKeyInbox::adopt(dir / "missing.json", paths), std::system_error);
}

TEST(PlayKeyInbox, AdoptAcrossFileSystemsCopiesExclusively) {
  TempDir dir;
  TWPaths paths(dir / "data");
  std::string pattern = "/dev/shm/tw-inbox-XXXXXX";
  if (!::mkdtemp(pattern.data())) GTEST_SKIP() << "no /dev/shm";
  std::filesystem::path other(pattern);
  struct stat a {}, b {};
  ::stat(dir.path().c_str(), &a);
  ::stat(other.c_str(), &b);
  if (a.st_dev == b.st_dev) {
    std::filesystem::remove_all(other);
    GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  writeFile(paths.googlePlayKeysDirectory() / "key.json", "occupied");
  writeFile(other / "key.json", key("far@x"));
  auto adopted = PlayKeyInbox::adopt(other / "key.json", paths);
  EXPECT_EQ(adopted, paths.googlePlayKeysDirectory() / "key-2.json");
  EXPECT_EQ(PlayKeyInbox::readKey(adopted), "far@x");
  EXPECT_EQ(modeOf(adopted), 0600u);
  EXPECT_FALSE(std::filesystem::exists(other / "key.json"));
  EXPECT_EQ(readFile(paths.googlePlayKeysDirectory() / "key.json"), "occupied");
  std::filesystem::remove_all(other);
}
