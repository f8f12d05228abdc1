// The small rules between agents and the answers files: answer write checks, age-rating answers,
// card status and the agent errors of questionnaire failures.
#include <gtest/gtest.h>

#include "TWDomain/Questionnaires/QuestionnaireAnswerWrite.hpp"
#include "TWDomain/Questionnaires/QuestionnaireCardStatus.hpp"
#include "TWDomain/Questionnaires/QuestionnairesService.hpp"

namespace tw {
namespace {

AgentError writeRefusal(const OrderedJSON* document, const std::string& key, const OrderedJSON& value, bool merge) {
  try {
    QuestionnaireAnswerWrite::validate(document, key, value, merge);
  } catch (const AgentError& error) {
    return error;
  }
  return AgentError(AgentError::Code::internalError, "<accepted>");
}

TEST(QuestionnaireAnswerWriteTest, PrivacyPolicyURLMustBeHTTP) {
  const std::string key = "publishing.privacy_policy_url";
  EXPECT_EQ(QuestionnaireAnswerWrite::validate(nullptr, key, OrderedJSON("https://a.example"), false),
            OrderedJSON("https://a.example"));
  EXPECT_NO_THROW(QuestionnaireAnswerWrite::validate(nullptr, key, OrderedJSON("http://a.example"), false));
  for (const OrderedJSON& bad : {OrderedJSON("HTTPS://a.example"), OrderedJSON(" https://a.example"), OrderedJSON(""),
                                 OrderedJSON(3), OrderedJSON()}) {
    const AgentError error = writeRefusal(nullptr, key, bad, false);
    EXPECT_EQ(error.code, AgentError::Code::validationFailed) << bad.serialized();
    EXPECT_EQ(error.message, key + ": a non-empty http(s) URL");
  }
  EXPECT_EQ(writeRefusal(nullptr, key, OrderedJSON::object(), true).code, AgentError::Code::validationFailed);
}

TEST(QuestionnaireAnswerWriteTest, MergesAreOneLevelDeep) {
  const OrderedJSON document = OrderedJSON::parse(R"({"s":{"a":1,"b":1},"t":"text"})");
  const OrderedJSON incoming = OrderedJSON::parse(R"({"b":2,"c":{"d":1}})");
  EXPECT_EQ(QuestionnaireAnswerWrite::validate(&document, "s", incoming, true),
            OrderedJSON::parse(R"({"a":1,"b":2,"c":{"d":1}})"));
  EXPECT_EQ(QuestionnaireAnswerWrite::validate(&document, "t", incoming, true), incoming);
  const AgentError refused = writeRefusal(&document, "s", OrderedJSON::parse("[1]"), true);
  EXPECT_EQ(refused.message, "merge needs an object value");
  EXPECT_EQ(*refused.detail.at("field").stringValue(), "merge");
}

TEST(AgeRatingAnswersTest, AnswersObjectListsEveryAttributeInOrder) {
  const OrderedJSON fresh = AgeRatingAnswers::answersObject(nullptr, AgeRatingDeclaration{});
  const auto& pairs = *fresh.objectPairs();
  ASSERT_EQ(pairs.size(), 25u);
  EXPECT_EQ(pairs[0], (OrderedJSON::Pair{"alcoholTobaccoOrDrugUseOrReferences", OrderedJSON("NONE")}));
  EXPECT_EQ(pairs[13], (OrderedJSON::Pair{"advertising", OrderedJSON(false)}));
  EXPECT_EQ(pairs[24], (OrderedJSON::Pair{"kidsAgeBand", OrderedJSON()}));

  const OrderedJSON current = OrderedJSON::parse(R"({"extra":1,"contests":"FREQUENT"})");
  AgeRatingDeclaration declaration;
  declaration.frequencies["contests"] = "INFREQUENT";
  declaration.kidsAgeBand = "SIX_TO_EIGHT";
  const OrderedJSON updated = AgeRatingAnswers::answersObject(&current, declaration);
  EXPECT_EQ(updated.objectPairs()->at(0).first, "extra");
  EXPECT_EQ(*updated.value("contests"), OrderedJSON("INFREQUENT"));
  EXPECT_EQ(*updated.value("kidsAgeBand"), OrderedJSON("SIX_TO_EIGHT"));
}

TEST(AgeRatingAnswersTest, DeclarationsAreChecked) {
  const auto field = [](const char* json) {
    try {
      AgeRatingAnswers::parseDeclaration(JSONValue::parse(json));
    } catch (const AgentError& error) {
      return *error.detail.at("field").stringValue() + " " + error.message;
    }
    return std::string("<accepted>");
  };
  EXPECT_EQ(field(R"({"violenceRealistic":"MILD"})"),
            "declaration.violenceRealistic one of NONE, INFREQUENT_OR_MILD, FREQUENT_OR_INTENSE, INFREQUENT, FREQUENT");
  EXPECT_EQ(field(R"({"lootBox":"true"})"), "declaration.lootBox true or false");
  EXPECT_EQ(field(R"({"kidsAgeBand":null})"), "<accepted>");
  EXPECT_EQ(field(R"({"foo":1})"), "declaration.foo not an age-rating attribute");
}

TEST(QuestionnaireCardStatusTest, SectionLabels) {
  QuestionnaireStateSnapshot snapshot;
  snapshot.answers = OrderedJSON::parse(R"({"data_safety":{},"ads":null,"health":{},"app_access":{}})");
  snapshot.reviewMarkers = {{"data_safety.collects_data", "x"}, {"data_safety_extra.x", "y"}, {"ads.z", "w"}};
  snapshot.submissions = {{"health", "submitted"}, {"app_access", "submitted"}};
  snapshot.submissionSources = {{"health", "inferred:READY_FOR_SALE@2025-01-01"},
                                {"app_access", "manual:submitted@2025-01-01"},
                                {"target_audience", "inferred:IN_REVIEW@2025-01-01"}};
  using QuestionnaireCardStatus::status;
  EXPECT_EQ(status("data_safety", snapshot), (QuestionnaireCardStatus::Status{"drafting", true, false, std::nullopt, 1}));
  EXPECT_EQ(status("ads", snapshot).label, "empty");
  EXPECT_EQ(status("health", snapshot).label, "submitted (inferred)");
  EXPECT_EQ(status("app_access", snapshot).label, "submitted");
  EXPECT_EQ(status("app_access", snapshot).jsonValue()["inferredSource"]->isNull(), true);
  EXPECT_EQ(status("target_audience", snapshot).label, "empty");
  EXPECT_EQ(status("target_audience", snapshot).inferredSource, std::optional<std::string>("inferred:IN_REVIEW@2025-01-01"));
}

TEST(QuestionnaireCardStatusTest, Verdicts) {
  QuestionnaireStateSnapshot snapshot;
  snapshot.validation = AnswersValidationResult{false, {}};
  EXPECT_EQ(QuestionnaireCardStatus::verdict(snapshot), (QuestionnaireCardStatus::Verdict{false, true, 0, 0}));
  snapshot.validation = AnswersValidationResult{true, {{"a", "w", "warning"}, {"b", "w", "warning"}}};
  EXPECT_EQ(QuestionnaireCardStatus::verdict(snapshot), (QuestionnaireCardStatus::Verdict{false, false, 2, 0}));
  snapshot.reviewMarkers = {{"a", "r"}};
  EXPECT_EQ(QuestionnaireCardStatus::verdict(snapshot, AnswersValidationResult{}).jsonValue(),
            JSONValue::object({{"passed", false}, {"validatorFailed", false}, {"errors", 0}, {"markers", 1}}));
}

TEST(QuestionnaireErrorsTest, MapsEveryFailureToItsAgentError) {
  const AgentError section = QuestionnaireErrors::agentError(
      QuestionnairesError::unknownSection("abc", "android", {"health", "ads", "data_safety"}));
  EXPECT_EQ(section.message, "unknown section abc; expected one of ads, data_safety, health");
  EXPECT_EQ(QuestionnaireErrors::agentError(AnswersError(500, "x")).code, AgentError::Code::badInput);
  EXPECT_EQ(QuestionnaireErrors::agentError(AnswersError(409, "exists")).code, AgentError::Code::conflict);
  EXPECT_EQ(QuestionnaireErrors::agentError(AnswersError(422, "deep")).code, AgentError::Code::validationFailed);
  EXPECT_EQ(QuestionnaireErrors::agentError(QuestionnairesError::gate("no key")).code,
            AgentError::Code::preconditionFailed);
  EXPECT_EQ(QuestionnaireErrors::agentError(QuestionnairesError::answersNotFound("ios")).code, AgentError::Code::notFound);
  const AgentError upstream =
      QuestionnaireErrors::agentError(QuestionnairesError::dataSafetySubmitFailed("HTTP 403", "a,b\n"));
  EXPECT_EQ(upstream.code, AgentError::Code::upstreamFailed);
  EXPECT_EQ(QuestionnaireErrors::agentError(std::runtime_error("boom")).code, AgentError::Code::internalError);
}

}  // namespace
}  // namespace tw
