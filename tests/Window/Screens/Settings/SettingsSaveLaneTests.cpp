// Settings saves write config.json off the GUI thread, one at a time and in the order asked.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <mutex>
#include <thread>

#include "../../WindowFixture.hpp"
#include "TWCore/AtomicFile.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSaveLane.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsScreen.hpp"

namespace tw::testing {
namespace {

class SettingsSaveLaneTest : public WindowTest {
 protected:
  struct Write {
    std::thread::id thread;
    std::string bytes;
  };
  void SetUp() override {
    WindowTest::SetUp();
    configFileWriter_ = [this](std::string_view bytes, const std::filesystem::path& file) {
      {
        std::lock_guard lock(mutex_);
        writes_.push_back({std::this_thread::get_id(), std::string(bytes)});
      }
      AtomicFile::write(std::string(bytes), file, 0600);
    };
  }
  std::vector<Write> writes() {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  std::mutex mutex_;
  std::vector<Write> writes_;
};

TEST_F(SettingsSaveLaneTest, SavesLeaveTheGuiThreadInTheOrderTheyWereAsked) {
  writeFile(root_ / "config.json", "{}");
  open();
  const auto gui = std::this_thread::get_id();
  const std::size_t before = writes().size();
  std::vector<int> finished;
  // Three saves asked back to back: each writes after the one before it, never on this thread.
  for (int i = 1; i <= 3; ++i) {
    SettingsSaveLane::shared().run(
        window_.get(),
        [services = services_, i] {
          GeneralPatch patch;
          patch.flutter = GeneralPatch::Flutter{"com.order" + std::to_string(i)};
          return services->saveGeneral(patch);
        },
        [&finished, i](bool stored) {
          EXPECT_TRUE(stored);
          finished.push_back(i);
        });
  }
  ASSERT_TRUE(pumpUntil([&] { return finished.size() == 3; }));
  EXPECT_EQ(finished, (std::vector<int>{1, 2, 3}));
  const auto all = writes();
  ASSERT_EQ(all.size(), before + 3);
  for (std::size_t i = before; i < all.size(); ++i) {
    EXPECT_NE(all[i].thread, gui) << "config.json is written off the GUI thread";
    EXPECT_NE(all[i].bytes.find("com.order" + std::to_string(i - before + 1)), std::string::npos);
  }
  EXPECT_EQ(services_->config()->flutter.org, "com.order3");
}

TEST_F(SettingsSaveLaneTest, TheSettingsPageSavesWithoutWritingOnTheGuiThread) {
  writeFile(root_ / "config.json", "{}");
  open();
  navigation_->setRoute(NavigationModel::Route::of(NavigationModel::Route::Kind::settings));
  SettingsScreen* screen = nullptr;
  ASSERT_TRUE(pumpUntil([&] {
    screen = window_->findChild<SettingsScreen*>("settings-screen");
    return screen && screen->page().stage() == SettingsPageModel::lastStage;
  }));
  const std::size_t before = writes().size();
  auto* field = find<QLineEdit>("settings-field-flutter-org");
  field->clear();
  QTest::keyClicks(field, "com.lane");
  find<QPushButton>("settings-save-flutter-org")->click();
  find<QCheckBox>("settings-auto-upload-dsyms")->click();
  ASSERT_TRUE(pumpUntil([&] {
    const auto config = services_->config();
    return config->flutter.org == "com.lane" && config->apple.autoUploadDsyms == std::optional<bool>(false);
  }));
  ASSERT_TRUE(pumpUntil([&] { return writes().size() >= before + 2; }));
  const auto all = writes();
  for (std::size_t i = before; i < all.size(); ++i) EXPECT_NE(all[i].thread, std::this_thread::get_id());
  EXPECT_NE(all.back().bytes.find("com.lane"), std::string::npos) << "the later save keeps the earlier one";
}

}  // namespace
}  // namespace tw::testing
