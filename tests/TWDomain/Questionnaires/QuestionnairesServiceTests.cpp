#include "TWDomain/Questionnaires/QuestionnairesService.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "../DomainTestSupport.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

Instant at(std::string_view text) { return *ISODate::parse(text); }

class QuestionnairesServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.validateAnswersSkillPath = [] { return std::nullopt; };
    service_.androidValidator.validatorPath = [] { return std::nullopt; };
    service_.onAnswersChanged = [this](const std::string& platform, const fs::path& file) {
      announced_.emplace_back(platform, file);
    };
  }

  fs::path project() const { return dir_.path(); }
  void writeState(const std::string& json) { test::writeFile(project() / ".tovrik-state.json", json); }
  JSONValue state() const { return JSONValue::parse(test::readFile(project() / ".tovrik-state.json")); }

  test::TempDir dir_;
  QuestionnairesService service_;
  std::vector<std::pair<std::string, fs::path>> announced_;
};

TEST_F(QuestionnairesServiceTest, SnapshotWithoutAnswersStillShowsTheMarks) {
  writeState(R"({"android": {"notes": {"questionnaire_statuses": {"ads": "submitted", "health": "drafting"}}}})");
  const QuestionnaireStateSnapshot snapshot = service_.snapshot(project(), "android");
  EXPECT_FALSE(snapshot.exists);
  EXPECT_EQ(snapshot.status, "empty");
  EXPECT_EQ(snapshot.submissions, (std::map<std::string, std::string>{{"ads", "submitted"}}));

  test::writeFile(project() / "answers.json", "{}");
  const QuestionnaireStateSnapshot present = service_.snapshot(project(), "android");
  EXPECT_EQ(present.status, "submitted");
  // The validator is not configured: the snapshot reports it instead of failing.
  EXPECT_FALSE(present.validation.valid);
  EXPECT_EQ(present.validation.errors.at(0).message, "validate_answers skill path not configured");
}

TEST_F(QuestionnairesServiceTest, IosStatusFollowsTheMarkersInsideSections) {
  AnswersIO::initIosFromArchetype(project(), "utility_app", false);
  EXPECT_EQ(service_.snapshot(project(), "ios").status, "drafting");
  OrderedJSON document = AnswersIO::readIos(project());
  for (const char* section : {"privacy_labels", "content_rights"}) {
    OrderedJSON value = *document.value(section);
    value.setValue(std::nullopt, "__REVIEW__");
    document.setValue(value, section);
  }
  AnswersIO::writeIos(document, project());
  const QuestionnaireStateSnapshot ready = service_.snapshot(project(), "ios");
  EXPECT_EQ(ready.status, "ready");
  EXPECT_TRUE(ready.validation.valid);
  EXPECT_EQ(ready.archetype, std::optional<std::string>("utility_app"));

  test::writeFile(project() / "ios-answers.json", "{nope");
  EXPECT_THROW(service_.snapshot(project(), "ios"), AnswersError);
}

TEST_F(QuestionnairesServiceTest, SettingAnAnswerCreatesTheFileAndAnnouncesIt) {
  const QuestionnaireStateSnapshot snapshot =
      service_.setAnswer(project(), "android", "publishing.privacy_policy_url", OrderedJSON("https://x.example/p"));
  EXPECT_TRUE(snapshot.exists);
  EXPECT_EQ(test::readFile(project() / "answers.json"),
            "{\n  \"publishing\": {\n    \"privacy_policy_url\": \"https://x.example/p\"\n  }\n}\n");
  ASSERT_EQ(announced_.size(), 1u);
  EXPECT_EQ(announced_[0], std::make_pair(std::string("android"), project() / "answers.json"));

  EXPECT_THROW(service_.setAnswer(project(), "android", "a..b", OrderedJSON(1)), AnswersError);
  EXPECT_EQ(announced_.size(), 1u);
}

// Each writer reads and writes under the file's lock, so no update is lost.
TEST_F(QuestionnairesServiceTest, ConcurrentAnswerWritesKeepEveryValue) {
  std::vector<std::jthread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([this, i] {
      service_.updateAnswer(project(), "ios", "notes.k" + std::to_string(i),
                            [i](const OrderedJSON&) { return OrderedJSON(i); });
    });
  }
  writers.clear();
  const OrderedJSON notes = *AnswersIO::readIos(project()).value("notes");
  EXPECT_EQ(notes.objectPairs()->size(), 8u);
}

TEST_F(QuestionnairesServiceTest, StrictValidationAndArchetypes) {
  try {
    service_.validate(project(), "ios");
    ADD_FAILURE() << "validated a missing file";
  } catch (const QuestionnairesError& error) {
    EXPECT_EQ(std::string(error.what()), "ios-answers.json not found — initialize from an archetype first");
  }
  for (const char* id : {"Game", "game-no-ads", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
    try {
      service_.initFromArchetype(project(), "ios", id, false);
      ADD_FAILURE() << id;
    } catch (const AnswersError& error) {
      EXPECT_EQ(error.detail, "archetype must be an id like utility_app, game_no_ads or social_feed");
    }
  }
  EXPECT_FALSE(fs::exists(project() / "ios-answers.json"));
  const auto created = service_.initFromArchetype(project(), "ios", "game_no_ads", false);
  EXPECT_TRUE(created.second.empty());  // the template's notes are not markers
  EXPECT_EQ(announced_.back().first, "ios");
}

TEST_F(QuestionnairesServiceTest, ManualMarks) {
  writeState(R"({"ios": {"keep": 1, "notes": {"other": true}}, "android": {"x": 2}})");
  try {
    service_.markSubmitted(project(), "ios", "data_safety", "submitted", at("2025-03-01T12:00:00Z"));
    ADD_FAILURE();
  } catch (const QuestionnairesError& error) {
    EXPECT_EQ(std::string(error.what()),
              "unknown section 'data_safety' for platform=ios — expected one of: age_rating, content_rights, "
              "export_compliance, privacy_labels");
  }
  // Just after midnight east of UTC is still the previous day in UTC.
  const auto marks = service_.markSubmitted(project(), "ios", "age_rating", "submitted", at("2025-03-01T23:30:00Z"));
  EXPECT_EQ(marks, (std::map<std::string, std::string>{{"age_rating", "submitted"}}));
  service_.markSubmitted(project(), "ios", "age_rating", "drafting", at("2025-03-02T08:00:00Z"));
  const JSONValue saved = state();
  EXPECT_EQ(*(*saved["ios"])["keep"], JSONValue(1));
  EXPECT_EQ(*(*(*saved["ios"])["notes"])["other"], JSONValue(true));
  EXPECT_EQ((*(*saved["ios"])["notes"])["questionnaire_statuses"], nullptr);
  EXPECT_EQ(*(*(*(*saved["ios"])["notes"])["questionnaire_statuses_source"])["age_rating"],
            JSONValue("manual:unmarked@2025-03-02"));
  EXPECT_EQ(*(*saved["android"])["x"], JSONValue(2));
}

TEST_F(QuestionnairesServiceTest, InferenceMarksWhatNoOneDecidedByHand) {
  IosStoreState store;
  store.appStoreVersions.push_back(AppStoreVersion{"1", {}, std::string("PREPARE_FOR_SUBMISSION"), {}, {}, {}});
  store.appStoreVersions.push_back(AppStoreVersion{"2", {}, std::string("READY_FOR_SALE"), {}, {}, {}});
  service_.markSubmitted(project(), "ios", "age_rating", "drafting", at("2025-03-01T00:00:00Z"));
  announced_.clear();

  const auto marked = service_.reconcileSubmissions(project(), store, at("2025-03-05T10:00:00Z"));
  EXPECT_EQ(marked, (std::vector<std::string>{"privacy_labels", "content_rights", "export_compliance"}));
  EXPECT_EQ(service_.submissionSources(project(), "ios").at("privacy_labels"), "inferred:READY_FOR_SALE@2025-03-05");
  EXPECT_EQ(announced_.size(), 1u);

  EXPECT_TRUE(service_.reconcileSubmissions(project(), store, at("2025-03-06T10:00:00Z")).empty());
  EXPECT_TRUE(service_.reconcileSubmissions(project(), std::nullopt, at("2025-03-06T10:00:00Z")).empty());
  EXPECT_EQ(announced_.size(), 1u);
}

TEST_F(QuestionnairesServiceTest, AgeRatingSubmitNeedsABundleIdAndAKey) {
  const auto gate = [&] {
    try {
      service_.submitAgeRating(project(), "app", AgeRatingDeclaration{});
    } catch (const QuestionnairesError& error) {
      return std::string(error.what());
    }
    return std::string("<submitted>");
  };
  EXPECT_EQ(gate().rfind("iOS bundle id not found", 0), 0u);
  test::writeFile(project() / "ios/Runner.xcodeproj/project.pbxproj",
                  "buildSettings = {\n  INFOPLIST_FILE = Runner/Info.plist;\n  PRODUCT_BUNDLE_IDENTIFIER = com.x.y;\n};\n");
  service_.stores.ascKeyPath = [this] { return std::optional<std::string>((project() / "missing.p8").string()); };
  EXPECT_EQ(gate(), "No App Store Connect API key is set up — add one in Settings → Keys & credentials");
  test::writeFile(project() / "missing.p8", "key");
  std::string sentBundle;
  service_.stores.submitAgeRatingDeclaration = [&](const std::string& bundleId, const AgeRatingDeclaration&,
                                                   const std::string& appId) {
    sentBundle = bundleId;
    AgeRatingSubmitResponse response;
    response.appId = appId;
    return response;
  };
  EXPECT_EQ(gate(), "<submitted>");
  EXPECT_EQ(sentBundle, "com.x.y");
}

}  // namespace
}  // namespace tw
