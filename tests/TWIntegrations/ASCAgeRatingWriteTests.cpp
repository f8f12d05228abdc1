#include <gtest/gtest.h>

#include "ASCWriteTestSupport.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteErrors.hpp"

namespace tw {
namespace {

using namespace asctest;

const char* const appInfosPath = "GET /apps/A1/appInfos?fields%5BappInfos%5D=appStoreState,state&limit=10";
const std::string twoAppInfos =
    R"({"data":[{"type":"appInfos","id":"INFO-LIVE","attributes":{"appStoreState":"READY_FOR_SALE","state":"READY_FOR_DISTRIBUTION"}},
                {"type":"appInfos","id":"INFO-EDIT","attributes":{"appStoreState":"PREPARE_FOR_SUBMISSION","state":"PREPARE_FOR_SUBMISSION"}}]})";
const std::string declaration =
    R"({"data":{"type":"ageRatingDeclarations","id":"DECL","attributes":{"contests":"NONE","lootBox":false,"gambling":true,
        "kidsAgeBand":null,"ageRatingOverride":"NONE","ageRatingOverrideV2":"NINE_PLUS","violenceRealistic":"INFREQUENT_OR_MILD",
        "advertising":true}},"links":{"self":"x"}})";
const ASCPushGateError noDeclaration(404, "no ageRatingDeclaration on this app — register the app in App Store Connect first");

TEST(ASCAgeRatingWriteTests, RatingTierFromTheOverrides) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"ageRatingOverrideV2":"SEVENTEEN_PLUS","ageRatingOverride":"NONE"})", "17+"},
      {R"({"ageRatingOverride":"NONE"})", "computed"},
      {R"({"ageRatingOverrideV2":null,"ageRatingOverride":"UNRATED"})", "unrated"},
      {R"({"ageRatingOverrideV2":"TWELVE_PLUS"})", "12+"},
      {R"({"ageRatingOverrideV2":"FORTY_PLUS"})", ""},
      {R"({"ageRatingOverrideV2":9})", ""},
      {R"({})", ""},
  };
  for (const auto& [attributes, tier] : cases) EXPECT_EQ(ratingTierFromAttributes(JSONValue::parse(attributes)), tier) << attributes;
}

TEST(ASCAgeRatingWriteTests, AppInfosEditableFirst) {
  const JSONValue records = JSONValue::parse(R"([
      {"id":"L1","attributes":{"appStoreState":"READY_FOR_SALE"}},
      {"id":"L2","attributes":{"state":"READY_FOR_DISTRIBUTION"}},
      {"id":"E1","attributes":{"appStoreState":"PREPARE_FOR_SUBMISSION"}},
      {"id":42},
      {"id":"L3","attributes":{"appStoreState":"DEVELOPER_REJECTED","state":"REPLACED_WITH_NEW_INFO"}}])");
  std::vector<AscAppInfo> infos;
  for (const JSONValue& record : *records.arrayValue()) infos.push_back(AscAppInfo::fromRecord(record));
  EXPECT_EQ(infos[3], (AscAppInfo{"42", std::nullopt, std::nullopt}));
  std::vector<std::string> order;
  for (const auto& info : AscAppInfo::editableFirst(infos)) order.push_back(info.id);
  EXPECT_EQ(order, (std::vector<std::string>{"E1", "42", "L1", "L2", "L3"}));
}

TEST(ASCAgeRatingWriteTests, SubmissionPatchesTheEditableAppInfosDeclaration) {
  WriteRig w;
  w.push(200, appsAnswer("A1", "com.example.app"));
  w.push(200, twoAppInfos);
  w.push(200, declaration);
  w.push(200, R"({"data":{"type":"ageRatingDeclarations","id":"DECL","attributes":{"lootBox":true,"contests":"NONE",
                 "ageRatingOverrideV2":"SEVENTEEN_PLUS","kidsAgeBand":null,"seventeenPlus":false,"count":3,"list":["a"]}}})");
  AgeRatingDeclaration answers;
  answers.booleans["lootBox"] = true;
  answers.frequencies["violence"] = "FREQUENT_OR_INTENSE";  // not an attribute: not sent
  answers.kidsAgeBand = "";
  const Instant when = Instant(std::chrono::seconds(1'700'000'000));
  const auto result = w.client().submitAgeRating("com.example.app", answers, "my-app", when);

  EXPECT_EQ(w.sent(), (std::vector<std::string>{appsPath, appInfosPath, "GET /appInfos/INFO-EDIT/ageRatingDeclaration",
                                                "PATCH /ageRatingDeclarations/DECL"}));
  const JSONValue body = JSONValue::parse(w.request(3).body);
  EXPECT_EQ(*body["data"]->operator[]("id"), JSONValue("DECL"));
  EXPECT_EQ(*body["data"]->operator[]("type"), JSONValue("ageRatingDeclarations"));
  const JSONValue& sentAttributes = *body["data"]->operator[]("attributes");
  EXPECT_EQ(sentAttributes.objectValue()->size(), 23u) << "13 frequencies, 9 booleans and the one override set";
  EXPECT_EQ(*sentAttributes["lootBox"], JSONValue(true));
  EXPECT_EQ(*sentAttributes["kidsAgeBand"], JSONValue(""));
  EXPECT_EQ(sentAttributes["violence"], nullptr);
  EXPECT_EQ(sentAttributes["ageRatingOverrideV2"], nullptr);

  EXPECT_EQ(result.appId, "my-app");
  EXPECT_EQ(result.ascAppId, "A1");
  EXPECT_EQ(result.declarationId, "DECL");
  EXPECT_EQ(result.ratingTier, "17+");
  EXPECT_EQ(result.submittedAt, when);
  EXPECT_EQ(result.storedAttributes, (std::map<std::string, std::string>{{"ageRatingOverrideV2", "SEVENTEEN_PLUS"},
                                                                         {"contests", "NONE"},
                                                                         {"count", "3"},
                                                                         {"kidsAgeBand", "null"},
                                                                         {"list", "[\"a\"]"},
                                                                         {"lootBox", "true"},
                                                                         {"seventeenPlus", "false"}}));
  EXPECT_EQ(w.rig.counted(), 4);
}

TEST(ASCAgeRatingWriteTests, SubmissionAnswersAndFailures) {
  {
    WriteRig w;
    w.push(200, appsAnswer("A1", "com.example.app"));
    w.push(200, twoAppInfos);
    w.push(200, declaration);
    w.push(200, "");
    const auto result = w.client().submitAgeRating("com.example.app", {}, "my-app", Instant{});
    EXPECT_TRUE(result.storedAttributes.empty());
    EXPECT_EQ(result.ratingTier, "");
  }
  const std::string conflict = R"({"errors":[{"status":"409","code":"STATE_ERROR","title":"Not editable"}]})";
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> answers;
    std::function<void(const std::exception&)> check;
  };
  auto gate = [](ASCPushGateError expected) {
    return [expected](const std::exception& error) {
      const auto* gateError = dynamic_cast<const ASCPushGateError*>(&error);
      ASSERT_NE(gateError, nullptr) << error.what();
      EXPECT_EQ(*gateError, expected);
    };
  };
  const std::vector<Case> cases = {
      {"no app", {{200, R"({"data":[]})"}}, gate(ASCPushGateError(404, "no App Store Connect app found for bundleId 'com.example.app'"))},
      {"app infos 404", {{200, appsAnswer("A1", "com.example.app")}, {404, "{}"}}, gate(noDeclaration)},
      {"no app infos", {{200, appsAnswer("A1", "com.example.app")}, {200, R"({"data":[]})"}}, gate(noDeclaration)},
      {"declaration 404", {{200, appsAnswer("A1", "com.example.app")}, {200, twoAppInfos}, {404, "{}"}}, gate(noDeclaration)},
      {"declaration without id", {{200, appsAnswer("A1", "com.example.app")}, {200, twoAppInfos}, {200, R"({"data":{"id":""}})"}},
       gate(ASCPushGateError(502, "App Store Connect returned an empty ageRatingDeclaration id"))},
      {"app infos refused", {{200, appsAnswer("A1", "com.example.app")}, {403, R"({"errors":[{"title":"Forbidden","detail":"role"}]})"}},
       [](const std::exception& error) {
         EXPECT_EQ(dynamic_cast<const ASCHTTPError&>(error), ASCHTTPError(403, "Forbidden: role"));
       }},
      {"PATCH refused", {{200, appsAnswer("A1", "com.example.app")}, {200, twoAppInfos}, {200, declaration}, {409, conflict}},
       [conflict](const std::exception& error) {
         EXPECT_EQ(dynamic_cast<const ASCWritePassthroughError&>(error), ASCWritePassthroughError(409, "asc_patch_failed", conflict));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteRig w;
    for (const auto& [status, body] : c.answers) w.push(status, body);
    try {
      w.client().submitAgeRating("com.example.app", {}, "my-app", Instant{});
      ADD_FAILURE();
    } catch (const std::exception& error) {
      c.check(error);
    }
    EXPECT_EQ(w.transport().requestCount(), c.answers.size());
  }
}

// ---- App information snapshot ---------------------------------------------------------------------------

const char* const contentRightsPath = "GET /apps/A1?fields%5Bapps%5D=contentRightsDeclaration";
const std::string contentRights =
    R"({"data":{"type":"apps","id":"A1","attributes":{"contentRightsDeclaration":"DOES_NOT_USE_THIRD_PARTY_CONTENT"}}})";

TEST(ASCAgeRatingWriteTests, SnapshotReadsAppInfoContentRightsAndAgeRating) {
  WriteRig w;
  w.push(200, appsAnswer("A1", "com.example.app"));
  w.push(200, contentRights);
  w.push(200, twoAppInfos);
  w.push(200, declaration);
  const auto snapshot = w.client().appInformationSnapshot("com.example.app");
  EXPECT_EQ(w.sent(), (std::vector<std::string>{appsPath, contentRightsPath, appInfosPath,
                                                "GET /appInfos/INFO-EDIT/ageRatingDeclaration"}));
  EXPECT_EQ(snapshot.ascAppID, "A1");
  EXPECT_EQ(snapshot.appInfoID, "INFO-EDIT");
  EXPECT_EQ(snapshot.appStoreState, "PREPARE_FOR_SUBMISSION");
  EXPECT_EQ(snapshot.contentRightsDeclaration, "DOES_NOT_USE_THIRD_PARTY_CONTENT");
  EXPECT_EQ(snapshot.ageRatingRaw, (std::map<std::string, std::string>{{"advertising", "true"},
                                                                       {"ageRatingOverride", "NONE"},
                                                                       {"ageRatingOverrideV2", "NINE_PLUS"},
                                                                       {"contests", "NONE"},
                                                                       {"gambling", "true"},
                                                                       {"lootBox", "false"},
                                                                       {"violenceRealistic", "INFREQUENT_OR_MILD"}}));
  AgeRatingDeclaration expected;
  expected.frequencies = {{"contests", "NONE"}, {"violenceRealistic", "INFREQUENT_OR_MILD"}};
  expected.booleans = {{"advertising", true}, {"gambling", true}, {"lootBox", false}};
  expected.ageRatingOverrideV2 = "NINE_PLUS";
  EXPECT_EQ(snapshot.ageRating, expected);
  EXPECT_EQ(w.rig.counted(), 4);
}

TEST(ASCAgeRatingWriteTests, SnapshotWithoutSomeRecords) {
  {
    WriteRig w;
    w.push(200, appsAnswer("A1", "com.example.app"));
    w.push(200, contentRights);
    w.push(200, R"({"data":[]})");
    EXPECT_EQ(w.client().appInformationSnapshot("com.example.app"),
              (AppInformationSnapshot{"A1", std::nullopt, std::nullopt, "DOES_NOT_USE_THIRD_PARTY_CONTENT", std::nullopt, {}}));
  }
  {
    WriteRig w;
    w.push(200, appsAnswer("A1", "com.example.app"));
    w.push(404, R"({"errors":[{"status":"404"}]})");
    w.push(404, "");
    const auto snapshot = w.client().appInformationSnapshot("com.example.app");
    EXPECT_EQ(snapshot.contentRightsDeclaration, std::nullopt);
    EXPECT_EQ(snapshot.appInfoID, std::nullopt);
  }
  {
    WriteRig w;
    w.push(200, appsAnswer("A1", "com.example.app"));
    w.push(404, "");
    w.push(200, twoAppInfos);
    w.push(200, declaration);
    const auto snapshot = w.client().appInformationSnapshot("com.example.app");
    EXPECT_EQ(snapshot.contentRightsDeclaration, std::nullopt);
    EXPECT_EQ(snapshot.ageRating->ageRatingOverrideV2, "NINE_PLUS");
  }
  {
    WriteRig w;
    w.push(200, appsAnswer("A1", "com.example.app"));
    w.push(200, contentRights);
    w.push(200, twoAppInfos);
    w.push(404, R"({"errors":[{"status":"404"}]})");
    try {
      w.client().appInformationSnapshot("com.example.app");
      ADD_FAILURE();
    } catch (const ASCPushGateError& error) {
      EXPECT_EQ(error, noDeclaration);
    }
  }
  {
    WriteRig w;
    w.push(200, appsAnswer("A1", "com.example.app"));
    w.push(500, "");
    w.push(500, "");
    w.push(409, R"({"errors":[{"title":"Conflict"}]})");
    try {
      w.client().appInformationSnapshot("com.example.app");
      ADD_FAILURE();
    } catch (const ASCHTTPError& error) {
      EXPECT_EQ(error, ASCHTTPError(409, "Conflict"));
    }
  }
}

}  // namespace
}  // namespace tw
