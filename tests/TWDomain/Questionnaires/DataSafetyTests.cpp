// The Play data safety CSVs: the saved section's strict preview and its hash, the semantic diff
// against a detected profile, the suggestion CSV, and the service's preview-then-submit.
#include <gtest/gtest.h>

#include "../DomainTestSupport.hpp"
#include "TWDomain/Questionnaires/PlayDataSafety.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"
#include "TWDomain/Questionnaires/SavedDataSafety.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

const std::string emailSection = R"({"data_safety": {"collects_data": true, "encrypted_in_transit": true,
  "deletion_mechanism": {"enabled": false}, "data_types": [{"type": "email_address", "collected": true,
  "shared": false, "ephemeral": false, "optional": false, "purposes": ["app_functionality", "account_management"]}]}})";

// The field of the one finding a preview fails with.
std::string failingField(const std::string& answers) {
  try {
    SavedDataSafety::preview(OrderedJSON::parse(answers));
  } catch (const AgentError& error) {
    EXPECT_EQ(error.code, AgentError::Code::validationFailed);
    return error.message;
  }
  return "<passed>";
}

TEST(SavedDataSafetyTest, PreviewWritesThePlayConsoleCsvExactly) {
  const SavedDataSafety::Preview preview = SavedDataSafety::preview(OrderedJSON::parse(emailSection));
  EXPECT_EQ(preview.csv,
            "Question ID (machine readable),Response ID (machine readable),Response value,Answer requirement,"
            "Human-friendly question label\n"
            "PSL_DATA_COLLECTION_COLLECTS_PERSONAL_DATA,,TRUE,REQUIRED,\n"
            "PSL_DATA_COLLECTION_ENCRYPTED_IN_TRANSIT,,TRUE,MAYBE_REQUIRED,\n"
            "PSL_DATA_COLLECTION_USER_REQUEST_DELETE,,FALSE,MAYBE_REQUIRED,\n"
            "PSL_DATA_TYPES_PERSONAL,PSL_EMAIL,TRUE,MULTIPLE_CHOICE,\n"
            "PSL_DATA_USAGE_RESPONSES:PSL_EMAIL:PSL_DATA_USAGE_COLLECTION_AND_SHARING,PSL_DATA_USAGE_ONLY_COLLECTED,TRUE,"
            "MULTIPLE_CHOICE,\n"
            "PSL_DATA_USAGE_RESPONSES:PSL_EMAIL:PSL_DATA_USAGE_COLLECTION_AND_SHARING,PSL_DATA_USAGE_ONLY_SHARED,FALSE,"
            "MULTIPLE_CHOICE,\n"
            "PSL_DATA_USAGE_RESPONSES:PSL_EMAIL:PSL_DATA_USAGE_EPHEMERAL,,FALSE,MAYBE_REQUIRED,\n"
            "PSL_DATA_USAGE_RESPONSES:PSL_EMAIL:DATA_USAGE_USER_CONTROL,PSL_DATA_USAGE_USER_CONTROL_REQUIRED,TRUE,"
            "SINGLE_CHOICE,\n"
            "PSL_DATA_USAGE_RESPONSES:PSL_EMAIL:DATA_USAGE_COLLECTION_PURPOSE,PSL_ACCOUNT_MANAGEMENT,TRUE,"
            "MULTIPLE_CHOICE,\n"
            "PSL_DATA_USAGE_RESPONSES:PSL_EMAIL:DATA_USAGE_COLLECTION_PURPOSE,PSL_APP_FUNCTIONALITY,TRUE,"
            "MULTIPLE_CHOICE,\n");
  EXPECT_EQ(preview.manualFields, (std::vector<std::string>{"account_creation", "external_account_login"}));
  EXPECT_EQ(preview.answersHash.size(), 64u);

  const std::string reordered = R"({"data_safety": {"data_types": [{"purposes": ["app_functionality",
    "account_management"], "optional": false, "ephemeral": false, "shared": false, "collected": true,
    "type": "email_address"}], "deletion_mechanism": {"enabled": false}, "encrypted_in_transit": true,
    "collects_data": true}})";
  EXPECT_EQ(SavedDataSafety::preview(OrderedJSON::parse(reordered)).answersHash, preview.answersHash);
  std::string changed = emailSection;
  changed.replace(changed.find("\"encrypted_in_transit\": true"), 28, "\"encrypted_in_transit\": false");
  EXPECT_NE(SavedDataSafety::preview(OrderedJSON::parse(changed)).answersHash, preview.answersHash);
}

TEST(SavedDataSafetyTest, TheFirstProblemFailsWithItsField) {
  const std::string base = R"("encrypted_in_transit": true, "deletion_mechanism": {"enabled": true})";
  struct Case {
    std::string answers;
    std::string message;
  };
  const Case cases[] = {
      {R"({})", "data_safety: Save the Data Safety questionnaire first; SDK detection is advisory only."},
      {R"({"data_safety": {"collects_data": "__REVIEW__ decide"}})",
       "data_safety.: Resolve review markers before submitting."},
      {R"({"data_safety": {"collects_data": "true"}})", "data_safety.collects_data: Expected an explicit boolean."},
      {R"({"data_safety": {"collects_data": false, "encrypted_in_transit": true, "data_types": []}})",
       "data_safety.deletion_mechanism.enabled: Expected an explicit boolean."},
      {R"({"data_safety": {"collects_data": true, )" + base + R"(, "data_types": []}})",
       "data_safety.collects_data: Must agree with the collected/shared data types."},
      {R"({"data_safety": {"collects_data": false, )" + base +
           R"(, "data_types": [{"type": "email", "collected": true, "shared": false, "ephemeral": false,
           "optional": false, "purposes": ["app_functionality"]}, {"type": "email_address", "collected": false,
           "shared": false, "ephemeral": false, "optional": false, "purposes": []}]}})",
       "data_safety.data_types[1].type: Duplicate data type (including aliases)."},
      {R"({"data_safety": {"collects_data": false, )" + base +
           R"(, "data_types": [{"type": "photos", "collected": false, "shared": false, "ephemeral": false,
           "optional": false, "purposes": ["selling"]}]}})",
       "data_safety.data_types[0].purposes: Unknown purpose; nothing will be silently dropped."},
      {R"({"data_safety": {"collects_data": true, )" + base +
           R"(, "data_types": [{"type": "photos", "collected": true, "shared": false, "ephemeral": false,
           "optional": false, "purposes": []}]}})",
       "data_safety.data_types[0].purposes: A collected/shared type needs at least one purpose."},
  };
  for (const Case& c : cases) EXPECT_EQ(failingField(c.answers), c.message) << c.answers;
  EXPECT_EQ(failingField(R"({"data_safety": {"collects_data": false, )" + base +
                         R"(, "data_types": [{"type": "dna"}]}})")
                .rfind("data_safety.data_types[0].type: Unknown data type \"dna\"", 0),
            0u);
}

TEST(SavedDataSafetyTest, SharedOnlyRowsManualFieldsAndQuoting) {
  const SavedDataSafety::Preview preview = SavedDataSafety::preview(OrderedJSON::parse(
      R"({"data_safety": {"note": "x", "collects_data": true, "encrypted_in_transit": true,
      "deletion_mechanism": {"enabled": true, "url": "https://x"}, "data_types": [{"type": "device_id",
      "collected": false, "shared": true, "ephemeral": false, "optional": false,
      "purposes": ["fraud_prevention_security_compliance", "fraud_prevention_security_and_compliance"]}]}})"));
  EXPECT_EQ(preview.manualFields, (std::vector<std::string>{"account_creation", "external_account_login",
                                                            "deletion_mechanism.url", "note"}));
  EXPECT_EQ(preview.csv.find("EPHEMERAL"), std::string::npos);
  EXPECT_EQ(preview.csv.find("COLLECTION_PURPOSE"), std::string::npos);
  const std::string sharing = "DATA_USAGE_SHARING_PURPOSE,PSL_FRAUD_PREVENTION_SECURITY";
  EXPECT_EQ(preview.csv.find(sharing), preview.csv.rfind(sharing)) << "one row per purpose id";

  EXPECT_EQ(PlayDataSafety::csvText({{"a,b", "say \"hi\"", "plain"}}), "\"a,b\",\"say \"\"hi\"\"\",plain\n");
}

TEST(DataSafetyDiffTest, FoldsAliasesAndListsDisagreements) {
  DetectedDataProfile profile;
  profile.categories = {
      {"advertising_id", true, true, false, false, {"advertising_or_marketing"}, {}},
      {"auth_info", true, false, false, false, {"account_management"}, {}},
      {"device_id", true, false, false, false, {"analytics"}, {}},
      {"photos", true, false, false, false, {"app_functionality"}, {}},
  };
  const JSONValue declaration = JSONValue::parse(
      R"({"data_types": [{"type": "advertising_id", "collected": true, "shared": true, "optional": false,
      "ephemeral": false, "purposes": ["advertising_or_marketing", "analytics"]}, {"type": "photos",
      "collected": true, "shared": 1, "optional": false, "ephemeral": false, "purposes": ["app_functionality"]}]})");

  const JSONValue diff = SavedDataSafety::semanticDiff(declaration, profile);
  ASSERT_EQ(diff.arrayValue()->size(), 1u) << diff.encoded();
  const JSONValue& photos = diff.arrayValue()->at(0);
  EXPECT_EQ(*photos["type"], JSONValue("photos"));
  EXPECT_EQ(*photos["fields"], JSONValue::array({"shared"}));

  const JSONValue unsaved = SavedDataSafety::semanticDiff(JSONValue::object(), profile);
  ASSERT_EQ(unsaved.arrayValue()->size(), 2u);
  EXPECT_EQ(*unsaved.arrayValue()->at(0)["type"], JSONValue("device_or_other_ids"));
  EXPECT_TRUE(unsaved.arrayValue()->at(0)["saved"]->isNull());
  EXPECT_EQ(*(*unsaved.arrayValue()->at(0)["detected"])["purposes"],
            JSONValue::array({"advertising_or_marketing", "analytics"}));
}

TEST(PlayDataSafetyTest, SuggestionRowsFollowTheFlagsAndKnownPurposes) {
  DetectedDataProfile profile;
  EXPECT_EQ(PlayDataSafety::csv(profile), "Question ID,Response,Response value,Answer requirement\n");
  profile.categories = {{"photos", true, true, true, true, {"app_functionality", "analytics", "selling"}, {}},
                        {"unknown_kind", true, false, false, false, {"analytics"}, {}},
                        {"profile_pic", false, false, false, false, {}, {}}};
  EXPECT_EQ(PlayDataSafety::csv(profile),
            "Question ID,Response,Response value,Answer requirement\n"
            "DATA_TYPE_PHOTOS,RESPONSE_COLLECTED,TRUE,REQUIRED\n"
            "DATA_TYPE_PHOTOS,RESPONSE_SHARED,TRUE,REQUIRED\n"
            "DATA_TYPE_PHOTOS,RESPONSE_PROCESSED_EPHEMERALLY,TRUE,OPTIONAL\n"
            "DATA_TYPE_PHOTOS,RESPONSE_USER_OPTIONAL,TRUE,OPTIONAL\n"
            "DATA_TYPE_PHOTOS,RESPONSE_PURPOSE_ANALYTICS,TRUE,MULTIPLE_CHOICE\n"
            "DATA_TYPE_PHOTOS,RESPONSE_PURPOSE_APP_FUNCTIONALITY,TRUE,MULTIPLE_CHOICE\n");
}

class DataSafetySubmitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeFile(project() / "android/app/build.gradle", "android {\n  applicationId 'com.example.tides'\n}\n");
    test::writeFile(project() / "pubspec.yaml", "name: tides\ndependencies:\n  firebase_analytics: any\n");
    service_.stores.playConfigured = [] { return true; };
    service_.stores.submitDataSafety = [this](const std::string& pkg, const std::string& csv) {
      sent_.emplace_back(pkg, csv);
    };
  }
  fs::path project() const { return dir_.path(); }
  DataSafetySubmitResult submit(bool dryRun, std::optional<std::string> hash = std::nullopt) {
    return service_.submitDataSafety(project(), "tides", dryRun, *ISODate::parse("2025-05-01T10:00:00Z"), hash);
  }
  static std::string failureOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "<passed>";
  }

  test::TempDir dir_;
  QuestionnairesService service_;
  std::vector<std::pair<std::string, std::string>> sent_;
};

TEST_F(DataSafetySubmitTest, WithoutSavedAnswersOnlyASuggestionIsPreviewed) {
  const DataSafetySubmitResult suggestion = submit(true);
  EXPECT_EQ(suggestion.source, "sdk_suggestion");
  EXPECT_EQ(suggestion.manualFields, (std::vector<std::string>{"data_safety"}));
  EXPECT_NE(suggestion.csv.find("DATA_TYPE_DEVICE_OR_OTHER_IDS"), std::string::npos);
  EXPECT_EQ(failureOf([&] { submit(false); }),
            "Save and review answers.json before submitting Data Safety; SDK detection is advisory only.");
  EXPECT_TRUE(sent_.empty());

  test::writeFile(project() / "pubspec.yaml", "name: tides\ndependencies:\n");
  EXPECT_NE(failureOf([&] { submit(true); }).find("pubspec.yaml"), std::string::npos);
}

TEST_F(DataSafetySubmitTest, OnlyThePreviewedAnswersAreSent) {
  test::writeFile(project() / "answers.json", emailSection);
  const DataSafetySubmitResult preview = submit(true);
  ASSERT_TRUE(preview.answersHash);
  EXPECT_EQ(preview.source, "saved_answers");
  EXPECT_TRUE(preview.semanticDiff.arrayValue() && !preview.semanticDiff.arrayValue()->empty());

  std::string edited = emailSection;
  edited.replace(edited.find("\"encrypted_in_transit\": true"), 28, "\"encrypted_in_transit\": false");
  test::writeFile(project() / "answers.json", edited);
  EXPECT_EQ(failureOf([&] { submit(false, preview.answersHash); }),
            "Data Safety answers changed after the preview. Preview the saved answers again.");
  EXPECT_TRUE(sent_.empty());

  test::writeFile(project() / "answers.json", emailSection);
  const DataSafetySubmitResult sent = submit(false, preview.answersHash);
  EXPECT_TRUE(sent.submitted);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], (std::pair<std::string, std::string>{"com.example.tides", preview.csv}));

  service_.stores.submitDataSafety = [](const std::string&, const std::string&) {
    throw std::runtime_error("HTTP 403");
  };
  try {
    submit(false, preview.answersHash);
    ADD_FAILURE();
  } catch (const QuestionnairesError& error) {
    EXPECT_EQ(error.kind, QuestionnairesError::Kind::dataSafetySubmitFailed);
    EXPECT_EQ(error.csv, preview.csv);
  }
}

}  // namespace
}  // namespace tw
