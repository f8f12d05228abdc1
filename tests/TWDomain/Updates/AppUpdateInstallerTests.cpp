#include <gtest/gtest.h>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/Updates/AppUpdateInstaller.hpp"
#include "tests/support/TestCrypto.hpp"
#include "tests/support/TestFiles.hpp"
#include "tests/support/UpdateArchives.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;
using testsupport::writeText;
using InstallKind = AppUpdateInstaller::Failure::Kind;

using testsupport::ArchiveEntry;
using testsupport::signedBy;
using testsupport::writeArchive;

std::string infoJSON(const std::string& identifier, const std::string& build) {
  return testsupport::bundleInfoJSON(identifier, build);
}

class AppUpdateInstallerTest : public ::testing::Test {
 protected:
  TempFolder folder_;
  testsupport::KeyPair key_ = testsupport::generateP256();
  AppUpdateInstaller installer_{folder_ / "updates"};
  AppUpdateInstaller::Identity identity_{"dev.tidewell", key_.publicPEM};

  // Writes and signs the archive where the updater downloads it; returns its announced release.
  UpdateRelease download(const std::vector<ArchiveEntry>& entries, const std::string& signingKey = "") {
    const fs::path archive = installer_.downloadURL("2.1");
    fs::create_directories(archive.parent_path());
    writeArchive(archive, entries);
    if (signingKey != "unsigned")
      writeText(AppUpdateInstaller::signatureURL(archive), signedBy(signingKey.empty() ? key_.privatePEM : signingKey, archive));
    UpdateRelease release;
    release.version = "2.1";
    release.build = 42;
    release.size = static_cast<std::int64_t>(fs::file_size(archive));
    release.sha256 = AppUpdateInstaller::sha256(archive);
    return release;
  }
  std::optional<InstallKind> stageFailure(const UpdateRelease& release) {
    try {
      installer_.stage(installer_.downloadURL("2.1"), release, identity_);
    } catch (const AppUpdateInstaller::Failure& failure) {
      return failure.kind;
    }
    return std::nullopt;
  }
};

const std::vector<ArchiveEntry> kGoodBundle{{"Tidewell.app/Info.json", infoJSON("dev.tidewell", "42"), ""},
                                            {"Tidewell.app/bin/tidewell", "#!/bin/sh\n", ""},
                                            {"Tidewell.app/lib/current", "", "../bin/tidewell"}};

TEST_F(AppUpdateInstallerTest, SignedArchiveIsStagedAndInstalled) {
  const UpdateRelease release = download(kGoodBundle);
  const AppUpdateInstaller::Staged staged = installer_.stage(installer_.downloadURL("2.1"), release, identity_);
  EXPECT_EQ(staged.version, "2.1");
  EXPECT_EQ(staged.build, 42);
  EXPECT_FALSE(fs::exists(installer_.downloadURL("2.1")));
  ASSERT_EQ(installer_.readStaged(), staged);

  const fs::path install = folder_ / "opt/tidewell";
  writeText(install / "bin/tidewell", "old");
  EXPECT_EQ(installer_.installStaged(install, 41), 42);
  EXPECT_EQ(testsupport::readText(install / "bin/tidewell"), "#!/bin/sh\n");
  EXPECT_FALSE(installer_.readStaged());
}

TEST_F(AppUpdateInstallerTest, UntrustedOrMalformedArchivesAreRefusedAndLeaveNothing) {
  const auto other = testsupport::generateP256();
  struct Case {
    const char* what;
    std::vector<ArchiveEntry> entries;
    std::string signingKey;
    InstallKind expected;
  };
  const std::vector<Case> cases{
      {"unsigned", kGoodBundle, "unsigned", InstallKind::badSignature},
      {"signed by another key", kGoodBundle, other.privatePEM, InstallKind::badSignature},
      {"escapes with ..", {{"../../escaped.txt", "x", ""}}, "", InstallKind::extractFailed},
      {"absolute path", {{(folder_ / "absolute.txt").string(), "x", ""}}, "", InstallKind::extractFailed},
      {"link out of the folder", {{"Tidewell.app/evil", "", "../../../escaped.txt"}}, "", InstallKind::extractFailed},
      {"two bundles", {{"A.app/Info.json", "{}", ""}, {"B.app/Info.json", "{}", ""}}, "", InstallKind::notAnApp},
      {"another app", {{"Tidewell.app/Info.json", infoJSON("com.other", "42"), ""}}, "", InstallKind::wrongApp},
      {"padded build", {{"Tidewell.app/Info.json", infoJSON("dev.tidewell", "0042"), ""}}, "", InstallKind::wrongBuild},
  };
  // An earlier staged update must survive every refused one.
  installer_.stage(installer_.downloadURL("2.1"), download(kGoodBundle), identity_);
  for (const Case& item : cases) {
    EXPECT_EQ(stageFailure(download(item.entries, item.signingKey)), item.expected) << item.what;
    EXPECT_FALSE(fs::exists(installer_.downloadURL("2.1"))) << item.what;
    EXPECT_FALSE(fs::exists(installer_.root() / "extract")) << item.what;
  }
  EXPECT_FALSE(fs::exists(folder_ / "escaped.txt"));
  EXPECT_FALSE(fs::exists(folder_ / "absolute.txt"));
  EXPECT_TRUE(installer_.readStaged());

  UpdateRelease damaged = download(kGoodBundle);
  damaged.sha256 = std::string(64, 'a');
  EXPECT_EQ(stageFailure(damaged), InstallKind::checksumMismatch);
}

TEST_F(AppUpdateInstallerTest, OversizedArchiveStopsUnpacking) {
  const fs::path archive = folder_ / "big.tar";
  writeArchive(archive, {{"Tidewell.app/blob", std::string(4096, 'x'), ""}});
  fs::create_directories(folder_ / "out");
  try {
    AppUpdateInstaller::extractSecurely(archive, folder_ / "out", 1024);
    FAIL();
  } catch (const AppUpdateInstaller::Failure& failure) {
    EXPECT_EQ(failure.message, "Couldn't unpack the update: the update is larger than allowed");
  }
}

TEST_F(AppUpdateInstallerTest, CleanUpTakesLeftoversAndOrphanedDownloadsButNotOneArriving) {
  const fs::path root = installer_.root();
  writeText(installer_.downloadURL("2.0"), "old archive");
  writeText(root / "tw-download-0c1d", "orphaned part");
  fs::last_write_time(root / "tw-download-0c1d", fs::file_time_type::clock::now() - std::chrono::minutes(5));
  writeText(root / "tw-download-9f2e", "arriving part");
  installer_.cleanUp(std::nullopt);
  EXPECT_FALSE(fs::exists(installer_.downloadURL("2.0")));
  EXPECT_FALSE(fs::exists(root / "tw-download-0c1d"));
  EXPECT_TRUE(fs::exists(root / "tw-download-9f2e"));
}

TEST_F(AppUpdateInstallerTest, InstallationsThatCannotBeReplacedSaySo) {
  EXPECT_TRUE(AppUpdateInstaller::installBlocker(folder_ / "nothing-here"));
  EXPECT_EQ(AppUpdateInstaller::installBlocker("/usr"),
            "Tidewell was installed by the package manager. Update it with the package manager instead.");
  writeText(folder_ / "opt/tidewell/bin/tidewell", "x");
  EXPECT_FALSE(AppUpdateInstaller::installBlocker(folder_ / "opt/tidewell"));
  EXPECT_FALSE(AppUpdateInstaller::Identity::current(std::nullopt));
}

TEST(UpdateReleaseTests, FeedRecordIsReadLeniently) {
  const std::string digest(64, 'A');
  const auto read = [&](const std::string& changes) {
    JSONValue json = JSONValue::parse(R"({"version": "2.1", "build": 42, "size": 10, "sha256": ")" + digest +
                                      R"(", "publishedAt": "2026-01-02T03:04:05.123Z", "notes": {"en": "Hi", "de": "", "fr": 3},
                                      "critical": "yes"})");
    const JSONValue patch = JSONValue::parse(changes);
    for (const auto& [key, value] : *patch.objectValue()) json.set(key, value);
    return UpdateRelease::fromFeedJSON(json);
  };
  const auto release = read("{}");
  ASSERT_TRUE(release);
  EXPECT_EQ(release->sha256, std::string(64, 'a'));
  EXPECT_EQ(release->notes, (std::map<std::string, std::string>{{"en", "Hi"}}));
  EXPECT_FALSE(release->critical);
  EXPECT_FALSE(release->minimumOS);
  EXPECT_TRUE(read(R"({"publishedAt": "2026-01-02T03:04:05Z"})"));
  for (const char* bad : {R"({"build": 0})", R"({"size": 0})", R"({"version": ""})", R"({"sha256": "abc"})",
                          R"({"publishedAt": "2026-01-02"})"})
    EXPECT_FALSE(read(bad)) << bad;
}

}  // namespace
}  // namespace tw
