#include <gtest/gtest.h>

#include "TWDomain/Onboarding/ExtrasChecklist.hpp"

namespace tw {
namespace {

std::map<std::string, std::string> statuses(const ExtrasChecklist::Facts& facts) {
  std::map<std::string, std::string> result;
  for (const auto& feature : ExtrasChecklist::features(facts)) result[feature.id] = feature.status;
  return result;
}

const ExtrasChecklist::Feature& featureOf(const std::vector<ExtrasChecklist::Feature>& list, const std::string& id) {
  for (const auto& feature : list)
    if (feature.id == id) return feature;
  throw std::logic_error("no feature " + id);
}

TEST(ExtrasChecklistTests, NothingSetUpMeansEveryFeatureOpenWithItsHow) {
  const JSONValue payload = ExtrasChecklist::json({}, "en");
  const JSONValue::Array& features = *payload["features"]->arrayValue();
  ASSERT_EQ(features.size(), 7u);
  for (const JSONValue& feature : features) {
    EXPECT_EQ(*feature["status"], JSONValue("not_set_up")) << feature.encoded();
    EXPECT_NE(feature["how"], nullptr);
  }
  EXPECT_EQ(*payload["playbook"], JSONValue("skill_get(name: \"kel-tidewell-extras\") — how to walk the person through each"));
  EXPECT_EQ(payload["addToAnApp"]->arrayValue()->size(), 3u);
}

TEST(ExtrasChecklistTests, StatusesFollowTheFacts) {
  ExtrasChecklist::Facts facts;
  facts.ascKeyConfigured = true;
  auto found = statuses(facts);
  EXPECT_EQ(found["review_replies"], "ready");
  EXPECT_EQ(found["play_reports"], "not_set_up");
  const std::vector<ExtrasChecklist::Feature> list = ExtrasChecklist::features(facts);
  EXPECT_EQ(featureOf(list, "review_replies").json()["how"], nullptr);

  facts = {};
  facts.oauthClientConfigured = true;
  facts.logins["google_adc"] = LoginState::ok;
  found = statuses(facts);
  EXPECT_EQ(found["analytics"], "partial");
  EXPECT_EQ(found["crash_reports"], "partial");
  EXPECT_EQ(found["admob_revenue"], "ready");

  facts.playKeyConfigured = true;  // the Play key reads analytics when no separate account is set
  EXPECT_EQ(statuses(facts)["analytics"], "ready");

  for (auto [state, done] : {std::pair{LoginState::expiring, true}, std::pair{LoginState::renew, false},
                             std::pair{LoginState::unverified, false}}) {
    facts.logins["firebase_cli"] = state;
    EXPECT_EQ(statuses(facts)["firebase_cli"], done ? "ready" : "not_set_up") << toString(state);
  }

  facts.playReportsBucket = "  \t";
  EXPECT_EQ(statuses(facts)["play_reports"], "partial");
}

TEST(ExtrasChecklistTests, TheSignInCommandIsUsedVerbatimWhereOffered) {
  ExtrasChecklist::Facts facts;
  facts.adcCommand = "gcloud auth application-default login --client-id-file=/x.json";
  for (const auto& feature : ExtrasChecklist::features(facts)) {
    const JSONValue* order = feature.how["order"];
    if (!order) continue;
    EXPECT_EQ(*(*order->arrayValue())[1]["run"], JSONValue(*facts.adcCommand)) << feature.id;
  }
}

TEST(ExtrasChecklistTests, RollUpCountsOnlyTrueDoneFlags) {
  using ExtrasChecklist::need;
  EXPECT_EQ(ExtrasChecklist::statusFor({}), "ready");
  EXPECT_EQ(ExtrasChecklist::statusFor({need("a", true, ""), need("b", false, "")}), "partial");
  EXPECT_EQ(ExtrasChecklist::statusFor({JSONValue::object({{"done", "true"}})}), "not_set_up");
  EXPECT_EQ(ExtrasChecklist::statusFromString("partial"), ExtrasChecklist::Status::partial);
  EXPECT_EQ(ExtrasChecklist::statusFromString("Ready"), std::nullopt);
}

}  // namespace
}  // namespace tw
