// The settings flows that go through a modal question or a folder panel, answered the way a
// person would: the roots' remove confirmation and the GitHub Pages repository choice.
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <sstream>

#include "../../WindowFixture.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsScreen.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

// Answers the next modal dialog once it is up; polls the event loop, never sleeps.
template <class Dialog>
void answerNextModal(std::function<void(Dialog*)> answer) {
  auto* poll = new QTimer(qApp);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    answer(dialog);
  });
  poll->start();
}

class SettingsDialogFlowsTest : public WindowTest {
 protected:
  SettingsScreen* openSettings(const std::string& config) {
    writeFile(root_ / "config.json", config);
    open();
    navigation_->setRoute(NavigationModel::Route::of(NavigationModel::Route::Kind::settings));
    SettingsScreen* screen = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (screen = window_->findChild<SettingsScreen*>("settings-screen")) != nullptr; }));
    EXPECT_TRUE(pumpUntil([&] { return screen->page().stage() == SettingsPageModel::lastStage; }));
    return screen;
  }
  std::optional<std::string> toastDetail(const std::string& title) const {
    for (const auto& toast : toasts_->toasts())
      if (toast.title == title) return toast.detail;
    return std::nullopt;
  }
};

TEST_F(SettingsDialogFlowsTest, RemovingARootAsksFirstAndCancelKeepsIt) {
  const fs::path apps = home_ / "apps";
  const fs::path more = home_ / "more";
  fs::create_directories(apps);
  fs::create_directories(more);
  openSettings(R"({"portfolioRoots": [{"path": ")" + apps.string() + R"(", "label": "Apps"}, {"path": ")" +
               more.string() + R"(", "label": "More"}]})");
  const std::string removeName = "settings-root-remove-" + AXID::slug(TWConfig::PortfolioRoot(more.string()).rootId());
  ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>(removeName.c_str())->isEnabled(); }));

  std::string asked;
  answerNextModal<QMessageBox>([&](QMessageBox* box) {
    asked = box->text().toStdString();
    box->button(QMessageBox::Cancel)->click();
  });
  find<QPushButton>(removeName.c_str())->click();
  ASSERT_TRUE(pumpUntil([&] { return !asked.empty(); }));
  EXPECT_NE(asked.find("More"), std::string::npos) << asked;
  QTest::qWait(0);
  EXPECT_EQ(services_->config()->portfolioRoots.size(), 2u) << "Cancel removes nothing";

  answerNextModal<QMessageBox>([](QMessageBox* box) {
    box->findChild<QPushButton*>("settings-root-remove-confirm")->click();
  });
  find<QPushButton>(removeName.c_str())->click();
  ASSERT_TRUE(pumpUntil([&] { return services_->config()->portfolioRoots.size() == 1; }));
  EXPECT_EQ(services_->config()->portfolioRoots.front().label, "Apps");
}

class PagesRepositoryTest : public SettingsDialogFlowsTest {
 protected:
  void choose(const fs::path& folder) {
    openSettings("{}");
    answerNextModal<QFileDialog>([folder](QFileDialog* dialog) {
      dialog->setDirectory(QString::fromStdString(folder.parent_path().string()));
      dialog->selectFile(QString::fromStdString(folder.filename().string()));
      QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    find<QPushButton>("settings-pages-choose-repo")->click();
    ASSERT_TRUE(pumpUntil([&] {
      const auto config = services_->config();
      return config->githubPages && config->githubPages->repo == folder.string();
    }));
  }
};

TEST_F(PagesRepositoryTest, AFolderThatIsNoCheckoutIsSavedWithAWarningThatNamesIt) {
  const fs::path plain = home_ / "pages";
  fs::create_directories(plain);
  choose(plain);
  ASSERT_TRUE(pumpUntil([&] { return toastDetail("Folder saved, but it is not a git checkout").has_value(); }));
  EXPECT_EQ(toastDetail("Folder saved, but it is not a git checkout"),
            "Publishing needs a clone with an `origin` remote — " + plain.string());
}

TEST_F(PagesRepositoryTest, ACheckoutIsSavedWithoutAWarning) {
  const fs::path clone = home_ / "clone";
  fs::create_directories(clone / ".git");
  choose(clone);
  QTest::qWait(0);
  EXPECT_FALSE(toastDetail("Folder saved, but it is not a git checkout").has_value());
  EXPECT_EQ(find<QLabel>("settings-pages-repo")->toolTip().toStdString(), clone.string());
}

}  // namespace
}  // namespace tw::testing
