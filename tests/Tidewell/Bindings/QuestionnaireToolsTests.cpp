// The questionnaire tools through the registry the container fills, over a Flutter project in a
// fresh portfolio, and one of them through the real socket with the `tw` helper.
#include <gtest/gtest.h>

#include "BindingsFixture.hpp"
#include "TWExecution/BoundedProcess.hpp"

namespace tw::testing {
namespace {

class QuestionnaireToolsTest : public BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    addApp({"tides", "com.example.tides", "com.example.tides.ios", std::nullopt});
    writeConfig();
  }
  fs::path project() const { return portfolio_ / "tides"; }
  static JSONValue args(std::initializer_list<std::pair<const std::string, JSONValue>> entries) {
    return JSONValue::object(entries);
  }
};

TEST_F(QuestionnaireToolsTest, SetKeepsObjectOrderAndReadsBackTheStoredValue) {
  boot();
  const JSONValue answer = call("questionnaires_set", args({{"appId", "tides"},
                                                            {"platform", "android"},
                                                            {"dottedKey", "data_safety"},
                                                            {"valueJson", " \n{\"z\": 1, \"a\": [true]}\n "}}));
  EXPECT_EQ(*answer["value"], JSONValue::parse(R"({"z":1,"a":[true]})"));
  EXPECT_EQ(readFile(project() / "answers.json"),
            "{\n  \"data_safety\": {\n    \"z\": 1,\n    \"a\": [\n      true\n    ]\n  }\n}\n");

  const JSONValue merged = call("questionnaires_set", args({{"appId", "tides"},
                                                            {"platform", "android"},
                                                            {"dottedKey", "data_safety"},
                                                            {"valueJson", "{\"a\": 2, \"b\": 3}"},
                                                            {"merge", true}}));
  EXPECT_EQ(*merged["value"], JSONValue::parse(R"({"z":1,"a":2,"b":3})"));

  const JSONValue spaced = call("questionnaires_set", args({{"appId", "tides"},
                                                            {"platform", "ios"},
                                                            {"dottedKey", "content_rights.note"},
                                                            {"value", "  x "},
                                                            {"valueJson", JSONValue::object()}}));
  EXPECT_EQ(*spaced["value"], JSONValue("  x "));
}

TEST_F(QuestionnaireToolsTest, SetRefusesBadValuesBeforeWriting) {
  boot();
  const auto refusal = [&](JSONValue arguments) { return callError("questionnaires_set", std::move(arguments)); };
  EXPECT_EQ(refusal(args({{"appId", "tides"}, {"platform", "ios"}, {"dottedKey", "a"}, {"value", 5}})).message,
            "value or valueJson is required");
  EXPECT_EQ(refusal(args({{"appId", "tides"}, {"platform", "ios"}, {"dottedKey", "a"}, {"valueJson", "{"}})).message,
            "not valid JSON: unexpected end of input");
  EXPECT_EQ(refusal(args({{"appId", "tides"}, {"platform", "ios"}, {"dottedKey", "a"}, {"value", "s"}, {"merge", true}}))
                .message,
            "merge needs an object value");
  EXPECT_EQ(refusal(args({{"appId", "nope"}, {"platform", "ios"}, {"dottedKey", "a"}})).code, AgentError::Code::notFound);
  EXPECT_EQ(refusal(args({{"appId", "tides"}, {"platform", "web"}, {"dottedKey", "a"}, {"value", "s"}})).message,
            "android | ios");
  EXPECT_FALSE(fs::exists(project() / "ios-answers.json"));
}

TEST_F(QuestionnaireToolsTest, InitNeedsConfirmToOverwriteAndMarksAreKept) {
  boot();
  const JSONValue created = call("questionnaires_init", args({{"appId", "tides"}, {"platform", "ios"}}));
  EXPECT_EQ(*created["archetype"], JSONValue("utility_app"));
  EXPECT_TRUE(created["reviewMarkers"]->arrayValue()->empty());

  const AgentError exists = callError("questionnaires_init", args({{"appId", "tides"}, {"platform", "ios"}}));
  EXPECT_EQ(exists.code, AgentError::Code::conflict);
  EXPECT_EQ(exists.message, "ios-answers.json already exists — pass force=true to overwrite");
  const AgentError confirm =
      callError("questionnaires_init", args({{"appId", "tides"}, {"platform", "ios"}, {"force", true}}));
  EXPECT_EQ(confirm.code, AgentError::Code::confirmRequired);

  const AgentError status = callError("questionnaires_mark_submission", args({{"appId", "tides"},
                                                                              {"platform", "ios"},
                                                                              {"section", "age_rating"},
                                                                              {"status", "Submitted"}}));
  EXPECT_EQ(status.message, "submitted or drafting");
  const JSONValue marked = call("questionnaires_mark_submission", args({{"appId", "tides"},
                                                                        {"platform", "ios"},
                                                                        {"section", "age_rating"},
                                                                        {"status", "submitted"}}));
  EXPECT_EQ(*marked["submissions"], JSONValue::object({{"age_rating", "submitted"}}));

  const JSONValue read = call("questionnaires_get", args({{"appId", "tides"},
                                                          {"platform", "ios"},
                                                          {"section", "age_rating"},
                                                          {"include", JSONValue::array({"answers", "submissions",
                                                                                        "guides", "asc_key_present"})}}));
  EXPECT_EQ(*read["status"], JSONValue("submitted"));
  EXPECT_EQ(read["sections"]->arrayValue()->size(), 4u);
  EXPECT_NE((*read["answers"])["asc"], nullptr);
  EXPECT_EQ(read["cards"]->objectValue()->size(), 1u);
  EXPECT_EQ(*(*(*read["cards"])["age_rating"])["label"], JSONValue("submitted"));
  EXPECT_EQ(read["guides"]->objectValue()->size(), 1u);
  EXPECT_EQ((*(*read["guides"])["age_rating"])["steps"]->arrayValue()->size(), 22u);
  EXPECT_EQ(*read["ascKeyPresent"], JSONValue(false));
  EXPECT_EQ(read["validation"], nullptr);
}

TEST_F(QuestionnaireToolsTest, GetReportsAValidatorThatCannotRunInsideTheResult) {
  writeConfig(R"(, "skills": {"validate_answers": "/nonexistent/validate_answers.py"})");
  boot();
  writeFile(project() / "answers.json", "{}");
  const JSONValue read = call("questionnaires_get", args({{"appId", "tides"}, {"platform", "android"}}));
  EXPECT_EQ(*read["exists"], JSONValue(true));
  EXPECT_NE((*read["strictValidation"])["error"], nullptr);
  EXPECT_EQ(read["strictVerdict"], nullptr);
  EXPECT_EQ(read["guides"]->objectValue()->size(), 9u);
}

TEST_F(QuestionnaireToolsTest, AgeRatingSubmitPreviewsTheStoredDeclaration) {
  boot();
  const AgentError empty = callError("questionnaires_age_rating_submit", args({{"appId", "tides"}}));
  EXPECT_EQ(*empty.detail.at("reason").stringValue(), "no_declaration");
  call("questionnaires_init", args({{"appId", "tides"}, {"platform", "ios"}}));
  const AgentError preview = callError("questionnaires_age_rating_submit", args({{"appId", "tides"}}));
  EXPECT_EQ(preview.code, AgentError::Code::confirmRequired);
  const AgentError gate = callError("questionnaires_age_rating_submit", args({{"appId", "tides"}, {"confirm", true}}));
  EXPECT_EQ(gate.code, AgentError::Code::preconditionFailed);
  EXPECT_EQ(gate.message, "No App Store Connect API key is set up — add one in Settings → Keys & credentials");
}

TEST_F(QuestionnaireToolsTest, ExportComplianceApplyPreviewsRefusesUnderADeployAndRechecksCrypto) {
  boot();
  const fs::path plist = project() / "ios/Runner/Info.plist";
  writeFile(plist, "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleName</key>\n"
                   "\t<string>tides</string>\n</dict>\n</plist>\n");

  const AgentError preview = callError("questionnaires_export_compliance_apply", args({{"appId", "tides"}}));
  EXPECT_EQ(preview.code, AgentError::Code::confirmRequired);
  EXPECT_EQ(*preview.detail.at("preview")["canAutoApply"], JSONValue(true));

  services_->locks->acquire("tides", "ios", "job42", "ios_testflight", ::getpid());
  const AgentError held =
      callError("questionnaires_export_compliance_apply", args({{"appId", "tides"}, {"confirm", true}}));
  EXPECT_EQ(held.code, AgentError::Code::conflict);
  EXPECT_EQ(held.detail.at("jobId"), JSONValue("job42"));
  services_->locks->release("tides", "ios", "job42");

  const JSONValue applied =
      call("questionnaires_export_compliance_apply", args({{"appId", "tides"}, {"confirm", true}}));
  EXPECT_EQ(*applied["appliedValue"], JSONValue(false));
  EXPECT_NE(readFile(plist).find("ITSAppUsesNonExemptEncryption"), std::string::npos);
  EXPECT_EQ(*(*applied["audit"])["currentPlistValue"], JSONValue(false));

  writeFile(project() / "pubspec.yaml", "name: tides\ndependencies:\n  cryptography: ^2.0.0\n");
  const AgentError crypto =
      callError("questionnaires_export_compliance_apply", args({{"appId", "tides"}, {"confirm", true}}));
  EXPECT_EQ(crypto.code, AgentError::Code::conflict);
  EXPECT_EQ(crypto.detail.at("reason"), JSONValue("crypto_signal"));
}

TEST_F(QuestionnaireToolsTest, DataSafetyUploadNeedsConfirmAndThePreviewedHash) {
  boot();
  writeFile(project() / "pubspec.yaml", "name: tides\ndependencies:\n  shared_preferences: any\n");
  writeFile(project() / "answers.json",
            R"({"data_safety": {"collects_data": false, "encrypted_in_transit": true,
            "deletion_mechanism": {"enabled": false}, "data_types": []}})");

  const JSONValue preview = call("questionnaires_data_safety_submit", args({{"appId", "tides"}}));
  EXPECT_EQ(*preview["source"], JSONValue("saved_answers"));
  EXPECT_EQ(*preview["submitted"], JSONValue(false));
  EXPECT_EQ(*preview["formCompletionVerified"], JSONValue(false));
  ASSERT_TRUE(preview["answersHash"]->stringValue());

  const AgentError unconfirmed =
      callError("questionnaires_data_safety_submit", args({{"appId", "tides"}, {"dryRun", false}}));
  EXPECT_EQ(unconfirmed.code, AgentError::Code::confirmRequired);
  EXPECT_EQ(*unconfirmed.detail.at("preview")["answersHash"], *preview["answersHash"]);

  const AgentError unhashed = callError("questionnaires_data_safety_submit",
                                        args({{"appId", "tides"}, {"dryRun", false}, {"confirm", true}}));
  EXPECT_EQ(unhashed.code, AgentError::Code::badInput);

  const AgentError stale = callError(
      "questionnaires_data_safety_submit",
      args({{"appId", "tides"}, {"dryRun", false}, {"confirm", true}, {"expectedAnswersHash", "0123"}}));
  EXPECT_EQ(stale.code, AgentError::Code::conflict);
  EXPECT_EQ(stale.detail.at("reason"), JSONValue("stale_hash"));

  // No Play service account is configured: the upload stops at the gate, before Play.
  const AgentError gated = callError("questionnaires_data_safety_submit",
                                     args({{"appId", "tides"}, {"dryRun", false}, {"confirm", true},
                                           {"expectedAnswersHash", *preview["answersHash"]}}));
  EXPECT_EQ(gated.code, AgentError::Code::preconditionFailed);
}

class QuestionnaireSocketTest : public QuestionnaireToolsTest {};

TEST_F(QuestionnaireSocketTest, TheHelperWritesAndReadsAnswersThroughTheSocket) {
  bootWithSurface();
  ASSERT_TRUE(services_->agentGateway()) << services_->agentGatewayError().value_or("");

  const BoundedProcess::Result set = tw({"questionnaires", "set", "tides", "publishing.privacy_policy_url", "--platform",
                                         "android", "--value", "https://tides.example/privacy"});
  ASSERT_EQ(set.exitCode, 0) << set.stdoutData << set.stderrData;
  EXPECT_EQ(*JSONValue::parse(set.stdoutData)["value"], JSONValue("https://tides.example/privacy"));

  const BoundedProcess::Result get =
      tw({"questionnaires", "get", "tides", "--platform", "android", "--include", "answers"});
  ASSERT_EQ(get.exitCode, 0) << get.stdoutData << get.stderrData;
  const JSONValue read = JSONValue::parse(get.stdoutData);
  EXPECT_EQ(*(*(*read["answers"])["publishing"])["privacy_policy_url"], JSONValue("https://tides.example/privacy"));

  // The App Store Connect import answers through the socket too: overwriting needs confirm, and
  // without a key it stops at the gate before any request.
  const BoundedProcess::Result overwrite = tw({"questionnaires", "import-asc", "tides", "--overwrite"});
  EXPECT_NE(overwrite.exitCode, 0);
  EXPECT_NE((overwrite.stdoutData + overwrite.stderrData).find("confirm"), std::string::npos)
      << overwrite.stdoutData << overwrite.stderrData;
  const BoundedProcess::Result gated = tw({"questionnaires", "import-asc", "tides"});
  EXPECT_NE(gated.exitCode, 0);
  EXPECT_NE((gated.stdoutData + gated.stderrData).find("No App Store Connect API key is set up"), std::string::npos)
      << gated.stdoutData << gated.stderrData;
  EXPECT_FALSE(fs::exists(project() / "ios-answers.json"));
}

}  // namespace
}  // namespace tw::testing

namespace tw::testing {
namespace {

TEST_F(QuestionnaireToolsTest, CompetitorsSetChecksTheListAndKeepsOmittedSettings) {
  boot();
  const auto set = [&](JSONValue::Object more) {
    more.emplace("appId", "tides");
    return call("competitors_set", JSONValue(std::move(more)));
  };
  const JSONValue apple = JSONValue::object({{"store", "apple"}, {"id", "284882215"}, {"name", "Tide Pro"}});
  JSONValue saved = set({{"competitors", JSONValue::array({apple})}, {"country", "gb"}});
  EXPECT_EQ(*saved["country"], JSONValue("gb"));
  EXPECT_EQ(*(*saved["competitors"]->arrayValue())[0]["addedBy"], JSONValue("user"));
  saved = set({{"competitors", JSONValue::array()}});
  EXPECT_EQ(*saved["country"], JSONValue("gb"));
  saved = set({{"competitors", JSONValue::array()}, {"country", JSONValue()}});
  EXPECT_EQ(*saved["country"], JSONValue("us"));

  const AgentError store = callError("competitors_set", JSONValue::object({{"appId", "tides"},
      {"competitors", JSONValue::array({JSONValue::object({{"store", "web"}, {"id", "1"}, {"name", "x"}})})}}));
  EXPECT_EQ(store.message.rfind("expected the objects competitors_get/suggest return: ", 0), 0u);
  EXPECT_NE(store.message.find("web"), std::string::npos);
  const AgentError id = callError("competitors_set", JSONValue::object({{"appId", "tides"},
      {"competitors", JSONValue::array({JSONValue::object({{"store", "apple"}, {"id", "../x"}, {"name", "x"}})})}}));
  EXPECT_EQ(id.code, AgentError::Code::validationFailed);
}

TEST_F(QuestionnaireToolsTest, CompetitorsGetAndAppGetReportTheTrackedList) {
  boot();
  // A Google Play competitor only: nothing is fetched (Play scraping is off), so the monitor is
  // degraded and no store is contacted.
  call("competitors_set",
       args({{"appId", "tides"},
             {"competitors", JSONValue::array({JSONValue::object(
                                 {{"store", "play"}, {"id", "com.rival.tides"}, {"name", "Rival"}})})}}));
  const JSONValue got = call("competitors_get", args({{"appId", "tides"}, {"days", 1000}, {"refresh", "true"}}));
  EXPECT_EQ(*(*got["config"])["country"], JSONValue("us"));
  const JSONValue& monitor = *got["monitor"];
  EXPECT_EQ(*monitor["status"], JSONValue("degraded"));
  EXPECT_TRUE(monitor["asOf"]->stringValue());
  EXPECT_EQ(monitor["competitors"]->arrayValue()->size(), 0u);

  const JSONValue app = call("app_get", args({{"appId", "tides"}, {"include", JSONValue::array({"competitors"})}}));
  const JSONValue& listed = *(*app["competitors"])["competitors"];
  EXPECT_EQ(*listed.arrayValue()->at(0)["added_by"], JSONValue("user"));
  EXPECT_TRUE((*app["competitors"])["category"]->isNull());
}

TEST_F(QuestionnaireToolsTest, AnOversizedCompetitorListIsReportedByEveryToolAndKept) {
  boot();
  const fs::path list = project() / ".tovrik/competitors.json";
  writeFile(list, "{");
  fs::resize_file(list, 300u * 1024 * 1024);  // sparse
  const JSONValue noCompetitors = JSONValue::array();
  const std::vector<std::pair<std::string, JSONValue>> calls = {
      {"competitors_get", args({{"appId", "tides"}})},
      {"competitors_set", args({{"appId", "tides"}, {"competitors", noCompetitors}})},
      {"app_get", args({{"appId", "tides"}, {"include", JSONValue::array({"competitors"})}})},
  };
  for (const auto& [tool, arguments] : calls) {
    const AgentError error = callError(tool, arguments);
    EXPECT_EQ(error.code, AgentError::Code::preconditionFailed) << tool;
    EXPECT_EQ(error.message.rfind("competitors.json could not be read: larger than 33554432 bytes", 0), 0u)
        << tool << ": " << error.message;
  }
  EXPECT_EQ(fs::file_size(list), 300u * 1024 * 1024);
}

}  // namespace
}  // namespace tw::testing
