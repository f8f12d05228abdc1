// keytool through a fake first on PATH (and once for real), key.properties, .gitignore and the
// Gradle patchers on real Flutter build files.
#include <gtest/gtest.h>

#include "TWDomain/Signing/SigningSetup.hpp"
#include "tests/support/SigningFakes.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;

TEST(SigningSetupDname, RendersInFixedOrderWithEscapes) {
  struct Case {
    SigningSetup::Dname dname;
    std::string rendered;
  };
  const Case cases[] = {
      {{"Acme, Inc", std::nullopt, "DE", std::nullopt, std::nullopt, std::nullopt}, "CN=Acme\\, Inc, C=DE"},
      {{"a=b,c\\d", "", "", "", "", ""}, "CN=a\\=b\\,c\\\\d"},
      {{"", "Org", "US", "Unit", "City", "State"}, "CN=, OU=Unit, O=Org, L=City, ST=State, C=US"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.dname.rendered(), c.rendered);
}

TEST(SigningSetupKeytool, PasswordsTravelInTheEnvironmentNeverTheArguments) {
  testsupport::TempFolder folder("tw-keytool");
  const fs::path bin = testsupport::writeFakeKeytool(folder.root());
  const auto invocation = SigningSetup::genkeyArguments(folder / "ks.jks", 365, "upload", "store-secret-1",
                                                        "key-secret-1", {"Me", std::nullopt, std::nullopt, {}, {}, {}});
  SigningSetup::run(invocation.arguments, invocation.passwordEnvironment, bin.string(), 60);

  const std::string argv = readText(folder / "argv.txt");
  EXPECT_EQ(argv.find("secret"), std::string::npos);
  EXPECT_NE(argv.find("-storepass:env\nTW_KEYTOOL_STOREPASS\n-keypass:env\nTW_KEYTOOL_KEYPASS\n-dname\nCN=Me\n"),
            std::string::npos);
  EXPECT_EQ(readText(folder / "env.txt"), "store=store-secret-1\nkey=key-secret-1\n");
  EXPECT_TRUE(fs::exists(folder / "ks.jks"));
}

TEST(SigningSetupKeytool, FailuresAreReportedRedactedWithTheirFallbacks) {
  struct Case {
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      {"echo 'bad thing' >&2; exit 1\n", "bad thing"},
      {"echo 'only on stdout'; exit 1\n", "only on stdout"},
      {"exit 1\n", "keytool failed"},
      {"echo 'Unable to locate a Java Runtime' >&2; exit 1\n", SigningSetup::javaMissingMessage()},
      {"echo \"wrong password $TW_KEYTOOL_STOREPASS\" >&2; exit 1\n", "wrong password [REDACTED]"},
  };
  for (const Case& c : cases) {
    testsupport::TempFolder folder("tw-keytool");
    const fs::path bin = testsupport::writeFakeKeytool(folder.root(), c.script);
    try {
      SigningSetup::run({"keytool", "-list"}, {{"TW_KEYTOOL_STOREPASS", "hunter22"}}, bin.string(), 60);
      ADD_FAILURE() << "no error for " << c.script;
    } catch (const SigningSetup::KeytoolError& error) {
      EXPECT_EQ(error.message(), c.message) << c.script;
    }
  }
}

TEST(SigningSetupKeytool, VerifyAnswersTrueFalseOrNothing) {
  testsupport::TempFolder folder("tw-keytool");
  const fs::path ok = testsupport::writeFakeKeytool(folder / "ok", "exit 0\n");
  EXPECT_EQ(SigningSetup::verify(folder / "ks.jks", "a", "p", ok.string()), true);
  const fs::path refused = testsupport::writeFakeKeytool(folder / "no", "echo 'password was incorrect'; exit 1\n");
  EXPECT_EQ(SigningSetup::verify(folder / "ks.jks", "a", "p", refused.string()), false);
  const fs::path noJava = testsupport::writeFakeKeytool(folder / "nj", "echo 'Unable to locate a Java Runtime'; exit 1\n");
  EXPECT_EQ(SigningSetup::verify(folder / "ks.jks", "a", "p", noJava.string()), std::nullopt);
}

TEST(SigningSetupKeytool, LocatesOnPathThenJavaHome) {
  testsupport::TempFolder folder("tw-keytool");
  const fs::path pathBin = testsupport::writeFakeKeytool(folder / "path");
  const fs::path javaHome = folder / "jdk";
  testsupport::writeFakeKeytool(javaHome);
  EXPECT_EQ(SigningSetup::locateKeytool(pathBin.string(), {{"JAVA_HOME", javaHome.string()}}),
            (pathBin / "keytool").string());
  const std::string emptyPath = (folder / "empty").string();
  EXPECT_EQ(SigningSetup::locateKeytool(emptyPath, {{"JAVA_HOME", javaHome.string()}}),
            (javaHome / "bin" / "keytool").string());
}

TEST(SigningSetupKeytool, RealKeytoolMintsAndVerifiesAKeystore) {
  const auto keytool = SigningSetup::locateKeytool(std::nullopt);
  if (!keytool) GTEST_SKIP() << "no keytool installed";
  testsupport::TempFolder folder("tw-keytool");
  const fs::path keystore = folder / "real.jks";
  const auto invocation = SigningSetup::genkeyArguments(keystore, 2, "upload", "correct-horse", "correct-horse",
                                                        {"Tidewell Test", "Tidewell", "DE", {}, {}, {}});
  SigningSetup::run(invocation.arguments, invocation.passwordEnvironment, std::nullopt, 60);
  EXPECT_EQ(SigningSetup::verify(keystore, "upload", "correct-horse", std::nullopt), true);
  EXPECT_EQ(SigningSetup::verify(keystore, "upload", "wrong-horse", std::nullopt), false);
  EXPECT_EQ(SigningSetup::verify(keystore, "other", "correct-horse", std::nullopt), false);
}

TEST(SigningSetupKeyProperties, WrittenPrivateFromTheStartAndNeverReplacedSilently) {
  testsupport::TempFolder folder("tw-keyprops");
  const fs::path android = folder / "android";
  fs::create_directories(android);
  EXPECT_THROW(SigningSetup::keyPropertiesContents("a", "b", "c", "relative.jks"), SigningSetup::RelativeKeystorePath);

  SigningSetup::writeKeyProperties(android, "/keys/a.jks", "pass12", "pass12", "upload", false);
  EXPECT_EQ(readText(android / "key.properties"),
            "storePassword=pass12\nkeyPassword=pass12\nkeyAlias=upload\nstoreFile=/keys/a.jks\n");
  EXPECT_EQ(testsupport::permissionBits(android / "key.properties"), 0600u);
  // The same text again is fine; other text is a conflict that leaves the file alone.
  SigningSetup::writeKeyProperties(android, "/keys/a.jks", "pass12", "pass12", "upload", false);
  EXPECT_THROW(SigningSetup::writeKeyProperties(android, "/keys/b.jks", "pass12", "pass12", "upload", false),
               SigningSetup::KeyPropertiesConflict);
  EXPECT_NE(readText(android / "key.properties").find("/keys/a.jks"), std::string::npos);
}

TEST(SigningSetupGitignore, EntriesCountOnlyAsTheAcceptedLines) {
  struct Case {
    std::string rootIgnore;
    std::optional<std::string> androidIgnore;
    bool keyPropertiesWritten;
    bool backupsWritten;
  };
  const Case cases[] = {
      {"", std::nullopt, true, true},
      {"**/*.bak-*\nandroid/key.properties\n", std::nullopt, false, false},
      {"# key.properties\n", std::string("  key.properties\t\n*.bak-*"), false, false},
      {"", std::string("key.properties\r\n"), true, true},
      {"", std::string("**/*.bak-*\n"), true, true},
  };
  for (const Case& c : cases) {
    testsupport::TempFolder folder("tw-ignore");
    writeText(folder / ".gitignore", c.rootIgnore);
    if (c.androidIgnore) writeText(folder / "android/.gitignore", *c.androidIgnore);
    fs::create_directories(folder / "android");
    EXPECT_EQ(SigningSetup::ensureKeyPropertiesIgnored(folder / "android", folder.root()), c.keyPropertiesWritten)
        << c.rootIgnore;
    EXPECT_EQ(SigningSetup::ensureBackupsIgnored(folder / "android", folder.root()), c.backupsWritten) << c.rootIgnore;
  }
  testsupport::TempFolder folder("tw-ignore");
  writeText(folder / "android/.gitignore", "build");
  SigningSetup::ensureKeyPropertiesIgnored(folder / "android", folder.root());
  EXPECT_EQ(readText(folder / "android/.gitignore"), "build\nkey.properties\n");
}

std::string fixtureText(const std::string& name) {
  return readText(fs::path(TW_FIXTURES_DIR) / "signing" / name);
}

std::string withCRLF(const std::string& text) {
  std::string result;
  for (char c : text) result += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return result;
}

TEST(SigningSetupGradle, FlutterBuildFilesAreWiredOnceAndStayValid) {
  struct Case {
    std::string name;
    std::string (*patch)(const std::string&);
    std::string loader;
    std::string release;
    std::string assignment;
  };
  const Case cases[] = {
      {"build.gradle.kts", SigningSetup::patchKts, "val keystoreProperties = Properties()",
       "create(\"release\") {", "signingConfig = signingConfigs.getByName(\"release\")"},
      {"build.gradle", SigningSetup::patchGroovy, "def keystoreProperties = new Properties()", "release {",
       "signingConfig signingConfigs.release"},
  };
  for (const Case& c : cases) {
    for (bool crlf : {false, true}) {
      const std::string original = crlf ? withCRLF(fixtureText(c.name)) : fixtureText(c.name);
      const std::string once = c.patch(original);
      EXPECT_EQ(c.patch(once), once) << c.name;
      // Gradle takes nothing but imports before `plugins {}`, and the loader must be defined.
      const std::size_t plugins = once.find("plugins {");
      const std::size_t loader = once.find(c.loader);
      ASSERT_NE(loader, std::string::npos) << c.name;
      EXPECT_LT(plugins, loader) << c.name;
      EXPECT_LT(loader, once.find("android {")) << c.name;
      EXPECT_NE(once.find(c.assignment), std::string::npos) << c.name;
      EXPECT_LT(once.find("signingConfigs {"), once.find("buildTypes {")) << c.name;
      EXPECT_EQ(once.find("signingConfigs.getByName(\"debug\")"), std::string::npos);
      EXPECT_EQ(once.find("signingConfigs.debug"), std::string::npos);
      if (crlf) {
        EXPECT_EQ(once.find("\n"), once.find("\r\n") + 1) << "line ends stay CRLF";
      }
    }
  }
  const std::string kts = SigningSetup::patchKts(fixtureText("build.gradle.kts"));
  EXPECT_EQ(kts.find("import java.util.Properties\nimport java.io.FileInputStream\n\nplugins {"), 0u);
  // Every line of the block gains the indentation of the buildTypes line; its empty line stays empty.
  EXPECT_NE(kts.find("\n        signingConfigs {\n            create(\"release\") {\n                keyAlias = "),
            std::string::npos);
  EXPECT_NE(kts.find("            }\n        }\n\n    buildTypes {"), std::string::npos);
}

TEST(SigningSetupGradle, AForeignReleaseConfigIsRefusedAndLeftAlone) {
  const std::string foreign =
      "android {\n    signingConfigs {\n        create(\"release\") {\n            storeFile = file(\"x.jks\")\n"
      "        }\n    }\n}\n";
  EXPECT_THROW(SigningSetup::patchKts(foreign), SigningSetup::GradleConflict);
  const std::string foreignGroovy = "android {\n    signingConfigs {\n        release {\n            storeFile file('x')\n"
                                    "        }\n    }\n}\n";
  EXPECT_THROW(SigningSetup::patchGroovy(foreignGroovy), SigningSetup::GradleConflict);

  testsupport::TempFolder folder("tw-gradle");
  writeText(folder / "app/build.gradle.kts", foreign);
  EXPECT_THROW(SigningSetup::checkGradle(folder / "app"), SigningSetup::GradleConflict);
  EXPECT_THROW(SigningSetup::patchGradle(folder / "app"), SigningSetup::GradleConflict);
  EXPECT_EQ(readText(folder / "app/build.gradle.kts"), foreign);
  EXPECT_THROW(SigningSetup::patchGradle(folder / "none"), SigningSetup::GradleFileNotFound);
}

TEST(SigningSetupGradle, ExistingSigningConfigsGainTheReleaseEntryAndOnlyTheReleaseBuildTypeIsResigned) {
  const std::string groovy =
      "android {\n    signingConfigs {\n        debug {\n        }\n    }\n    buildTypes {\n        debug {\n"
      "            signingConfig signingConfigs.debug\n        }\n        release {\n"
      "            signingConfig signingConfigs.debug\n        }\n    }\n}\n";
  const std::string patched = SigningSetup::patchGroovy(groovy);
  EXPECT_NE(patched.find("        }\n            release {\n            keyAlias keystoreProperties['keyAlias']"),
            std::string::npos);
  // The debug build type keeps debug signing; the release build type gets the release config.
  EXPECT_NE(patched.find("        debug {\n            signingConfig signingConfigs.debug\n"), std::string::npos);
  EXPECT_NE(patched.find("        release {\n            signingConfig signingConfigs.release\n"), std::string::npos);
  EXPECT_EQ(SigningSetup::patchGroovy(patched), patched);

  testsupport::TempFolder folder("tw-gradle");
  writeText(folder / "app/build.gradle.kts", fixtureText("build.gradle.kts"));
  writeText(folder / "app/build.gradle", groovy);
  EXPECT_EQ(SigningSetup::patchGradle(folder / "app"), SigningSetup::GradleVariant::kts);
  EXPECT_EQ(readText(folder / "app/build.gradle"), groovy);
}

}  // namespace
}  // namespace tw
