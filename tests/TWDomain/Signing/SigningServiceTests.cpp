// The signing service over real project folders with a fake keytool runner.
#include <gtest/gtest.h>

#include "TWDomain/Signing/SigningService.hpp"
#include "tests/support/SigningFakes.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using SigningService::SigningGateError;
using Kind = SigningService::SigningGateError::Kind;
using testsupport::readText;
using testsupport::writeText;

TEST(KeyPropertiesPasswordRule, FirstBrokenRuleAnswersWithTheLabel) {
  struct Case {
    std::string password;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {"abcdef", std::nullopt},
      {"abcde", "pw must be at least 6 characters"},
      {"abc\\def", "pw must not contain a backslash — Gradle reads key.properties with `\\` as an escape"},
      {"abcdef\t", "pw must not start or end with a space — Gradle trims key.properties values"},
      {"abcdef\n", "pw must not start or end with a space — Gradle trims key.properties values"},
      {"abc\x7f" "def", "pw must not contain control characters"},
      {"abcdéf", "pw must use plain ASCII letters, digits and symbols — Gradle reads key.properties as ISO-8859-1, so "
                 "accented letters break release builds"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyPropertiesPassword::problem(c.password, "pw"), c.problem) << c.password;
}

struct SigningProject : ::testing::Test {
  testsupport::TempFolder folder{"tw-signing"};
  fs::path project = folder / "apps" / "tide_app";
  fs::path keys = folder / "keys";
  testsupport::FakeKeytoolRunner keytool;

  void SetUp() override {
    writeText(project / "pubspec.yaml", "name: Tide_App\nversion: 1.0.0+1\n");
    writeText(project / "android/app/build.gradle.kts",
              readText(fs::path(TW_FIXTURES_DIR) / "signing" / "build.gradle.kts"));
  }

  SigningService::SigningSetupRequest setupRequest() {
    SigningService::SigningSetupRequest request;
    request.storePassword = request.keyPassword = "secret-pass";
    request.dname.cn = "Tide";
    request.validityDays = 3650;
    return request;
  }
};

TEST_F(SigningProject, SetupMintsWiresAndRefusesASecondRunWithoutChangingAnything) {
  const auto response = SigningService::setupAndroidSigning("tide", project, keys, setupRequest(), keytool.runner());
  EXPECT_EQ(response.aliasUsed, "tide-app");
  EXPECT_EQ(response.keystorePath, (keys / "Tide_App-release.jks").string());
  EXPECT_EQ(response.gradleVariant, SigningSetup::GradleVariant::kts);
  EXPECT_TRUE(response.gitignoreUpdated);
  EXPECT_EQ(testsupport::permissionBits(project / "android/key.properties"), 0600u);
  EXPECT_EQ(testsupport::permissionBits(response.keystorePath), 0600u);
  EXPECT_NE(readText(project / "android/app/build.gradle.kts").find("keystoreProperties[\"keyAlias\"]"), std::string::npos);

  const std::string gradle = readText(project / "android/app/build.gradle.kts");
  try {
    SigningService::setupAndroidSigning("tide", project, keys, setupRequest(), keytool.runner());
    FAIL();
  } catch (const SigningGateError& error) {
    EXPECT_EQ(error.kind, Kind::conflict);
    EXPECT_EQ(error.conflictPath, response.keystorePath);
  }
  EXPECT_EQ(keytool.runs.size(), 1u);
  EXPECT_EQ(readText(project / "android/app/build.gradle.kts"), gradle);
}

TEST_F(SigningProject, AKeytoolFailureAfterMovingTheOldKeystorePutsItBack) {
  writeText(keys / "Tide_App-release.jks", "old keystore");
  writeText(project / "android/key.properties", "storePassword=x\n");
  keytool.failure = "boom";
  auto request = setupRequest();
  request.allowOverwrite = true;
  try {
    SigningService::setupAndroidSigning("tide", project, keys, request, keytool.runner());
    FAIL();
  } catch (const SigningGateError& error) {
    EXPECT_EQ(error.kind, Kind::serverError);
    EXPECT_EQ(error.message, "keytool failed: boom (previous keystore restored)");
  }
  EXPECT_EQ(readText(keys / "Tide_App-release.jks"), "old keystore");
  EXPECT_EQ(readText(project / "android/key.properties"), "storePassword=x\n");
}

TEST_F(SigningProject, AFailureBeforeMintingPutsTheOldKeystoreBack) {
  writeText(keys / "Tide_App-release.jks", "old keystore");
  fs::create_directories(project / "android/.gitignore");  // the .gitignore step cannot write
  auto request = setupRequest();
  request.allowOverwrite = true;
  try {
    SigningService::setupAndroidSigning("tide", project, keys, request, keytool.runner());
    FAIL();
  } catch (const SigningGateError& error) {
    EXPECT_NE(error.message.find("(previous keystore restored)"), std::string::npos) << error.message;
  }
  EXPECT_EQ(readText(keys / "Tide_App-release.jks"), "old keystore");
  EXPECT_TRUE(keytool.runs.empty());
}

TEST_F(SigningProject, RequestRulesRefuseLineBreaksAndBadShapes) {
  struct Case {
    std::function<void(SigningService::SigningSetupRequest&)> change;
    std::string message;
  };
  const Case cases[] = {
      {[](auto& r) { r.keystoreFilename = ".hidden"; }, "keystoreFilename must be a plain filename (no path separators, no leading dot)"},
      {[](auto& r) { r.keystoreFilename = "a/b.jks"; }, "keystoreFilename must be a plain filename (no path separators, no leading dot)"},
      {[](auto& r) { r.keystoreFilename = "a\nb.jks"; }, "keystoreFilename must be a plain filename (no path separators, no leading dot)"},
      {[](auto& r) { r.alias = "up load"; }, "alias may only contain letters, digits, '-', '_', '.'"},
      {[](auto& r) { r.validityDays = 0; }, "validityDays must be 1-36500"},
      {[](auto& r) { r.validityDays = 36501; }, "validityDays must be 1-36500"},
      {[](auto& r) { r.dname.o = "Org\nkeyAlias=evil"; }, "dname.o must not contain control characters"},
      {[](auto& r) { r.keyPassword = "other-pass"; },
       "keyPassword must equal storePassword when minting a keystore: keytool creates PKCS12 keystores, which ignore a "
       "separate key password."},
  };
  for (const Case& c : cases) {
    auto request = setupRequest();
    c.change(request);
    try {
      SigningService::setupAndroidSigning("tide", project, keys, request, keytool.runner());
      ADD_FAILURE() << c.message;
    } catch (const SigningGateError& error) {
      EXPECT_EQ(error.kind, Kind::badRequest);
      EXPECT_EQ(error.message, c.message);
    }
  }
  EXPECT_THROW(SigningService::setupAndroidSigning("tide", project, keys / "a\rb", setupRequest(), keytool.runner()),
               SigningGateError);
  EXPECT_FALSE(fs::exists(project / "android/key.properties"));
}

TEST_F(SigningProject, WriteKeyPropertiesChecksTheKeystoreAndTheExistingFile) {
  writeText(keys / "existing.jks", "keystore");
  SigningService::KeyPropertiesRequest request{"  " + (keys / "existing.jks").string() + "\t", "upload", "secret-pass",
                                               "secret-pass", false};
  keytool.verifyAnswer = false;
  EXPECT_THROW(SigningService::writeKeyProperties("tide", project, request, keytool.runner()), SigningGateError);
  EXPECT_FALSE(fs::exists(project / "android/key.properties"));

  keytool.verifyAnswer = std::nullopt;  // no answer goes on as if it passed
  const auto wired = SigningService::writeKeyProperties("tide", project, request, keytool.runner());
  EXPECT_FALSE(wired.keystoreGenerated);
  EXPECT_TRUE(wired.gradleWired);
  EXPECT_EQ(wired.keystorePath, (keys / "existing.jks").string());

  request.alias = "other";
  try {
    SigningService::writeKeyProperties("tide", project, request, keytool.runner());
    FAIL();
  } catch (const SigningGateError& error) {
    EXPECT_EQ(error.kind, Kind::conflict);
    EXPECT_EQ(error.hint, "Pass force=true to replace it.");
  }
  request.force = true;
  const auto forced = SigningService::writeKeyProperties("tide", project, request, keytool.runner());
  ASSERT_TRUE(forced.keyPropertiesBackupPath);
  EXPECT_NE(readText(*forced.keyPropertiesBackupPath).find("keyAlias=upload"), std::string::npos);
  EXPECT_EQ(testsupport::permissionBits(*forced.keyPropertiesBackupPath), 0600u);
  EXPECT_NE(readText(project / "android/.gitignore").find("key.properties.bak-*"), std::string::npos);
}

TEST_F(SigningProject, WriteKeyPropertiesMintsAMissingKeystoreAndSucceedsWithoutGradle) {
  fs::remove(project / "android/app/build.gradle.kts");
  const SigningService::KeyPropertiesRequest request{(keys / "new/up.jks").string(), "upload", "secret-pass",
                                                     "secret-pass", false};
  const auto response = SigningService::writeKeyProperties("tide", project, request, keytool.runner());
  EXPECT_TRUE(response.keystoreGenerated);
  EXPECT_TRUE(response.keystoreExists);
  EXPECT_FALSE(response.gradleWired);
  EXPECT_EQ(response.gradleVariant, std::nullopt);

  keytool.available = false;
  const SigningService::KeyPropertiesRequest missing{(keys / "other.jks").string(), "upload", "secret-pass",
                                                     "secret-pass", true};
  try {
    SigningService::writeKeyProperties("tide", project, missing, keytool.runner());
    FAIL();
  } catch (const SigningGateError& error) {
    EXPECT_EQ(error.kind, Kind::toolMissing);
  }
  const SigningService::KeyPropertiesRequest relative{"keys/x.jks", "upload", "secret-pass", "secret-pass", false};
  EXPECT_THROW(SigningService::writeKeyProperties("tide", project, relative, keytool.runner()), SigningGateError);
}

TEST(SigningServiceLocation, KeystoresStayOutOfThePortfolioEvenThroughALink) {
  testsupport::TempFolder folder("tw-location");
  fs::create_directories(folder / "apps/one");
  fs::create_directory_symlink(folder / "apps", folder / "link");
  const std::vector<std::string> roots{"", (folder / "apps").string()};
  EXPECT_TRUE(SigningService::keystoreLocationProblem(folder / "apps", roots));
  EXPECT_TRUE(SigningService::keystoreLocationProblem(folder / "apps/one/keys", roots));
  EXPECT_TRUE(SigningService::keystoreLocationProblem(folder / "link/one", roots));
  EXPECT_FALSE(SigningService::keystoreLocationProblem(folder / "apps-keys", roots));
  writeText(folder / "apps/one/existing.jks", "ks");
  EXPECT_FALSE(SigningService::keystoreLocationProblem(folder / "apps/one/existing.jks", roots));
  EXPECT_TRUE(SigningService::nonAsciiKeystorePathProblem("/Users/zoë/k.jks"));
  EXPECT_FALSE(SigningService::nonAsciiKeystorePathProblem("/Users/zoe/k.jks"));
}

TEST(SigningServiceBackups, ATakenNameGetsACounter) {
  testsupport::TempFolder folder("tw-backup");
  writeText(folder / "key.properties", "x");
  const fs::path first = SigningService::backupPath(folder / "key.properties");
  writeText(first, "x");
  const fs::path second = SigningService::backupPath(folder / "key.properties");
  // Within the same second the counter is appended; a new second gives a new stamp.
  if (second.string().starts_with(first.string())) {
    EXPECT_EQ(second.string(), first.string() + "-2");
  }
}

}  // namespace
}  // namespace tw
