// The signing tools through their handlers over a booted container: a Flutter project in a fresh
// portfolio, the real keytool where it is installed, real locks and lanes.
#include "Tidewell/Bindings/SigningTools.hpp"

#include <gtest/gtest.h>

#include "BindingsFixture.hpp"
#include "TWDomain/Signing/SigningSetup.hpp"
#include "TWExecution/LockManager.hpp"
#include "tests/support/SigningFakes.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw::testing {
namespace {

class SigningToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    addApp({"tide_app", "com.example.tide_app", "com.example.tide", std::nullopt});
    fs::remove(portfolio_ / "tide_app/android/app/build.gradle");
    writeFile(portfolio_ / "tide_app/android/app/build.gradle.kts",
              readFile(fs::path(TW_FIXTURES_DIR) / "signing" / "build.gradle.kts"));
    writeConfig();
    boot();
    secrets_ = std::make_shared<testsupport::MemorySecretStore>();
    services_->sharedUploadKeyStore = std::make_shared<SharedUploadKeyStore>(services_->paths, secrets_);
    registry_.emplace(AgentBindings::registerAll(*services_));
  }

  JSONValue setupArguments(const fs::path& keystoreDir) {
    return JSONValue::object({{"appId", "tide_app"},
                              {"dname", JSONValue::object({{"cn", "Tide"}, {"o", "Tidewell"}, {"c", "de"}})},
                              {"storePassword", "correct-horse"},
                              {"keystoreDir", keystoreDir.string()},
                              {"validityDays", 3650.0}});
  }

  fs::path project() const { return portfolio_ / "tide_app"; }
  std::shared_ptr<testsupport::MemorySecretStore> secrets_;
};

TEST_F(SigningToolsTest, AndroidSigningIsSetUpWiredAndScaffoldedIdempotently) {
  if (!SigningSetup::locateKeytool(std::nullopt)) GTEST_SKIP() << "no keytool installed";
  const fs::path keystoreDir = home_ / "Keystores";
  const JSONValue setup = call("signing_android_setup", setupArguments(keystoreDir));
  EXPECT_EQ(text(setup["aliasUsed"]), "tide-app");
  EXPECT_EQ(text(setup["gradleVariant"]), "kts");
  const fs::path keystore = keystoreDir / "tide_app-release.jks";
  EXPECT_TRUE(fs::exists(keystore));
  EXPECT_EQ(services_->prefsStore->load().defaultDname->c, "DE");

  const JSONValue scaffold = call("signing_scaffold_fastlane", JSONValue::object({{"appId", "tide_app"}, {"platform", "android"}}));
  EXPECT_EQ(*scaffold["fullyScaffolded"], JSONValue(false));  // no Play key configured: the Appfile waits
  EXPECT_TRUE(fs::exists(project() / "android/fastlane/Fastfile"));

  const std::string gradle = readFile(project() / "android/app/build.gradle.kts");
  const std::string keyProperties = readFile(project() / "android/key.properties");
  // Wiring the same keystore again proves the password with keytool and changes nothing.
  const JSONValue again = call("signing_android_key_properties",
                               JSONValue::object({{"appId", "tide_app"},
                                                  {"storePassword", "correct-horse"},
                                                  {"keystorePath", "~/Keystores/tide_app-release.jks"},
                                                  {"alias", "tide-app"}}));
  EXPECT_EQ(*again["keystoreGenerated"], JSONValue(false));
  EXPECT_EQ(*again["keyPropertiesBackupPath"], JSONValue());
  EXPECT_EQ(readFile(project() / "android/app/build.gradle.kts"), gradle);
  EXPECT_EQ(readFile(project() / "android/key.properties"), keyProperties);
  const JSONValue rescaffold = call("signing_scaffold_fastlane", JSONValue::object({{"appId", "tide_app"}, {"platform", "android"}}));
  EXPECT_EQ(text((*rescaffold["files"]->arrayValue())[1]["status"]), "unchanged");

  const AgentError wrong = callError("signing_android_key_properties",
                                     JSONValue::object({{"appId", "tide_app"},
                                                        {"storePassword", "wrong-horse"},
                                                        {"keystorePath", keystore.string()},
                                                        {"alias", "tide-app"}}));
  EXPECT_EQ(wrong.code, AgentError::Code::badInput);
  EXPECT_EQ(readFile(project() / "android/key.properties"), keyProperties);
}

TEST_F(SigningToolsTest, KeystoresInsideThePortfolioAreRefusedEvenWithoutAReadableConfig) {
  const AgentError inside = callError("signing_android_setup", setupArguments(portfolio_ / "keys"));
  EXPECT_EQ(inside.code, AgentError::Code::badInput);
  EXPECT_EQ(inside.detail.at("field"), JSONValue("keystoreDir"));

  writeFile(root_ / "config.json", "{ not json");
  const AgentError stillInside = callError(
      "signing_android_key_properties",
      JSONValue::object({{"appId", "tide_app"}, {"storePassword", "correct-horse"},
                         {"keystorePath", (portfolio_ / "tide_app/k.jks").string()}, {"alias", "upload"}}));
  EXPECT_EQ(stillInside.code, AgentError::Code::badInput) << stillInside.message;
  EXPECT_FALSE(fs::exists(project() / "android/key.properties"));
}

TEST_F(SigningToolsTest, ArgumentsAreCheckedBeforeAnythingIsWritten) {
  JSONValue badCountry = setupArguments(home_ / "Keystores");
  badCountry.set("dname", JSONValue::object({{"cn", "Tide"}, {"o", "T"}, {"c", "DEU"}}));
  EXPECT_EQ(callError("signing_android_setup", badCountry).detail.at("field"), JSONValue("dname.c"));
  JSONValue lineBreak = setupArguments(home_ / "Keystores");
  lineBreak.set("dname", JSONValue::object({{"cn", "Tide\nstoreFile=/x"}, {"o", "T"}, {"c", "DE"}}));
  EXPECT_EQ(callError("signing_android_setup", lineBreak).detail.at("field"), JSONValue("dname.cn"));
  JSONValue weak = setupArguments(home_ / "Keystores");
  weak.set("storePassword", " short");
  weak.set("keyPassword", "also\\bad");
  const AgentError findings = callError("signing_android_setup", weak);
  EXPECT_EQ(findings.code, AgentError::Code::validationFailed);
  JSONValue overwrite = setupArguments(home_ / "Keystores");
  overwrite.set("allowOverwrite", true);
  const AgentError confirm = callError("signing_android_setup", overwrite);
  EXPECT_EQ(confirm.code, AgentError::Code::confirmRequired);
  EXPECT_EQ((*confirm.detail.at("preview")["keystoreFilename"]), JSONValue());
  EXPECT_FALSE(fs::exists(home_ / "Keystores"));
}

TEST_F(SigningToolsTest, ARunningDeployKeepsTheProjectFilesUntouched) {
  services_->locks->acquire("tide_app", "ios", "job123", "ios_testflight", static_cast<std::int32_t>(::getpid()));
  const AgentError held = callError("signing_scaffold_fastlane", JSONValue::object({{"appId", "tide_app"}, {"platform", "android"}}));
  EXPECT_EQ(held.code, AgentError::Code::conflict);
  EXPECT_EQ(held.detail.at("reason"), JSONValue("lock_held"));
  EXPECT_EQ(held.detail.at("jobId"), JSONValue("job123"));
  EXPECT_EQ(held.message, "a ios deploy of tide_app is running — its project files can't be rewritten under it");
  EXPECT_FALSE(fs::exists(project() / "android/fastlane"));
}

TEST_F(SigningToolsTest, SharedKeyReportNeverCarriesAPassword) {
  const JSONValue none = call("signing_shared_key_get");
  EXPECT_EQ(*none["configured"], JSONValue(false));
  EXPECT_TRUE(none["hint"]);

  writeFile(home_ / "Keystores/upload.jks", "ks");
  services_->sharedUploadKeyStore->save(
      {(home_ / "Keystores/upload.jks").string(), "upload", "store-secret", "key-secret", std::nullopt, true});
  writeFile(project() / "android/key.properties", "storeFile=" + (home_ / "Keystores/upload.jks").string() + "\n");
  const JSONValue configured = call("signing_shared_key_get");
  EXPECT_EQ(configured.encoded().find("secret"), std::string::npos);
  EXPECT_EQ(*configured["exists"], JSONValue(true));
  EXPECT_EQ(configured["apps"]->arrayValue()->size(), 1u);
  EXPECT_EQ(text((*configured["apps"]->arrayValue())[0]["usage"]), "shared");

  // A locked keyring is said as such, never as "no shared key yet", and wiring waits for it.
  secrets_->locked = true;
  const JSONValue locked = call("signing_shared_key_get");
  EXPECT_EQ(*locked["configured"], JSONValue(true));
  EXPECT_EQ(*locked["keyringUnavailable"], JSONValue(true));
  EXPECT_NE(text(locked["hint"]).find("keyring is unavailable"), std::string::npos);
  const AgentError wire = callError("signing_wire_android", JSONValue::object({{"appId", "tide_app"}, {"useSharedKey", true}}));
  EXPECT_EQ(wire.detail.at("reason"), JSONValue("keyring_unavailable"));
}

TEST_F(SigningToolsTest, WireIosShowsADifferingAppfileAndRefusesAMismatchedRegistration) {
  const JSONValue identity = JSONValue::object({{"appId", "tide_app"},
                                                {"bundleId", "com.example.tide"},
                                                {"appleId", "me@example.com"},
                                                {"teamId", "abcde12345"},
                                                {"registerBundleId", false}});
  writeFile(project() / "ios/fastlane/Appfile", "app_identifier(\"com.example.old\")\n");
  const AgentError preview = callError("signing_wire_ios", identity);
  EXPECT_EQ(preview.code, AgentError::Code::confirmRequired);
  EXPECT_EQ(text(preview.detail.at("preview")["current"]), "app_identifier(\"com.example.old\")\n");

  JSONValue mismatched = identity;
  mismatched.set("bundleId", "com.example.other");
  mismatched.set("registerBundleId", true);
  mismatched.set("confirm", true);
  const AgentError refused = callError("signing_wire_ios", mismatched);
  EXPECT_EQ(refused.detail.at("field"), JSONValue("bundleId"));
  EXPECT_EQ(readFile(project() / "ios/fastlane/Appfile"), "app_identifier(\"com.example.old\")\n");

  JSONValue confirmed = identity;
  confirmed.set("confirm", true);
  const JSONValue wired = call("signing_wire_ios", confirmed);
  EXPECT_EQ(text(wired["bundleSkipReason"]), "skipped");
  EXPECT_EQ(text((*wired["appfile"])["teamId"]), "ABCDE12345");
  EXPECT_EQ(services_->prefsStore->load().appleTeamId, "ABCDE12345");
}

}  // namespace
}  // namespace tw::testing
