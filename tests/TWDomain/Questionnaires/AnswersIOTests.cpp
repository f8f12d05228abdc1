#include "TWDomain/Questionnaires/AnswersIO.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../DomainTestSupport.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

AnswersError answersFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const AnswersError& error) {
    return error;
  }
  return AnswersError(0, "<no error>");
}

// The shipped skill's layout: scripts/validate_answers.py beside templates/.
fs::path shippedScript() {
  return fs::path(TW_FIXTURES_DIR).parent_path().parent_path() /
         "share/tidewell/TWSkills/skills/play-console-questionnaires/scripts/validate_answers.py";
}

TEST(AnswersIOTest, DottedKeys) {
  const std::vector<std::pair<std::string, std::string>> refused{
      {"a..b", "invalid dotted key (empty segment)"},   {".a", "invalid dotted key segment ''"},
      {"a.", "invalid dotted key segment ''"},           {"", "invalid dotted key segment ''"},
      {"a.1b", "invalid dotted key segment '1b'"},       {"items[0]", "invalid dotted key segment 'items[0]'"}};
  for (const auto& [key, message] : refused) {
    const AnswersError error = answersFailure([&key = key] { AnswersIO::dottedKeySegments(key); });
    EXPECT_EQ(error.status, 400) << key;
    EXPECT_EQ(error.detail, message) << key;
  }
  EXPECT_EQ(AnswersIO::dottedKeySegments("a.b-c_d"), (std::vector<std::string>{"a", "b-c_d"}));
  EXPECT_EQ(AnswersIO::dottedKeySegments("_x.Y9"), (std::vector<std::string>{"_x", "Y9"}));
}

TEST(AnswersIOTest, WritingAtADottedKey) {
  const OrderedJSON written = AnswersIO::settingValueAtDottedKey(
      OrderedJSON::parse(R"({"meta":{}})"), {"publishing", "privacy_policy_url"}, OrderedJSON("x"));
  EXPECT_EQ(written, OrderedJSON::parse(R"({"meta":{},"publishing":{"privacy_policy_url":"x"}})"));

  const auto failure = [](const std::string& document, std::vector<std::string> segments) {
    return answersFailure([&] { AnswersIO::settingValueAtDottedKey(OrderedJSON::parse(document), segments, OrderedJSON()); });
  };
  EXPECT_EQ(failure("[]", {"a"}).detail, "parent of leaf is not an object");
  EXPECT_EQ(failure(R"({"a":{"b":3}})", {"a", "b", "c"}).detail, "cannot descend into non-object at 'a.b'");
  EXPECT_EQ(failure(R"({"a":"s"})", {"a", "b", "c"}).status, 422);
  EXPECT_EQ(failure(R"({"a":"s"})", {"a", "b", "c"}).detail, "cannot descend into non-object at 'a'");

  const OrderedJSON document = OrderedJSON::parse(R"({"a":{"b":null}})");
  ASSERT_NE(AnswersIO::valueAtDottedKey(document, "a.b"), nullptr);
  EXPECT_TRUE(AnswersIO::valueAtDottedKey(document, "a.b")->isNull());
  EXPECT_EQ(AnswersIO::valueAtDottedKey(document, "a..b"), nullptr);
  EXPECT_EQ(AnswersIO::valueAtDottedKey(document, "a.b.c"), nullptr);
}

TEST(AnswersIOTest, ReviewMarkersAndTheirReasons) {
  const OrderedJSON document = OrderedJSON::parse(R"({
    "url": "__REVIEW__: confirm the URL",
    "bare": "__REVIEW__",
    "colons": "__REVIEW__ ::",
    "prose": "see __REVIEW__",
    "notes": {"__REVIEW__": "a note, not a marker"},
    "privacy_labels": {"data_types": ["email", "__REVIEW__:\tcheck this\t"]}
  })");
  const std::vector<ReviewMarker> expected{{"url", "confirm the URL"},
                                           {"bare", "(no reason given)"},
                                           {"colons", "(no reason given)"},
                                           {"privacy_labels.data_types[1]", "check this"}};
  EXPECT_EQ(AnswersIO::reviewMarkers(document), expected);
}

TEST(AnswersIOTest, ReadingFailuresAndTheMissingFile) {
  test::TempDir dir;
  EXPECT_EQ(AnswersIO::readAndroid(dir.path()), OrderedJSON::object());
  EXPECT_FALSE(fs::exists(dir.path() / "answers.json"));

  test::writeFile(dir.path() / "answers.json", "{\"a\" 1}");
  EXPECT_EQ(answersFailure([&] { AnswersIO::readAndroid(dir.path()); }).detail,
            "answers.json is malformed: expected ':' at 5");
  test::writeFile(dir.path() / "ios-answers.json", "{\"a\":\"\xff\"}");
  EXPECT_EQ(answersFailure([&] { AnswersIO::readIos(dir.path()); }).detail, "ios-answers.json is not valid UTF-8");
  test::writeFile(dir.path() / "answers.json", "[]");
  EXPECT_EQ(AnswersIO::readAndroid(dir.path()), OrderedJSON(OrderedJSON::Array{}));

  // A FIFO in place of the file is refused at once instead of hanging the reader.
  fs::remove(dir.path() / "answers.json");
  ASSERT_EQ(::mkfifo((dir.path() / "answers.json").c_str(), 0600), 0);
  const AnswersError fifo = answersFailure([&] { AnswersIO::readAndroid(dir.path()); });
  EXPECT_EQ(fifo.status, 500);
  EXPECT_EQ(fifo.detail, "answers.json could not be read: not a regular file");
}

TEST(AnswersIOTest, IosReadsAreCompletedFromTheDefaultDocumentOnce) {
  test::TempDir dir;
  test::writeFile(dir.path() / "ios-answers.json",
                  R"({"privacy_labels": {"data_types_collected": ["x"]}, "age_rating": {"advertising": true, "asc": {}},
                      "content_rights": {}})");
  const OrderedJSON read = AnswersIO::readIos(dir.path());
  const auto& pairs = *read.objectPairs();
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs.back().first, "export_compliance");
  EXPECT_EQ(read.value("privacy_labels")->value("__REVIEW__"), nullptr);
  EXPECT_EQ(*read.value("age_rating")->objectPairs()->back().second.boolValue(), false);
  EXPECT_EQ(read.value("age_rating")->objectPairs()->back().first, "contests");
  EXPECT_EQ(read.value("age_rating")->value("asc")->objectPairs()->size(), 0u);  // one level deep only
  const std::string rewritten = test::readFile(dir.path() / "ios-answers.json");
  EXPECT_EQ(rewritten, read.serialized() + "\n");
  EXPECT_FALSE(AnswersIO::backfillIos(read).second);
}

TEST(AnswersIOTest, NewIosFileMatchesTheGoldenDocument) {
  test::TempDir dir;
  AnswersIO::initIosFromArchetype(dir.path(), "utility_app", false);
  EXPECT_EQ(test::readFile(dir.path() / "ios-answers.json"),
            test::readFile(fs::path(TW_FIXTURES_DIR) / "questionnaires/ios-answers.default.json"));

  EXPECT_EQ(answersFailure([&] { AnswersIO::initIosFromArchetype(dir.path(), "game_no_ads", false); }).status, 409);
  const OrderedJSON forced = AnswersIO::initIosFromArchetype(dir.path(), "game_no_ads", true);
  EXPECT_EQ(*forced.value("meta")->value("archetype")->stringValue(), "game_no_ads");
  EXPECT_EQ(forced.objectPairs()->front().first, "meta");
}

TEST(AnswersIOTest, AndroidFileFromTheShippedTemplate) {
  test::TempDir dir;
  const std::string script = shippedScript().string();
  const OrderedJSON created = AnswersIO::initAndroidFromArchetype(dir.path(), "social_feed", script, false);
  EXPECT_EQ(created.value("_comment"), nullptr);
  EXPECT_EQ(*created.value("meta")->value("archetype")->stringValue(), "social_feed");
  const std::string saved = test::readFile(dir.path() / "answers.json");
  EXPECT_EQ(saved, created.serialized() + "\n");
  EXPECT_EQ(saved.find("\\/"), std::string::npos);

  EXPECT_EQ(answersFailure([&] { AnswersIO::initAndroidFromArchetype(dir.path(), "social_feed", script, false); }).detail,
            "answers.json already exists — pass force=true to overwrite");
  EXPECT_EQ(answersFailure([&] { AnswersIO::initAndroidFromArchetype(dir.path(), "x", std::nullopt, true); }).detail,
            "validate_answers skill path not configured");
  const AnswersError missing =
      answersFailure([&] { AnswersIO::initAndroidFromArchetype(dir.path(), "no_such_kind", script, true); });
  EXPECT_EQ(missing.detail.rfind("archetype template missing at ", 0), 0u);
}

}  // namespace
}  // namespace tw
