#include "TWDomain/Questionnaires/AnswersValidator.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "../DomainTestSupport.hpp"
#include "TWDomain/Questionnaires/AnswersIO.hpp"
#include "tests/support/ChildProcess.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Gone, or a zombie nobody has reaped yet: either way it no longer runs.
bool processEnded(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

TEST(AnswersValidatorReportTest, ParsesTheTwoLists) {
  const std::string report =
      "- ignored before any header\n"
      "Structural errors:\n"
      "\n"
      "  - data_safety: missing section\n"
      "- content_rating.category:\n"
      "- no colon here\n"
      "2 unresolved __REVIEW__ marker(s):\n"
      "- publishing.privacy_policy_url:  the URL \n"
      "- bare marker\n"
      "some trailing prose\n";
  const std::vector<ValidationIssue> expected{
      {"data_safety", "missing section", "error"},
      {"content_rating.category", "content_rating.category:", "error"},
      {"", "no colon here", "error"},
      {"publishing.privacy_policy_url", "unresolved __REVIEW__: the URL", "warning"},
      {"", "unresolved __REVIEW__: bare marker", "warning"}};
  EXPECT_EQ(AndroidAnswersValidator::parseReport(report), expected);
}

TEST(AnswersValidatorReportTest, StderrTailIsTheLastTwoLines) {
  EXPECT_EQ(AndroidAnswersValidator::stderrTail("x\n\ny\nz\n"), "y z");
  EXPECT_EQ(AndroidAnswersValidator::stderrTail(""), "");
  EXPECT_EQ(AndroidAnswersValidator::stderrTail(std::string(500, 'e')).size(), 300u);
}

TEST(IosAnswersValidatorTest, SectionsAndMarkers) {
  const AnswersValidationResult empty = IosAnswersValidator::validate(OrderedJSON::object(), true);
  ASSERT_EQ(empty.errors.size(), 4u);
  EXPECT_EQ(empty.errors[0].message, "missing iOS section 'privacy_labels'");
  EXPECT_EQ(empty.errors[3].path, "export_compliance");
  EXPECT_FALSE(empty.valid);

  OrderedJSON document = AnswersIO::defaultIosTemplate();
  document.setValue(OrderedJSON(OrderedJSON::Array{}), "age_rating");
  document.setValue(OrderedJSON("__REVIEW__:  "), "extra");
  const AnswersValidationResult shaped = IosAnswersValidator::validate(document, true);
  EXPECT_EQ(shaped.errors[0], (ValidationIssue{"age_rating", "section 'age_rating' must be an object", "error"}));
  EXPECT_EQ(shaped.errors.back(), (ValidationIssue{"extra", "unresolved __REVIEW__: (no reason)", "warning"}));

  OrderedJSON marked = OrderedJSON::object();
  for (const auto& section : IosAnswersValidator::requiredSections()) marked.setValue(OrderedJSON::object(), section);
  marked.setValue(OrderedJSON("__REVIEW__: confirm"), "note");
  EXPECT_TRUE(IosAnswersValidator::validate(marked, true).valid);
  EXPECT_FALSE(IosAnswersValidator::validate(marked, false).valid);
}

// A project with answers.json and a fake validate_answers.py that prints what the test asks and
// counts its runs.
class AndroidValidatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeFile(dir_.path() / "answers.json", "{}\n");
    validator_.runner = groupProcessRunner();
    validator_.validatorPath = [this] { return std::optional<std::string>(script().string()); };
    validator_.schemaPath = [] { return std::nullopt; };
    validator_.cache = std::make_shared<ValidatorCache>([this] { return now_; });
  }

  fs::path script() const { return dir_.path() / "validate_answers.py"; }
  int runs() const { return static_cast<int>(test::readFile(dir_.path() / "runs").size()); }

  void writeScript(const std::string& body) {
    test::writeFile(script(), "import sys, pathlib\n"
                              "runs = pathlib.Path(sys.argv[0]).parent / 'runs'\n"
                              "runs.write_text(runs.read_text() + 'x' if runs.exists() else 'x')\n"
                              "args = sys.argv[1:]\n" +
                                  body);
  }

  test::TempDir dir_;
  std::chrono::steady_clock::time_point now_{};
  AndroidAnswersValidator validator_;
};

TEST_F(AndroidValidatorTest, ReportAndExitStatusDecideValidity) {
  writeScript("print('1 unresolved __REVIEW__ marker(s):')\nprint('- a.b: check')\n"
              "sys.exit(0 if '--allow-review-markers' in args else 1)\n");
  const AnswersValidationResult allowed = validator_.validate(dir_.path(), true);
  EXPECT_TRUE(allowed.valid);
  EXPECT_EQ(allowed.errors, (std::vector<ValidationIssue>{{"a.b", "unresolved __REVIEW__: check", "warning"}}));

  const AnswersValidationResult strict = validator_.validate(dir_.path(), false);
  EXPECT_FALSE(strict.valid);
  EXPECT_EQ(strict.errors.back(), (ValidationIssue{"", "validate_answers.py exited 1 without a report", "error"}));
}

TEST_F(AndroidValidatorTest, ArgumentsNameTheAnswersFileTheSchemaAndTheFlag) {
  writeScript("print('Structural errors:')\nprint('- args: ' + '|'.join(args))\nsys.exit(1)\n");
  const fs::path schema = dir_.path() / "answers.schema.json";
  test::writeFile(schema, "{}");
  validator_.schemaPath = [&] { return std::optional<std::string>(schema.string()); };
  const AnswersValidationResult result = validator_.validate(dir_.path() / "." , true);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0].message,
            (dir_.path() / "answers.json").string() + "|--schema|" + schema.string() + "|--allow-review-markers");
}

TEST_F(AndroidValidatorTest, ResultsAreCachedPerFileFlagAndModification) {
  writeScript("sys.stderr.write('x\\n\\ny\\nz\\n')\nsys.exit(3)\n");
  const AnswersValidationResult first = validator_.validate(dir_.path(), true);
  EXPECT_EQ(first.errors.back().message, "validate_answers.py exited 3 without a report: y z");
  validator_.validate(dir_.path(), true);
  EXPECT_EQ(runs(), 1);
  validator_.validate(dir_.path(), false);
  EXPECT_EQ(runs(), 2);
  now_ += std::chrono::seconds(30);
  validator_.validate(dir_.path(), true);
  EXPECT_EQ(runs(), 3);
  test::setMtime(dir_.path() / "answers.json", 1'000'000);
  validator_.validate(dir_.path(), true);
  EXPECT_EQ(runs(), 4);
}

TEST_F(AndroidValidatorTest, MissingPiecesAreReportedNotRun) {
  fs::remove(dir_.path() / "answers.json");
  EXPECT_EQ(validator_.validate(dir_.path(), true).errors[0].message,
            "answers.json not found — initialize from an archetype first");
  test::writeFile(dir_.path() / "answers.json", "{}");
  try {
    validator_.validate(dir_.path(), true);
    ADD_FAILURE() << "a missing script validated";
  } catch (const AnswersError& error) {
    EXPECT_EQ(error.detail, "validate_answers.py missing at " + script().string());
  }
  validator_.validatorPath = [] { return std::optional<std::string>(""); };
  EXPECT_THROW(validator_.validate(dir_.path(), true), AnswersError);
}

// A script that never ends is stopped with its whole process group at the time limit.
TEST_F(AndroidValidatorTest, ARunawayScriptIsStoppedAndReported) {
  writeScript("import os, time\n"
              "child = os.fork()\n"
              "if child == 0:\n"
              "    time.sleep(600)\n"
              "    os._exit(0)\n"
              "(pathlib.Path(sys.argv[0]).parent / 'child').write_text(str(child))\n"
              "time.sleep(600)\n");
  validator_.runner = groupProcessRunner({}, 5.0);
  const AnswersValidationResult result = validator_.validate(dir_.path(), true);
  EXPECT_FALSE(result.valid);
  EXPECT_EQ(result.errors.at(0).message, "validate_answers.py did not finish within 5 seconds and was stopped");
  // On a loaded machine the script may not have reached its fork within the limit.
  const std::string childText = test::readFile(dir_.path() / "child");
  if (!childText.empty()) {
    EXPECT_TRUE(testsupport::eventually([&] { return processEnded(std::stoi(childText)); }));
  }
}

TEST_F(AndroidValidatorTest, AFloodOfOutputIsCutOff) {
  writeScript("chunk = 'x' * 65536\nwhile True:\n    sys.stdout.write(chunk)\n");
  const AnswersValidationResult result = validator_.validate(dir_.path(), true);
  EXPECT_FALSE(result.valid);
  EXPECT_EQ(result.errors.at(0).message, "validate_answers.py wrote more than 4194304 bytes and was stopped");
}

}  // namespace
}  // namespace tw
