// The regeneration sheet offscreen: the categories each store offers, the prompt's slot list,
// the device toggle of one screenshot, copying, and the send that closes the sheet.
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "../../WindowFixture.hpp"
#include "Tidewell/Window/Kit/Controls/RadioPicker.hpp"
#include "Tidewell/Window/Screens/RegenModal/RegenModal.hpp"

namespace tw::testing {
namespace {

// Widgets added to a shown parent appear on the next turn of the event loop.
void snap(QWidget* widget, const std::string& name) {
  QApplication::processEvents();
  saveScreenshot(widget, name);
}

using Store = RegenModal::TargetStore;
using Target = RegenModal::Target;

AppSummary shopApp() {
  AppSummary app;
  app.id = "shop";
  app.name = "Shop";
  app.path = "/projects/shop";
  return app;
}

class RegenModalTest : public ::testing::Test {
 protected:
  void SetUp() override { offscreenApplication(); }

  std::unique_ptr<RegenModal> make(Platform platform, std::optional<Target> target) {
    RegenModal::Env env;
    env.codingAgent = [this] { return agent_; };
    env.inFlight = [this](const std::string& key) { return inFlight_.count(key) > 0; };
    env.send = [this](const std::string& key, bool codex, const std::string& name, const std::string& prompt) {
      sends_.push_back({key, codex, name, prompt});
    };
    env.schedule = [this](std::chrono::milliseconds delay, std::function<void()> task) {
      delays_.push_back(delay);
      timers_.push_back(std::move(task));
    };
    auto sheet = std::make_unique<RegenModal>(env, shopApp(), platform, std::move(target));
    sheet->show();
    return sheet;
  }
  static void toggle(RegenModal& sheet, const char* name) {
    sheet.findChild<QCheckBox*>(QString::fromLatin1(name))->click();
  }
  static bool shown(RegenModal& sheet, const char* name) {
    auto* widget = sheet.findChild<QWidget*>(QString::fromLatin1(name));
    return widget && widget->isVisibleTo(&sheet);
  }

  struct Send {
    std::string key;
    bool codex;
    std::string name, prompt;
  };
  std::optional<std::string> agent_;
  std::set<std::string> inFlight_;
  std::vector<Send> sends_;
  std::vector<std::chrono::milliseconds> delays_;
  std::vector<std::function<void()>> timers_;
};

TEST_F(RegenModalTest, CategoriesFollowTheStoreAndAllChosenMeansTheFullSet) {
  auto sheet = make(Platform::android, std::nullopt);
  EXPECT_EQ(sheet->targetStore(), Store::playStore);
  EXPECT_TRUE(shown(*sheet, "regen-slot-featuregraphic"));
  const AppSummary app = shopApp();
  EXPECT_EQ(sheet->prompt(), RegenPromptBuilder::assetSetPrompt(app, Store::playStore, std::nullopt));
  EXPECT_EQ(sheet->findChild<QPushButton*>("regen-run")->text(), "Run in Claude panel");
  snap(sheet.get(), "regen-categories");

  // Only the feature graphic, then App Store: nothing offered is chosen.
  sheet->findChild<QPushButton*>("regen-clear-all")->click();
  toggle(*sheet, "regen-slot-featuregraphic");
  EXPECT_EQ(sheet->prompt(),
            RegenPromptBuilder::assetSetPrompt(app, Store::playStore, std::vector<std::string>{"featureGraphic"}));
  auto* stores = sheet->findChild<RadioPicker*>("regen-target-store");
  ASSERT_EQ(stores->radioOptions().size(), 3u);
  stores->radioOptions()[1]->click();
  EXPECT_EQ(sheet->targetStore(), Store::appStore);
  EXPECT_FALSE(shown(*sheet, "regen-slot-featuregraphic"));
  EXPECT_TRUE(shown(*sheet, "regen-nothing-selected"));
  EXPECT_FALSE(sheet->findChild<QPushButton*>("regen-run")->isEnabled());
  sheet->findChild<QPushButton*>("regen-copy-prompt")->click();  // copy still works
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            RegenPromptBuilder::assetSetPrompt(app, Store::appStore, std::vector<std::string>{}));
  EXPECT_EQ(sheet->findChild<QPushButton*>("regen-copy-prompt")->text(), "Copied ✓");
  ASSERT_EQ(delays_, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1400)});
  timers_.back()();
  EXPECT_EQ(sheet->findChild<QPushButton*>("regen-copy-prompt")->text(), "Copy");
  snap(sheet.get(), "regen-nothing-selected");
  stores->radioOptions()[0]->click();
  EXPECT_FALSE(sheet->nothingSelected());  // the choice comes back with the store

  // "select all" under App Store drops the feature graphic; back on Play it stays off.
  stores->radioOptions()[1]->click();
  sheet->findChild<QPushButton*>("regen-select-all")->click();
  stores->radioOptions()[0]->click();
  EXPECT_FALSE(sheet->selectedFullSlots().count("featureGraphic"));
  toggle(*sheet, "regen-slot-icon");
  EXPECT_EQ(sheet->prompt(),
            RegenPromptBuilder::assetSetPrompt(app, Store::playStore,
                                               std::vector<std::string>{"phoneScreenshots", "sevenInchScreenshots",
                                                                        "tenInchScreenshots"}));
}

TEST_F(RegenModalTest, OneScreenshotCanCoverEveryDeviceSize) {
  Target screenshot;
  screenshot.slot = Target::Slot::single("iphone69Screenshots");
  screenshot.index = 2;
  auto sheet = make(Platform::ios, screenshot);
  EXPECT_EQ(sheet->targetStore(), Store::appStore);
  EXPECT_TRUE(RegenModal::canApplyAcrossSlots(screenshot));
  auto* across = sheet->findChild<QCheckBox*>("regen-across-slots");
  ASSERT_NE(across, nullptr);
  EXPECT_EQ(across->text(), "Regenerate this index across iPhone 6.9″ + iPad 13″ in one pass");
  across->click();
  const AppSummary app = shopApp();
  Target both = screenshot;
  both.slot = Target::Slot::multiple(RegenPromptBuilder::iosDeviceSlots());
  EXPECT_EQ(sheet->prompt(), RegenPromptBuilder::targetPrompt(app, both, Store::appStore));
  snap(sheet.get(), "regen-one-asset");

  const struct {
    const char* slot;
    std::optional<std::int64_t> index;
    bool across;
  } cases[] = {{"icon", std::nullopt, false}, {"featureGraphic", 1, false}, {"phoneScreenshots", std::nullopt, false},
               {"tenInchScreenshots", 3, true}};
  for (const auto& c : cases) {
    Target target;
    target.slot = Target::Slot::single(c.slot);
    target.index = c.index;
    EXPECT_EQ(RegenModal::canApplyAcrossSlots(target), c.across) << c.slot;
  }
}

TEST_F(RegenModalTest, RunSendsOnceUnderTheAppsKeyAndCloses) {
  agent_ = "codex";
  auto sheet = make(Platform::android, std::nullopt);
  sheet->findChild<QPushButton*>("regen-run")->click();
  ASSERT_EQ(sends_.size(), 1u);
  EXPECT_EQ(sends_[0].key, "shop/regen_assets");
  EXPECT_TRUE(sends_[0].codex);
  EXPECT_EQ(sends_[0].name, "Codex");
  EXPECT_EQ(sends_[0].prompt, sheet->prompt());
  EXPECT_FALSE(sheet->isVisible());

  inFlight_.insert("shop/regen_assets");
  auto again = make(Platform::android, std::nullopt);
  EXPECT_FALSE(again->findChild<QPushButton*>("regen-run")->isEnabled());
  again->run();
  EXPECT_EQ(sends_.size(), 1u);
  EXPECT_FALSE(again->isVisible());
}

}  // namespace
}  // namespace tw::testing
