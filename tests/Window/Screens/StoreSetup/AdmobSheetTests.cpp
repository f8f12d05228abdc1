#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <deque>

#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Screens/StoreSetup/AdmobModalViews.hpp"
#include "Tidewell/Window/Screens/StoreSetup/SkillPromptModel.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

// The hand-off start is recorded and answers as the test says; both thread hops are queues.
struct AdmobSheetFixture : ::testing::Test {
  std::deque<std::function<void(std::stop_token)>> background;
  std::deque<std::function<void()>> main;
  std::vector<HandoffService::Request> sent;
  std::optional<std::string> startFailure;
  std::string agent = "Claude";
  std::vector<std::tuple<ToastTone, std::string, std::optional<std::string>>> toasts;
  int closes = 0;

  void SetUp() override { offscreenApplication(); }

  std::shared_ptr<SkillPromptModel> model(const char* feature) {
    SkillPromptModel::Backend backend;
    backend.start = [this](const HandoffService::Request& request, const AppSummary& app) {
      EXPECT_EQ(app.path, "/projects/weather");
      sent.push_back(request);
      if (startFailure) throw std::runtime_error(*startFailure);
    };
    backend.agentName = [this] { return agent; };
    backend.toast = [this](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
      toasts.emplace_back(tone, title, detail);
    };
    backend.background = [this](std::function<void(std::stop_token)> work) { background.push_back(std::move(work)); };
    backend.toMain = [this](std::function<void()> task) { main.push_back(std::move(task)); };
    AppSummary app;
    app.id = "weather";
    app.path = "/projects/weather";
    app.name = "Weather Now";
    return std::make_shared<SkillPromptModel>(std::move(backend), app, feature);
  }
  void settle() {
    while (!background.empty() || !main.empty()) {
      while (!background.empty()) {
        auto work = std::move(background.front());
        background.pop_front();
        work({});
      }
      while (!main.empty()) {
        auto task = std::move(main.front());
        main.pop_front();
        task();
      }
    }
  }
  template <class W = QWidget>
  static W* find(QWidget* sheet, const QString& name) {
    return sheet->findChild<W*>(name);
  }
};

TEST_F(AdmobSheetFixture, TheRequestCarriesTheBlockOnlyWhenItSaysSomething) {
  const auto bare = SkillPromptModel::request("weather", "setup_admob", std::nullopt);
  EXPECT_TRUE(bare.params.empty());
  EXPECT_TRUE(SkillPromptModel::request("weather", "setup_admob", std::string(" \n\t")).params.empty());
  const auto full = SkillPromptModel::request("weather", "setup_admob", std::string("\nios: x\n"));
  ASSERT_EQ(full.params.count("contextBlock"), 1u);
  EXPECT_EQ(full.params.at("contextBlock"), JSONValue("\nios: x\n"));  // not trimmed
  EXPECT_EQ(full.appId, "weather");
  EXPECT_TRUE(full.inject && full.openPanel && full.evict);
  EXPECT_FALSE(full.restart || full.portfolio || full.agent || full.model);
}

TEST_F(AdmobSheetFixture, TheFullSheetSendsItsAnswersAndClosesOnSuccess) {
  agent = "Codex";
  AdmobFullModalView sheet(model(AdmobFullModalView::feature), [this] { ++closes; });
  sheet.show();
  EXPECT_TRUE(find<QLabel>(&sheet, "admob-help")->text().contains(QStringLiteral("Leave blank and Codex will ask.")));
  find<QPushButton>(&sheet, "admob-add-unit")->click();  // left untouched: not sent
  EXPECT_EQ(sheet.contextBlock(),
            "android_admob_app_id: (skip)\nios_admob_app_id: (skip)\nuse_test_ids_in_debug: yes\n"
            "ad_units: (skip — let the skill ask)");
  QApplication::processEvents();
  saveScreenshot(&sheet, "admob-full-sheet");
  QTest::keyClicks(find<QLineEdit>(&sheet, "admob-android-app-id"), " ca-app-pub-1~2 ");
  find<QCheckBox>(&sheet, "admob-test-ids")->click();
  find<QPushButton>(&sheet, "skill-form-run")->click();
  EXPECT_FALSE(find<QPushButton>(&sheet, "sheet-cancel")->isEnabled());
  EXPECT_EQ(find<QPushButton>(&sheet, "skill-form-run")->text(), QStringLiteral("Sending…"));
  sheet.reject();  // Escape does nothing while sending
  EXPECT_EQ(closes, 0);
  settle();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].feature, "setup_admob");
  EXPECT_EQ(sent[0].params.at("contextBlock"),
            JSONValue("android_admob_app_id: ca-app-pub-1~2\nios_admob_app_id: (skip)\nuse_test_ids_in_debug: no\n"
                      "ad_units: (skip — let the skill ask)"));
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0], (std::tuple<ToastTone, std::string, std::optional<std::string>>{ToastTone::ok, "Sent to Codex",
                                                                                        "setup_admob"}));
  EXPECT_EQ(closes, 1);
}

TEST_F(AdmobSheetFixture, AFailedHandOffStaysInTheFooter) {
  startFailure = "no agent session";
  AdmobFullModalView sheet(model(AdmobFullModalView::feature), [this] { ++closes; });
  sheet.show();
  find<QPushButton>(&sheet, "skill-form-run-bare")->click();
  settle();
  EXPECT_TRUE(sent[0].params.empty());
  EXPECT_EQ(find<QLabel>(&sheet, "skill-form-error")->text(), QStringLiteral("Failed to inject prompt: no agent session"));
  EXPECT_TRUE(find<QPushButton>(&sheet, "skill-form-run")->isEnabled());
  EXPECT_EQ(find<QPushButton>(&sheet, "skill-form-run")->text(), QStringLiteral("Run with these values"));
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(toasts.empty());
  QApplication::processEvents();
  saveScreenshot(&sheet, "admob-full-failed");
}

TEST_F(AdmobSheetFixture, TheIosSheetPrefillsOnlyWhatIsEmpty) {
  AdmobIosModalView::Prefill prefill;
  prefill.skill.adUnits = {{std::nullopt, "ca-app-pub-1/2", true, "", ""}};
  prefill.iosAppId = "ca-app-pub-9~9";
  int reads = 0;
  auto reader = [&](const std::string& path, std::function<void(AdmobIosModalView::Prefill)> done) {
    EXPECT_EQ(path, "/projects/weather");
    ++reads;
    done(prefill);
  };
  AdmobIosModalView sheet(model(AdmobIosModalView::feature), reader, [this] { ++closes; });
  sheet.show();
  ASSERT_EQ(reads, 1);
  EXPECT_EQ(find<QLineEdit>(&sheet, "admob-ios-app-id")->text(), QStringLiteral("ca-app-pub-9~9"));
  EXPECT_EQ(find<QPlainTextEdit>(&sheet, "admob-att-description")->toPlainText().toStdString(),
            std::string(SkillPrefill::AdmobIosPrefill::defaultAttUsageDescription));
  QComboBox* format = nullptr;
  for (auto* box : sheet.findChildren<QComboBox*>())
    if (box->objectName().startsWith(QStringLiteral("admob-unit-format-"))) format = box;
  ASSERT_TRUE(format);
  const QString suffix = format->objectName().mid(QStringLiteral("admob-unit-format-").size());
  EXPECT_EQ(suffix.size(), 6);
  EXPECT_EQ(format->currentText(), QStringLiteral("banner"));
  auto* android = find<QLineEdit>(&sheet, QStringLiteral("admob-unit-android-") + suffix);
  EXPECT_FALSE(android->isEnabled());
  ASSERT_TRUE(dynamic_cast<QGraphicsOpacityEffect*>(android->graphicsEffect()));
  EXPECT_DOUBLE_EQ(static_cast<QGraphicsOpacityEffect*>(android->graphicsEffect())->opacity(), 0.6);
  auto* remove = find<QToolButton>(&sheet, QStringLiteral("admob-unit-remove-") + suffix);
  format->setCurrentIndex(2);
  EXPECT_EQ(remove->accessibleName(), QStringLiteral("Remove rewarded row"));
  EXPECT_TRUE(find(&sheet, QStringLiteral("admob-unit-placement-") + suffix));  // same suffix, unchanged
  EXPECT_EQ(sheet.contextBlock(),
            "ios_admob_app_id: ca-app-pub-9~9\natt_usage_description: \"" +
                std::string(SkillPrefill::AdmobIosPrefill::defaultAttUsageDescription) +
                "\"\nad_units:\n  - format=rewarded android=ca-app-pub-1/2");
  QApplication::processEvents();
  saveScreenshot(&sheet, "admob-ios-sheet");

  // Shown again: the typed id stays, the emptied list is filled again.
  find<QLineEdit>(&sheet, "admob-ios-app-id")->setText(QStringLiteral("typed"));
  remove->click();
  EXPECT_NE(sheet.contextBlock().find("ad_units: (skip — let the skill ask)"), std::string::npos);
  sheet.hide();
  sheet.show();
  EXPECT_EQ(find<QLineEdit>(&sheet, "admob-ios-app-id")->text(), QStringLiteral("typed"));
  EXPECT_NE(sheet.contextBlock().find("android=ca-app-pub-1/2"), std::string::npos);
}

}  // namespace
}  // namespace tw::testing
