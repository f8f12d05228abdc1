#include <gtest/gtest.h>

#include "DomainTestSupport.hpp"
#include "TWDomain/ProjectReader.hpp"

using namespace tw;
using tw::test::TempDir;
using tw::test::writeFile;

namespace {

JSONValue allAndroidSections() {
  JSONValue answers = JSONValue::object();
  for (const auto& key : ProjectReader::androidQuestionnaireKeys()) answers.set(key, JSONValue::object({{"done", true}}));
  return answers;
}

ProjectReader::Dictionary marks(std::initializer_list<std::pair<const std::string, JSONValue>> entries) {
  JSONValue section = JSONValue::object({{"notes", JSONValue::object({{"questionnaire_statuses", JSONValue::object(entries)}})}});
  return *section.objectValue();
}

}  // namespace

TEST(QuestionnaireStatus, FileStates) {
  TempDir dir;
  const auto& keys = ProjectReader::androidQuestionnaireKeys();
  EXPECT_EQ(ProjectReader::questionnaireStatus(dir.path(), "answers.json", keys, marks({{"x", "submitted"}})),
            std::make_pair(QuestionnaireStatus::empty, std::int64_t{0}));
  writeFile(dir / "answers.json", "[1]");
  EXPECT_EQ(ProjectReader::androidQuestionnaireStatus(dir.path()),
            std::make_pair(QuestionnaireStatus::drafting, std::int64_t{0}));
  writeFile(dir / "answers.json", allAndroidSections().encoded());
  EXPECT_EQ(ProjectReader::androidQuestionnaireStatus(dir.path()),
            std::make_pair(QuestionnaireStatus::ready, std::int64_t{8}));
}

TEST(QuestionnaireStatus, SectionsThatDoNotCount) {
  const std::vector<JSONValue> spoilers = {
      JSONValue::object(),
      JSONValue::parse(R"({"a": [{"b": ["__REVIEW__"]}]})"),
      JSONValue::parse(R"({"__REVIEW__": 1})"),
      JSONValue("text"),
      JSONValue(3),
  };
  for (const auto& spoiler : spoilers) {
    TempDir dir;
    JSONValue answers = allAndroidSections();
    answers.set("ads", spoiler);
    writeFile(dir / "answers.json", answers.encoded());
    EXPECT_EQ(ProjectReader::androidQuestionnaireStatus(dir.path()),
              std::make_pair(QuestionnaireStatus::drafting, std::int64_t{7}))
        << spoiler.encoded();
  }
  TempDir dir;
  JSONValue answers = allAndroidSections();
  answers.set("ads", JSONValue::object({{"note", "please __REVIEW__ later"}}));
  writeFile(dir / "answers.json", answers.encoded());
  EXPECT_EQ(ProjectReader::androidQuestionnaireStatus(dir.path()).first, QuestionnaireStatus::ready);
}

TEST(QuestionnaireStatus, SubmissionMarks) {
  TempDir dir;
  const auto& keys = ProjectReader::iosQuestionnaireKeys();
  writeFile(dir / "ios-answers.json", R"({"age_rating": {"x": 1}})");
  EXPECT_EQ(ProjectReader::questionnaireStatus(dir.path(), "ios-answers.json", keys,
                                               marks({{"a", "submitted"}, {"b", "submitted"}})),
            std::make_pair(QuestionnaireStatus::submitted, std::int64_t{2}));
  EXPECT_EQ(ProjectReader::questionnaireStatus(
                dir.path(), "ios-answers.json", keys,
                marks({{"a", "submitted"}, {"b", "submitted"}, {"c", "submitted"}, {"d", "submitted"}, {"e", "submitted"}})),
            std::make_pair(QuestionnaireStatus::submitted, std::int64_t{5}));
  EXPECT_EQ(ProjectReader::questionnaireStatus(dir.path(), "ios-answers.json", keys, marks({{"a", "draft"}})),
            std::make_pair(QuestionnaireStatus::drafting, std::int64_t{1}));

  writeFile(dir / ".tovrik-state.json",
            R"({"ios": {"notes": {"questionnaire_statuses": {"age_rating": "submitted"}}}})");
  EXPECT_EQ(ProjectReader::iosQuestionnaireStatus(dir.path()),
            std::make_pair(QuestionnaireStatus::submitted, std::int64_t{1}));
}

TEST(QuestionnaireStatus, ReviewMarkerSearch) {
  EXPECT_TRUE(ProjectReader::containsReviewMarker(JSONValue("__REVIEW__")));
  EXPECT_FALSE(ProjectReader::containsReviewMarker(JSONValue("__REVIEW__ later")));
  EXPECT_FALSE(ProjectReader::containsReviewMarker(JSONValue::object()));
  // The deepest document the parser accepts is searched to the bottom.
  std::string deep = std::string(500, '[') + "\"__REVIEW__\"" + std::string(500, ']');
  EXPECT_TRUE(ProjectReader::containsReviewMarker(JSONValue::parse(deep)));
}
