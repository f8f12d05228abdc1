#include <gtest/gtest.h>

#include "ASCWriteTestSupport.hpp"
#include "TWIntegrations/AppStoreConnect/ASCClient.hpp"
#include "TWIntegrations/AppStoreConnect/ASCWriteErrors.hpp"

namespace tw {
namespace {

using namespace asctest;

// ---- Errors and answer texts ------------------------------------------------------------------------

TEST(ASCWriteStepsTests, ErrorDescriptions) {
  const std::string longAnswer = R"({"errors":[{"detail":")" + std::string(480, 'x') + R"("}]})";
  const ASCWritePassthroughError passthrough(422, "asc_post_failed", longAnswer);
  EXPECT_EQ(std::string(passthrough.what()), "asc_post_failed (422): " + longAnswer.substr(0, 200));
  EXPECT_EQ(passthrough.ascResponse(), longAnswer) << "the error keeps the whole answer";
  EXPECT_EQ(passthrough, ASCWritePassthroughError(422, "asc_post_failed", longAnswer));
  EXPECT_FALSE(passthrough == ASCWritePassthroughError(422, "asc_patch_failed", longAnswer));

  // Characters, not bytes: a cut never splits a character.
  std::string text;
  for (int i = 0; i < 250; ++i) text += "\xC3\xA4";
  const std::string described = ASCWritePassthroughError(409, "asc_patch_failed", text).what();
  EXPECT_EQ(described, "asc_patch_failed (409): " + text.substr(0, 400));

  EXPECT_EQ(std::string(ASCPushGateError(404, "no such thing").what()), "no such thing");
  EXPECT_EQ(std::string(AscBundleIdNotRegistered("com.a.b").what()), "App Store Connect has no app for bundleId 'com.a.b'");
}

TEST(ASCWriteStepsTests, ResponseTextKeepsJSONAndWrapsEverythingElse) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"errors":[{"status":"409"}]})", R"({"errors":[{"status":"409"}]})"},
      {R"( [1, 2] )", R"( [1, 2] )"},
      {"Service Unavailable", R"({"raw":"Service Unavailable"})"},
      {"", R"({"raw":""})"},
      {"42", R"({"raw":"42"})"},
      {"\"quoted\"", R"({"raw":"\"quoted\""})"},
      {"a/b", R"({"raw":"a\/b"})"},
      {"\xFF\xFE not json", R"({"raw":"<non-utf8>"})"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(ascResponseText(body), expected) << body;
}

// ---- Token step -------------------------------------------------------------------------------------------

TEST(ASCWriteStepsTests, EveryWriteWithoutAKeyFailsBeforeSending) {
  ClientRig rig;  // no key path
  auto& client = *rig.client;
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"push", [&] { client.pushLocalization("com.a", "en-US", {{"keywords", "k"}}); }},
      {"reviews", [&] { client.listUnansweredReviews("com.a", 100); }},
      {"reply", [&] { client.replyToReview("r1", "Thanks"); }},
      {"icon", [&] { client.fetchStoreIcon("com.a", "editable"); }},
      {"sets", [&] { client.listScreenshotSets("com.a"); }},
      {"screenshots", [&] { client.listScreenshots("s1"); }},
      {"reorder", [&] { client.reorderScreenshots("s1", {"a"}); }},
      {"age rating", [&] { client.submitAgeRating("com.a", {}, "app", Instant{}); }},
      {"snapshot", [&] { client.appInformationSnapshot("com.a"); }},
  };
  for (const auto& [name, operation] : operations) {
    try {
      operation();
      ADD_FAILURE() << name;
    } catch (const ASCPushGateError& error) {
      EXPECT_EQ(error, ASCPushGateError(400, "no ASC API key configured")) << name;
    }
  }
  EXPECT_EQ(rig.transport->requestCount(), 0u);
}

TEST(ASCWriteStepsTests, TokenIsMintedFromTheKeyFileAndAnUnreadableKeyPassesItsError) {
  WriteRig w;
  const std::string token = w.client().bearerToken();
  EXPECT_TRUE(verifyES256(token, writeTestKey().publicPEM));
  const std::string payload = base64URLDecode(token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1));
  const JSONValue claims = JSONValue::parse(payload);
  EXPECT_EQ(claims["iss"]->stringValue(), "issuer-0001");
  EXPECT_EQ(claims["iat"]->intValue(), 1'760'000'000) << "minted for the client's wall clock";

  writeText(*w.rig.keyPath, R"({"key_id":"K","issuer_id":"I"})");
  try {
    w.client().bearerToken();
    ADD_FAILURE();
  } catch (const AscKeyFileInvalid& error) {
    EXPECT_NE(std::string(error.what()).find("missing required fields: key"), std::string::npos) << error.what();
  }
}

// ---- Choosing a version -------------------------------------------------------------------------------------

TEST(ASCWriteStepsTests, EditableAndLiveVersionChoice) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::optional<std::string> editable;
    std::optional<std::string> live;
  };
  const std::vector<Case> cases = {
      {"newer editable beside live", 200,
       dataList({versionRecord("LIVE", "READY_FOR_SALE", "2024-05-02T00:00:00Z"),
                 versionRecord("PREP", "PREPARE_FOR_SUBMISSION", "2024-05-01T00:00:00Z")}),
       "PREP", "LIVE"},
      {"undated versions come after dated ones", 200,
       dataList({R"({"id":"UNDATED","attributes":{"appStoreState":"PREPARE_FOR_SUBMISSION"}})",
                 versionRecord("DATED", "WAITING_FOR_REVIEW", "2020-01-01T00:00:00Z")}),
       "DATED", std::nullopt},
      {"empty attributes count as editable", 200,
       dataList({R"({"id":"BARE","attributes":{}})", versionRecord("LIVE", "READY_FOR_SALE", "2024-01-01T00:00:00Z")}),
       "BARE", "LIVE"},
      {"only live versions", 200,
       dataList({versionRecord("A", "READY_FOR_SALE", "2024-01-01T00:00:00Z"), versionRecord("B", "READY_FOR_SALE", "2025-01-01T00:00:00Z")}),
       std::nullopt, "B"},
      {"not found", 404, R"({"errors":[{"status":"404","title":"Not found"}]})", std::nullopt, std::nullopt},
      {"unauthorised", 401, R"({"errors":[{"status":"401","code":"NOT_AUTHORIZED"}]})", std::nullopt, std::nullopt},
      {"not JSON", 200, "<html>", std::nullopt, std::nullopt},
      {"a numeric id is no id", 200, dataList({R"({"id":5,"attributes":{"appStoreState":"PREPARE_FOR_SUBMISSION"}})"}),
       std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ClientRig rig;
    rig.transport->push(c.status, c.body);
    rig.transport->push(c.status, c.body);
    rig.transport->push(c.status, c.body);
    EXPECT_EQ(rig.client->editableVersionId("t", "A1"), c.editable) << c.name;
    EXPECT_EQ(rig.client->versionIdForMode("t", "A1", "editable"), c.editable) << c.name;
    EXPECT_EQ(rig.client->versionIdForMode("t", "A1", "live"), c.live) << c.name;
  }
}

// ---- Localization push --------------------------------------------------------------------------------------

const std::string localizations =
    R"({"data":[{"type":"appStoreVersionLocalizations","id":"LOC-DE","attributes":{"locale":"de-DE"}},
                {"type":"appStoreVersionLocalizations","id":"LOC-NOATTR"},
                {"type":"appStoreVersionLocalizations","id":"LOC-EN","attributes":{"locale":"en-US"}}]})";

void queueUpToLocalizations(WriteRig& w) {
  w.push(200, appsAnswer("A1", "com.example.app"));
  w.push(200, dataList({versionRecord("LIVE", "READY_FOR_SALE", "2025-06-02T00:00:00Z"),
                        versionRecord("NEXT", "PREPARE_FOR_SUBMISSION", "2025-07-01T00:00:00Z")}));
  w.push(200, localizations);
}

TEST(ASCWriteStepsTests, PushWritesTheMappedAttributesToTheEditableLocalization) {
  WriteRig w;
  queueUpToLocalizations(w);
  w.push(200, R"({"data":{"type":"appStoreVersionLocalizations","id":"LOC-EN"}})");
  const auto outcome = w.client().pushLocalization(
      "com.example.app", "en-US", {{"release_notes", "Bug fixes"}, {"promotional_text", "Now faster/better"}});
  EXPECT_EQ(outcome, (ASCLocalizationPushOutcome{{"promotional_text", "release_notes"}, "LOC-EN", w.rig.wallNow}));
  EXPECT_EQ(w.sent(), (std::vector<std::string>{
                          appsPath, versionsPath,
                          "GET /appStoreVersions/NEXT/appStoreVersionLocalizations?limit=200&fields%5BappStoreVersionLocalizations%5D=locale",
                          "PATCH /appStoreVersionLocalizations/LOC-EN"}));
  const HTTPRequest patch = w.request(3);
  EXPECT_EQ(JSONValue::parse(patch.body),
            JSONValue::parse(R"({"data":{"type":"appStoreVersionLocalizations","id":"LOC-EN",
                                 "attributes":{"promotionalText":"Now faster/better","whatsNew":"Bug fixes"}}})"));
  EXPECT_EQ(headerValue(patch, "Content-Type"), "application/json");
  EXPECT_TRUE(verifyES256(headerValue(patch, "Authorization")->substr(7), writeTestKey().publicPEM));
  EXPECT_EQ(headerValue(w.request(0), "Authorization"), headerValue(patch, "Authorization")) << "one token per push";
  EXPECT_EQ(w.rig.counted(), 4);
}

TEST(ASCWriteStepsTests, PushGateRefusesFieldsOutsideTheMapBeforeAnything) {
  WriteRig w;
  for (const std::string field : {"subtitle", "name", "Keywords"}) {
    try {
      w.client().pushLocalization("com.example.app", "en-US", {{"keywords", "a"}, {field, "x"}});
      ADD_FAILURE() << field;
    } catch (const ASCPushGateError& error) {
      EXPECT_EQ(error, ASCPushGateError(400, "field '" + field +
                                                 "' is not pushable via appStoreVersionLocalizations — name/subtitle live "
                                                 "on the parent apps resource and are not yet supported"));
    }
  }
  EXPECT_EQ(w.transport().requestCount(), 0u);
}

TEST(ASCWriteStepsTests, PushWithNoFieldsSendsAnEmptyAttributesObject) {
  WriteRig w;
  queueUpToLocalizations(w);
  w.push(204);
  const auto outcome = w.client().pushLocalization("com.example.app", "de-DE", {});
  EXPECT_EQ(outcome.fields, std::vector<std::string>{});
  EXPECT_EQ(outcome.localizationID, "LOC-DE");
  EXPECT_EQ(JSONValue::parse(w.request(3).body)["data"]->operator[]("attributes")->objectValue()->size(), 0u);
}

TEST(ASCWriteStepsTests, PushFailsWithTheGateWhenARecordIsMissing) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> answers;
    std::string locale;
    ASCPushGateError expected;
  };
  const std::string editable = dataList({versionRecord("NEXT", "PREPARE_FOR_SUBMISSION", "2025-07-01T00:00:00Z")});
  const ASCPushGateError noApp(404, "no App Store Connect app found for bundleId 'com.example.app'");
  const ASCPushGateError noVersion(404,
                                   "no editable App Store version found — create a new version in App Store Connect (or via "
                                   "the deploy flow) before pushing per-locale metadata");
  const std::vector<Case> cases = {
      {"no app", {{200, R"({"data":[]})"}}, "en-US", noApp},
      {"apps listed without their bundle id are not taken", {{200, R"({"data":[{"type":"apps","id":"OTHER"}]})"}}, "en-US", noApp},
      {"another app's bundle id", {{200, appsAnswer("A9", "com.example.app.pro")}}, "en-US", noApp},
      {"only live versions",
       {{200, appsAnswer("A1", "com.example.app")}, {200, dataList({versionRecord("V", "READY_FOR_SALE", "2025-01-01T00:00:00Z")})}},
       "en-US", noVersion},
      {"version listing refused", {{200, appsAnswer("A1", "com.example.app")}, {403, R"({"errors":[{"status":"403"}]})"}}, "en-US", noVersion},
      {"locale differs in case",
       {{200, appsAnswer("A1", "com.example.app")}, {200, editable}, {200, localizations}},
       "en-us",
       ASCPushGateError(404, "no localization for locale 'en-us' on the editable version — add the locale in App Store Connect first")},
      {"localization listing fails",
       {{200, appsAnswer("A1", "com.example.app")}, {200, editable}, {404, "{}"}},
       "en-US",
       ASCPushGateError(404, "no localization for locale 'en-US' on the editable version — add the locale in App Store Connect first")},
  };
  for (const auto& c : cases) {
    WriteRig w;
    for (const auto& [status, body] : c.answers) w.push(status, body);
    try {
      w.client().pushLocalization("com.example.app", c.locale, {{"keywords", "a,b"}});
      ADD_FAILURE() << c.name;
    } catch (const ASCPushGateError& error) {
      EXPECT_EQ(error, c.expected) << c.name;
    }
    EXPECT_EQ(w.transport().requestCount(), c.answers.size()) << c.name << ": no PATCH";
  }
}

TEST(ASCWriteStepsTests, RefusedOrFailingPatch) {
  const std::string conflict =
      R"({"errors":[{"id":"e1","status":"409","code":"ENTITY_ERROR.ATTRIBUTE.INVALID","title":"An attribute value is invalid.","detail":"keywords too long"}]})";
  {
    WriteRig w;
    queueUpToLocalizations(w);
    w.push(409, conflict);
    try {
      w.client().pushLocalization("com.example.app", "en-US", {{"keywords", std::string(200, 'k')}});
      ADD_FAILURE();
    } catch (const ASCWritePassthroughError& error) {
      EXPECT_EQ(error, ASCWritePassthroughError(409, "asc_patch_failed", conflict));
    }
  }
  {
    WriteRig w;
    queueUpToLocalizations(w);
    for (int i = 0; i < 3; ++i) w.push(503, "Service Unavailable");
    try {
      w.client().pushLocalization("com.example.app", "en-US", {{"keywords", "k"}});
      ADD_FAILURE();
    } catch (const ASCHTTPError& error) {
      EXPECT_EQ(error, ASCHTTPError(503, ""));
    }
    EXPECT_EQ(w.rig.sleeps, (std::vector<double>{2, 4}));
    EXPECT_EQ(w.transport().requestCount(), 6u);
  }
}

TEST(ASCWriteStepsTests, IdentifiersFromAnswersStayInsideTheirPathSegment) {
  WriteRig w;
  w.push(200, appsAnswer("A1", "com.example.app"));
  w.push(200, dataList({versionRecord("../../users", "PREPARE_FOR_SUBMISSION", "2025-07-01T00:00:00Z")}));
  w.push(200, R"({"data":[{"id":"L?x=1#f","attributes":{"locale":"en-US"}}]})");
  w.push(200, "{}");
  w.client().pushLocalization("com.example.app", "en-US", {{"keywords", "k"}});
  const auto sent = w.sent();
  EXPECT_EQ(sent.at(2),
            "GET /appStoreVersions/..%2F..%2Fusers/appStoreVersionLocalizations?limit=200&fields%5BappStoreVersionLocalizations%5D=locale");
  EXPECT_EQ(sent.at(3), "PATCH /appStoreVersionLocalizations/L%3Fx%3D1%23f");
}

}  // namespace
}  // namespace tw
