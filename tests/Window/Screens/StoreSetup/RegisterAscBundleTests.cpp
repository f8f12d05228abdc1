#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <deque>

#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Screens/StoreSetup/RegisterAscBundleModal.hpp"
#include "tests/Window/WindowFixture.hpp"

namespace tw::testing {
namespace {

using Facts = RegisterAscBundleModel::Facts;
using Toast = std::tuple<ToastTone, std::string, std::optional<std::string>>;

struct RegisterBundleFixture : ::testing::Test {
  std::deque<std::function<void(std::stop_token)>> background;
  std::deque<std::function<void()>> main;
  std::optional<std::string> glob = std::string("~/keys/AuthKey_*.p8");
  std::optional<std::string> keyFile = std::string("/home/me/keys/AuthKey_A.p8");
  std::vector<std::tuple<std::string, std::string, std::string>> requests;
  std::optional<std::string> failure;
  RegisterAscAppResult answer{"com.example.weather", "REC1", false, std::nullopt};
  std::vector<std::string> refreshed;
  std::vector<Toast> toasts;
  Facts facts{std::string("com.example.weather"), true, true, std::string(" com.example.weather ")};

  RegisterAscBundleModel::Backend backend() {
    RegisterAscBundleModel::Backend fake;
    fake.keyGlob = [this] { return glob; };
    fake.resolveKey = [this](const std::optional<std::string>&) { return keyFile; };
    fake.registerBundle = [this](const std::string& key, const std::string& bundle, const std::string& label) {
      requests.emplace_back(key, bundle, label);
      if (failure) throw std::runtime_error(*failure);
      return answer;
    };
    fake.refreshAfter = [this](const std::string& bundle) { refreshed.push_back(bundle); };
    fake.toast = [this](ToastTone tone, const std::string& title, const std::optional<std::string>& detail) {
      toasts.emplace_back(tone, title, detail);
    };
    fake.background = [this](std::function<void(std::stop_token)> work) { background.push_back(std::move(work)); };
    fake.toMain = [this](std::function<void()> task) { main.push_back(std::move(task)); };
    return fake;
  }
  std::shared_ptr<RegisterAscBundleModel> model(std::string name = "Weather Now") {
    AppSummary app;
    app.id = "weather";
    app.path = "/projects/weather";
    app.name = std::move(name);
    return std::make_shared<RegisterAscBundleModel>(backend(), app, facts);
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
};

TEST_F(RegisterBundleFixture, BlockersComeInOrder) {
  struct Case {
    Facts facts;
    std::optional<std::string> blocker;
  };
  const std::vector<Case> cases{
      {{std::nullopt, true, true, std::string("com.x")}, "Wire iOS signing first — no Appfile / bundle id detected."},
      {{std::string("com.x"), true, false, std::nullopt}, "Appfile is missing — wire iOS signing first."},
      {{std::string("com.x"), true, true, std::string("  ")}, "Appfile has no app_identifier — re-run iOS signing setup."},
      {{std::string("com.x"), false, true, std::string("com.x")},
       "No App Store Connect API key yet. " + RegisterAscBundleModel::keySetupHint()},
      {{std::string("com.x"), true, true, std::string("com.x")}, std::nullopt},
  };
  for (const auto& c : cases) {
    facts = c.facts;
    EXPECT_EQ(model()->blocker(), c.blocker);
  }
}

TEST_F(RegisterBundleFixture, TheLabelIsCutAndCheckedInCharacters) {
  const std::string long90(90, 'a');
  auto made = model(long90);
  EXPECT_EQ(made->bundleIdName(), std::string(80, 'a'));
  EXPECT_TRUE(made->isNameValid());
  made->setBundleIdName(std::string(81, 'b'));
  EXPECT_FALSE(made->isNameValid());
  made->setBundleIdName("   ");
  EXPECT_FALSE(made->isNameValid());
  made->setBundleIdName(std::string(80, 'c') + "  ");
  EXPECT_TRUE(made->isNameValid());
  std::string accents;
  for (int i = 0; i < 80; ++i) accents += "e\xCC\x81";  // e + combining acute: one character each
  made->setBundleIdName(accents);
  EXPECT_TRUE(made->isNameValid());
}

TEST_F(RegisterBundleFixture, MismatchIgnoresSpacesButNotCase) {
  EXPECT_FALSE(model()->bundleIdMismatch());
  facts.appfileBundleID = "com.example.Weather";
  EXPECT_EQ(model()->bundleIdMismatch(), std::make_pair(std::string("com.example.Weather"), std::string("com.example.weather")));
  EXPECT_EQ(model()->displayBundleId(), "com.example.Weather");
}

TEST_F(RegisterBundleFixture, RegistersOnceAndRefreshesAfterwards) {
  auto made = model();
  made->setBundleIdName("  Weather  ");
  made->registerBundle();
  EXPECT_TRUE(made->registering());
  made->registerBundle();  // a second call while in flight sends nothing
  settle();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], std::make_tuple(std::string("/home/me/keys/AuthKey_A.p8"), std::string("com.example.weather"),
                                         std::string("Weather")));
  EXPECT_EQ(made->result(), answer);
  EXPECT_FALSE(made->canRegister());
  EXPECT_EQ(refreshed, std::vector<std::string>{"com.example.weather"});
  made->announceResult();
  EXPECT_EQ(toasts, (std::vector<Toast>{{ToastTone::ok, "Bundle id registered — Weather Now",
                                         "bundle com.example.weather · finish the listing on App Store Connect"}}));
}

TEST_F(RegisterBundleFixture, AFailureOrAVanishedKeyLeavesTheFormOpen) {
  keyFile.reset();
  auto made = model();
  made->registerBundle();
  EXPECT_FALSE(made->registering());
  EXPECT_EQ(made->errorDetail(),
            "No App Store Connect API key matches ~/keys/AuthKey_*.p8. Check it in Settings → Keys & credentials.");
  keyFile = "/k.p8";
  failure = "ASC HTTP 409: bundle id taken";
  made->registerBundle();
  EXPECT_FALSE(made->errorDetail());
  settle();
  EXPECT_EQ(made->errorDetail(), "ASC HTTP 409: bundle id taken");
  EXPECT_FALSE(made->result());
  EXPECT_TRUE(made->canRegister());
}

TEST_F(RegisterBundleFixture, TheSheetShowsTheFormThenTheAnswer) {
  offscreenApplication();
  int closes = 0;
  int chrome = 0;
  facts.appfileBundleID = "com.example.app";
  RegisterAscBundleModal sheet(model(), [&] { ++closes; }, [&] { ++chrome; }, {});
  sheet.show();
  EXPECT_TRUE(sheet.findChild<QWidget*>(QStringLiteral("register-bundle-mismatch")));
  auto* name = sheet.findChild<QLineEdit*>(QStringLiteral("register-bundle-name"));
  auto* counter = sheet.findChild<QLabel*>(QStringLiteral("register-bundle-counter"));
  auto* submit = sheet.findChild<QPushButton*>(QStringLiteral("register-bundle-submit"));
  EXPECT_EQ(counter->text(), QStringLiteral("11/80"));
  name->setText(QString(81, QLatin1Char('x')));
  Q_EMIT name->textEdited(name->text());
  EXPECT_EQ(counter->text(), QStringLiteral("81/80"));
  EXPECT_TRUE(counter->property("over").toBool());
  EXPECT_FALSE(submit->isEnabled());
  name->setText(QString(80, QLatin1Char('x')) + QStringLiteral("  "));
  Q_EMIT name->textEdited(name->text());
  EXPECT_TRUE(counter->property("over").toBool());
  EXPECT_TRUE(submit->isEnabled());
  QApplication::processEvents();
  saveScreenshot(&sheet, "register-bundle-form");
  submit->click();
  EXPECT_EQ(submit->text(), QStringLiteral("Registering…"));
  EXPECT_FALSE(sheet.findChild<QPushButton*>(QStringLiteral("sheet-cancel"))->isEnabled());
  sheet.reject();
  EXPECT_EQ(closes, 0);
  settle();
  ASSERT_TRUE(sheet.findChild<QWidget*>(QStringLiteral("overview-register-asc-chrome")));
  auto* done = sheet.findChild<QPushButton*>(QStringLiteral("sheet-done"));
  EXPECT_FALSE(done->property("primary").toBool());
  QApplication::processEvents();
  saveScreenshot(&sheet, "register-bundle-result");
  done->click();
  EXPECT_EQ(toasts.size(), 1u);
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace tw::testing
