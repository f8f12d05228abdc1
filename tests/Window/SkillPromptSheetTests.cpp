#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "TWDomain/Handoffs/PromptBuilder.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/SkillPromptSheet.hpp"
#include "WindowFixture.hpp"
#include "tests/support/TestFiles.hpp"

namespace tw::testing {
namespace {

struct BuildCall {
  std::string feature;
  std::optional<std::string> locale;
};

class SkillPromptSheetTest : public ::testing::Test {
 protected:
  void SetUp() override { offscreenApplication(); }

  SkillPromptSession session() {
    return {"Weather Now", "weather_now", "/tmp/weather_now", std::string("com.example.weather"),
            [this](const std::string& prompt) { injected_.push_back(prompt); }};
  }
  SkillPromptSource source(std::vector<std::string> keys) {
    SkillPromptSource built;
    built.featureKeys = std::move(keys);
    built.build = [this](const std::string& appID, const std::string& feature, const std::filesystem::path& cwd,
                         const std::optional<std::string>& pkg, const std::optional<std::string>& locale) {
      EXPECT_EQ(appID, "weather_now");
      EXPECT_EQ(cwd, "/tmp/weather_now");
      EXPECT_EQ(pkg, "com.example.weather");
      calls_.push_back({feature, locale});
      if (feature == "privacy_policy_auto") {
        return SkillPromptSource::Response{true, "Write the privacy policy for " + locale.value_or("every locale"),
                                           {"docs/privacy.md", "docs/privacy.html", "web/privacy.html"}};
      }
      if (feature == "metadata_writeback") return SkillPromptSource::Response{false, "The skill is missing.", {}};
      throw std::runtime_error("unknown feature '" + feature + "'");
    };
    return built;
  }
  template <class T>
  static T* part(QWidget& sheet, const char* name) {
    return sheet.findChild<T*>(QString::fromLatin1(name));
  }

  std::vector<std::string> injected_;
  std::vector<BuildCall> calls_;
};

TEST_F(SkillPromptSheetTest, ThePreviewFollowsTheTemplateAndTheLocale) {
  SkillPromptSheet sheet(session(), source({"privacy_policy_auto", "metadata_writeback"}));
  sheet.show();
  EXPECT_EQ(sheet.size(), QSize(680, 520));
  ASSERT_FALSE(calls_.empty());
  EXPECT_EQ(calls_.back().feature, "privacy_policy_auto");
  EXPECT_EQ(calls_.back().locale, std::nullopt);
  auto* preview = part<QPlainTextEdit>(sheet, "prompt-modal-preview");
  auto* targets = part<QLabel>(sheet, "prompt-modal-targets");
  auto* notice = part<InlineNotice>(sheet, "prompt-modal-skill-missing");
  EXPECT_EQ(preview->toPlainText(), "Write the privacy policy for every locale");
  EXPECT_EQ(targets->text(), "target: docs/privacy.md, docs/privacy.html, web/privacy.html");
  EXPECT_FALSE(notice->isVisible());
  saveScreenshot(&sheet, "skill-prompt-sheet");

  auto* locale = part<QLineEdit>(sheet, "prompt-modal-locale");
  locale->setText(QStringLiteral(" \tde-DE  "));
  EXPECT_EQ(calls_.back().locale, "de-DE");
  EXPECT_EQ(preview->toPlainText(), "Write the privacy policy for de-DE");
  locale->setText(QStringLiteral("   "));
  EXPECT_EQ(calls_.back().locale, std::nullopt);

  // A template whose skill is not shipped still gives a prompt, with the caution above it.
  part<QComboBox>(sheet, "prompt-modal-template")->setCurrentIndex(1);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_FALSE(targets->isVisible());
  EXPECT_TRUE(part<QPushButton>(sheet, "prompt-modal-inject")->isEnabled());
  saveScreenshot(&sheet, "skill-prompt-sheet-skill-missing");
}

TEST_F(SkillPromptSheetTest, InjectClosesAtOnceAndTheSessionGetsThePromptAfterwards) {
  SkillPromptSheet sheet(session(), source({"privacy_policy_auto"}));
  sheet.show();
  QTest::keyClick(&sheet, Qt::Key_Return);
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_TRUE(injected_.empty());  // the session types it in on the next turn
  ASSERT_TRUE(pumpUntil([&] { return injected_.size() == 1; }));
  EXPECT_EQ(injected_[0], "Write the privacy policy for every locale");

  SkillPromptSheet cancelled(session(), source({"privacy_policy_auto"}));
  cancelled.show();
  QTest::keyClick(&cancelled, Qt::Key_Escape);
  EXPECT_FALSE(cancelled.isVisible());
  QTest::qWait(10);
  EXPECT_EQ(injected_.size(), 1u);
}

TEST_F(SkillPromptSheetTest, APromptThatCannotBeBuiltShowsWhyAndSendsNothing) {
  SkillPromptSheet sheet(session(), source({}));
  sheet.show();
  EXPECT_EQ(calls_.back().feature, "");
  EXPECT_TRUE(part<QWidget>(sheet, "prompt-modal-unavailable")->isVisible());
  EXPECT_EQ(part<QLabel>(sheet, "prompt-modal-error")->text(), "unknown feature ''");
  auto* inject = part<QPushButton>(sheet, "prompt-modal-inject");
  EXPECT_FALSE(inject->isEnabled());
  QTest::keyClick(&sheet, Qt::Key_Return);
  EXPECT_TRUE(sheet.isVisible());
  saveScreenshot(&sheet, "skill-prompt-sheet-unavailable");
  QTest::qWait(10);
  EXPECT_TRUE(injected_.empty());
}

// The shipped prompt builder: every template of its table, and a skills folder without the
// skill gives the prompt that explains what is missing.
TEST_F(SkillPromptSheetTest, TheShippedBuilderFillsThePickerAndPreview) {
  testsupport::TempDir skills("tw-no-skills");
  SkillPromptSheet sheet(session(), SkillPromptSource::fromPromptBuilder(skills.path));
  sheet.show();
  auto* picker = part<QComboBox>(sheet, "prompt-modal-template");
  ASSERT_EQ(picker->count(), static_cast<int>(PromptBuilder::featureKeys().size()));
  EXPECT_EQ(picker->itemText(0).toStdString(), PromptBuilder::featureKeys().front());
  EXPECT_FALSE(part<QPlainTextEdit>(sheet, "prompt-modal-preview")->toPlainText().isEmpty());
  EXPECT_TRUE(part<InlineNotice>(sheet, "prompt-modal-skill-missing")->isVisible());
  part<QLineEdit>(sheet, "prompt-modal-locale")->setText(QStringLiteral("not a locale!"));
  EXPECT_TRUE(part<QWidget>(sheet, "prompt-modal-unavailable")->isVisible());
  EXPECT_FALSE(part<QPushButton>(sheet, "prompt-modal-inject")->isEnabled());
  saveScreenshot(&sheet, "skill-prompt-sheet-bad-locale");
}

}  // namespace
}  // namespace tw::testing
