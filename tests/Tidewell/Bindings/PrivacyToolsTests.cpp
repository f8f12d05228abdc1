// The privacy tools through the registry the container fills, and through the real socket with
// the `tw` helper.
#include <gtest/gtest.h>

#include "BindingsFixture.hpp"
#include "TWExecution/BoundedProcess.hpp"

namespace tw::testing {
namespace {

class PrivacyToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    addApp({"tides", "com.example.tides", "com.example.tides.ios", std::nullopt});
    writeFile(project() / "pubspec.yaml",
              "name: tides\ndescription: Tide tables for sailors.\nversion: 1.0.0+1\n"
              "dependencies:\n  flutter:\n    sdk: flutter\n  firebase_analytics: ^11.0.0\n");
    fs::create_directories(site() / ".git");
    writeConfig(",\"githubPages\": {\"repo\": \"" + site().string() + "\", \"baseUrl\": \"https://me.github.io\"}");
  }
  fs::path project() const { return portfolio_ / "tides"; }
  fs::path site() const { return home_ / "site"; }
};

TEST_F(PrivacyToolsTest, GenerateThenPreviewAndTheAppSection) {
  boot();
  EXPECT_EQ(callError("privacy_generate", JSONValue::object({{"appId", "tides"}, {"locale", "fr"}})).message,
            "locale fr is not supported by the deterministic generator \u2014 use handoff_start(privacy_policy_auto)");
  EXPECT_EQ(callError("privacy_publish", JSONValue::object({{"appId", "tides"}, {"fromGenerated", true}})).code,
            AgentError::Code::preconditionFailed);

  const JSONValue generated = call("privacy_generate", JSONValue::object({{"appId", "tides"}}));
  EXPECT_EQ(*generated["locale"], JSONValue("en-US"));
  EXPECT_NE(generated["markdown"]->stringPointer()->find("Tide tables for sailors."), std::string::npos);
  EXPECT_NE(generated["markdown"]->stringPointer()->find("Google Firebase Analytics"), std::string::npos);

  const AgentError confirm = callError(
      "privacy_publish", JSONValue::object({{"appId", "tides"}, {"fromGenerated", true}, {"dryRun", false}}));
  EXPECT_EQ(confirm.code, AgentError::Code::confirmRequired);
  EXPECT_FALSE(fs::exists(site() / "apps"));

  const JSONValue section = call("app_get", JSONValue::object({{"appId", "tides"},
                                                              {"include", JSONValue::array({"privacy", "landing_page"})}}));
  EXPECT_EQ(*(*(*section["privacy"])["generated"])["locale"], JSONValue("en-US"));
  EXPECT_EQ(*(*section["privacy"])["hasUrl"], JSONValue(false));
  EXPECT_EQ(*(*section["landingPage"])["state"], JSONValue("repo_missing"));
}

TEST_F(PrivacyToolsTest, ABrokenProjectFileIsNamedWithItsProblem) {
  boot();
  const std::vector<std::tuple<fs::path, std::string, std::string>> cases = {
      {project() / "pubspec.yaml", "name: tides\ndescription: Tide tables for sailors.\ndependencies: [flutter]\n",
       "pubspec.yaml (no parseable dependencies map)"},
      {project() / "android/app/src/main/AndroidManifest.xml", "<manifest><application>",
       "android/app/src/main/AndroidManifest.xml (not well-formed XML)"},
  };
  for (const auto& [file, text, named] : cases) {
    const std::string before = fs::exists(file) ? readFile(file) : std::string();
    writeFile(file, text);
    const AgentError error = callError("privacy_generate", JSONValue::object({{"appId", "tides"}}));
    EXPECT_EQ(error.code, AgentError::Code::preconditionFailed) << named;
    EXPECT_EQ(error.detail.at("reason"), JSONValue("unreadable_project_file"));
    EXPECT_NE(error.message.find("SDK detection could not read: " + named), std::string::npos) << error.message;
    writeFile(file, before);
  }
}

TEST_F(PrivacyToolsTest, TheHelperPreviewsTheGeneratedPolicyThroughTheSocket) {
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");

  const BoundedProcess::Result generate = tw({"privacy", "generate", "tides"});
  ASSERT_EQ(generate.exitCode, 0) << generate.stdoutData << generate.stderrData;
  const BoundedProcess::Result preview = tw({"privacy", "publish", "tides", "--from-generated"});
  ASSERT_EQ(preview.exitCode, 0) << preview.stdoutData << preview.stderrData;
  const JSONValue answer = JSONValue::parse(preview.stdoutData);
  EXPECT_EQ(*answer["url"], JSONValue("https://me.github.io/apps/tides/privacy-policy/"));
  EXPECT_EQ(*answer["dryRun"], JSONValue(true));
  EXPECT_GT(*answer["renderedHtmlBytes"]->intValue(), 1000);
}

}  // namespace
}  // namespace tw::testing
