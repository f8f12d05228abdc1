// The deploy tools' refusals and plans over a booted container: argument checks, the Fastfile
// contract, confirmation, gates, and the deploy service's refusals as agent errors.
#include "BindingsFixture.hpp"
#include "TWDomain/Deploy/DeployRequest.hpp"
#include "TWExecution/LockManager.hpp"
#include "Tidewell/Bindings/DeployTools.hpp"

namespace tw::testing {
namespace {

class DeployToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    addApp({"tide", "com.example.tide", std::nullopt, std::nullopt});
    addApp({"reef", std::nullopt, "com.example.reef", std::nullopt});
    writeFile(portfolio_ / "tide/android/fastlane/Fastfile", "TOVRIK_FASTFILE_VERSION = 1\nlane :internal do\nend\n");
    writeConfig();
    boot();
  }

  static JSONValue args(std::initializer_list<std::pair<const std::string, JSONValue>> entries) {
    return JSONValue::object(entries);
  }
};

TEST_F(DeployToolsTest, RefusalsNameTheArgumentOrTheReason) {
  struct Case {
    const char* name;
    const char* tool;
    JSONValue arguments;
    AgentError::Code code;
    std::string fieldOrReason;
    std::string message;
  };
  const Case cases[] = {
      {"unknown lane", "deploy_plan", args({{"appId", "tide"}, {"platform", "android"}, {"lane", "Production"}}),
       AgentError::Code::preconditionFailed, "unknown_lane",
       "unknown lane Production; known: beta, internal, ios_app_store, ios_metadata_only, ios_promote_to_production, "
       "ios_testflight, metadata_only, production"},
      {"lane of the other platform", "deploy_plan", args({{"appId", "tide"}, {"platform", "ios"}, {"lane", "production"}}),
       AgentError::Code::badInput, "lane", "production is a android lane"},
      {"both selection forms", "deploy_plan",
       args({{"appId", "tide"}, {"platform", "android"}, {"lane", "internal"}, {"selection", "x"},
             {"uploadCategories", JSONValue::array()}}),
       AgentError::Code::badInput, "selection", "use selection or uploadCategories, not both"},
      {"selection unknown key", "deploy_plan",
       args({{"appId", "tide"}, {"platform", "android"}, {"lane", "internal"},
             {"selection", JSONValue::object({{"text", JSONValue::object({{"en-US", JSONValue::object({{"subtitle", true}})}})}})}}),
       AgentError::Code::badInput, "selection.text.en-US.subtitle", "unknown selection field"},
      {"wait out of range", "deploy_plan",
       args({{"appId", "tide"}, {"platform", "android"}, {"lane", "internal"}, {"waitForProcessingSeconds", 3601}}),
       AgentError::Code::badInput, "waitForProcessingSeconds", "0 through 3600"},
      {"iOS contract", "deploy_plan", args({{"appId", "reef"}, {"platform", "ios"}, {"lane", "ios_app_store"}}),
       AgentError::Code::preconditionFailed, "contract_too_old", "iOS Fastfile v4 or later is required to honor upload categories"},
      {"no confirm", "deploy_start", args({{"appId", "tide"}, {"platform", "android"}, {"lane", "internal"}}),
       AgentError::Code::confirmRequired, "", "deploy_start needs confirm: true"},
      {"no fresh preflight", "deploy_start",
       args({{"appId", "tide"}, {"platform", "android"}, {"lane", "internal"}, {"confirm", true}}),
       AgentError::Code::preconditionFailed, "preflight_required",
       "a fresh passing preflight is required; run deploy_preflight or pass skipPreflight"},
      {"no store key", "deploy_start",
       args({{"appId", "tide"}, {"platform", "android"}, {"lane", "internal"}, {"confirm", true}, {"skipPreflight", true}}),
       AgentError::Code::notConfigured, "", ""},
      {"dsyms on android only", "deploy_upload_dsyms", args({{"appId", "tide"}}), AgentError::Code::preconditionFailed,
       "no_ios", "tide has no ios/ platform"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AgentError error = callError(c.tool, c.arguments);
    EXPECT_EQ(error.code, c.code) << error.message;
    if (!c.message.empty()) EXPECT_EQ(error.message, c.message);
    if (!c.fieldOrReason.empty()) {
      const auto field = error.detail.find("field");
      const auto reason = error.detail.find("reason");
      const JSONValue* named = field != error.detail.end() ? &field->second : reason != error.detail.end() ? &reason->second : nullptr;
      EXPECT_EQ(text(named), c.fieldOrReason);
    }
  }
}

TEST_F(DeployToolsTest, PlanReportsAHeldLockAsAGateAndStartRefusesWithTheHolder) {
  services_->locks->acquire("tide", "android", "holder1", "internal", static_cast<std::int32_t>(::getpid()));
  const JSONValue plan = call("deploy_plan", args({{"appId", "tide"}, {"platform", "android"}, {"lane", "internal"},
                                                   {"skipPreflight", true}}));
  EXPECT_EQ(*plan["canStart"], JSONValue(false));
  EXPECT_EQ(*(*plan["request"])["lane"], JSONValue("internal"));
  const AgentError error = callError("deploy_start", args({{"appId", "tide"}, {"platform", "android"}, {"lane", "internal"},
                                                           {"skipPreflight", true}, {"confirm", true}}));
  EXPECT_EQ(error.code, AgentError::Code::conflict);
  EXPECT_EQ(error.detail.at("jobId"), JSONValue("holder1"));
}

TEST_F(DeployToolsTest, DeployGetAnswersTheAskedSectionsOfAnIosApp) {
  const JSONValue answer = call("deploy_get", args({{"appId", "reef"}, {"platform", "ios"},
                                                    {"include", JSONValue::array({"ios_readiness", "dsym_prereqs", 7})}}));
  EXPECT_EQ(answer.objectValue()->size(), 4u);
  EXPECT_EQ(*(*answer["iosReadiness"])["pbxprojBundle"], JSONValue("ok"));
  EXPECT_EQ(*(*answer["iosReadiness"])["appfile"], JSONValue("missing"));
  EXPECT_EQ((*answer["dsymPrereqs"])["missing"]->arrayValue()->size(), 3u);
  EXPECT_EQ(callError("deploy_get", args({{"appId", "reef"}})).message, "platform is required");

  writeFile(portfolio_ / "tide/android/fastlane/metadata/android/en-US/title.txt", "Tide");
  writeFile(portfolio_ / "tide/android/fastlane/metadata/android/en-US/images/phoneScreenshots/1.png", "png");
  const JSONValue inventory = *call("deploy_get", args({{"appId", "tide"}, {"platform", "android"},
                                                        {"include", JSONValue::array({"inventory"})}}))["inventory"];
  const JSONValue& locale = inventory["locales"]->arrayValue()->front();
  EXPECT_EQ(*(*locale["text"])["title"], JSONValue(true));
  EXPECT_EQ(*(*(*locale["images"])["phoneScreenshots"]->arrayValue()->front()["filename"]).stringPointer(), "1.png");
}

TEST_F(DeployToolsTest, ReleaseSubmitAsksFirstAndAnswersAndroidWithoutAJob) {
  const AgentError unconfirmed =
      callError("release_submit", args({{"appId", "reef"}, {"platform", "ios"}, {"uploadIfMissing", true}}));
  EXPECT_EQ(unconfirmed.code, AgentError::Code::confirmRequired);
  const JSONValue& preview = unconfirmed.detail.at("preview");
  EXPECT_EQ(*(*preview["uploadPlan"])["screenshots"], JSONValue(true));
  EXPECT_EQ(*preview["uploadIfMissing"], JSONValue(true));

  EXPECT_EQ(callError("release_submit", args({{"appId", "reef"}, {"platform", "ios"}, {"confirm", true},
                                              {"waitForProcessingSeconds", 3601}}))
                .detail.at("field"),
            JSONValue("waitForProcessingSeconds"));
  const JSONValue android = call("release_submit", args({{"appId", "tide"}, {"platform", "android"}, {"confirm", true}}));
  EXPECT_EQ(*android["submitted"], JSONValue(false));
  EXPECT_TRUE(services_->jobs->summaries().empty());
}

TEST(DeployStartAgentErrors, EachRefusalMapsToItsCode) {
  EXPECT_EQ(AgentBindings::deployStartAgentError(DeployStartError::storeKeyMissing("ios")).detail.at("integration"),
            JSONValue("asc_api_key"));
  EXPECT_EQ(AgentBindings::deployStartAgentError(DeployStartError(DeployStartError::Kind::rolloutRequired)).code,
            AgentError::Code::validationFailed);
  EXPECT_EQ(AgentBindings::deployStartAgentError(DeployStartError::projectBusy("tree", std::nullopt)).detail.at("reason"),
            JSONValue("project_busy"));
}

}  // namespace
}  // namespace tw::testing
