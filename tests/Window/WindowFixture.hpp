// A window over a real container in a temporary home: offscreen Qt, the test's thread as the GUI
// thread running the main queue, a recording gateway host. Screens save what they drew.
#pragma once
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../Tidewell/Container/ContainerFixture.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/MainWindow.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Shell/ServiceNotices.hpp"
#include "Tidewell/Window/Shell/WindowMonitors.hpp"
#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "tests/support/TestPaths.hpp"

namespace tw::testing {

inline QApplication& offscreenApplication() {
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Whatever the machine's fonts, "monospace" first names a proportional face here.
    ::setenv("FONTCONFIG_FILE", (TW_FIXTURES_DIR + "/fontconfig/proportional-monospace.conf").c_str(), 1);
    static int argc = 1;
    static char name[] = "tidewell_window_tests";
    static char* argv[] = {name, nullptr};
    auto* created = new QApplication(argc, argv);
    created->setStyleSheet(Theme::applicationStyleSheet());
    return created;
  }();
  return *application;
}

// Saves what the widget drew for review; the tests assert sizes and texts, not pixels.
inline void saveScreenshot(QWidget* widget, const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(TW_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  widget->grab().save(QString::fromStdString((folder / (name + ".png")).string()));
}

// Runs the event loop until the condition holds or a generous deadline passes: the deadline only
// matters when a test fails, and a loaded machine must never make one fail.
template <class Condition>
bool pumpUntil(Condition condition, int deadlineMs = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > deadlineMs) return false;
    QTest::qWait(5);
  }
  return true;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    offscreenApplication();
    char pattern[] = "/tmp/tw-window-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    root_ = home_ / "data" / "Tidewell";
    queue_ = std::make_shared<MainQueue>();
    bridge_ = std::make_unique<MainQueueBridge>(queue_);
    defaults_ = std::make_unique<UserDefaults>(home_ / "config" / "Tidewell" / "defaults.json");
    host_ = std::make_shared<FakeGatewayHost>();
    toasts_ = std::make_shared<ToastCenter>(ToastCenter::Deps{
        bridge_->scheduler(),
        [queue = queue_](std::function<void()> task) {
          if (queue->isCurrent()) {
            task();
          } else {
            queue->post(std::move(task));
          }
        },
        [] { return std::chrono::system_clock::now(); }, nullptr});
    toastLogToken_ = toasts_->addObserver([this] {
      for (const auto& toast : toasts_->toasts())
        if (postedToasts_.empty() || toast.id > postedToasts_.back().id) postedToasts_.push_back(toast);
    });
  }

  // Every toast shown so far, in order, including those that have closed by themselves since:
  // under load a check can outlast a toast's few seconds on screen.
  const std::vector<ToastCenter::Toast>& postedToasts() const { return postedToasts_; }

  void TearDown() override {
    toasts_->removeObserver(toastLogToken_);
    window_.reset();
    monitors_.reset();
    notices_.reset();
    queue_->stop();
    services_.reset();
    bridge_.reset();
    ErrorJournal::setShared(nullptr);
    AtomicFile::keepPrivateUnder(std::nullopt);
    // A write still settling may land while the folder goes: a leftover in the temp folder is harmless.
    std::error_code leftover;
    std::filesystem::remove_all(home_, leftover);
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1); else ::unsetenv(name.c_str());
    }
  }

  // Builds the container and the window; `boot` runs the boot on the GUI thread's queue.
  MainWindow& open(bool boot = true) {
    AppServices::Environment environment;
    environment.main = queue_;
    environment.termination = std::make_shared<TerminationCenter>();
    environment.userDefaults = defaults_.get();
    environment.resourcesFolder = home_ / "resources";
    environment.gatewayHost = host_;
    environment.toasts = toasts_;
    environment.executableDirectory = home_ / "bin";
    environment.syncSkills = false;
    environment.configFileWriter = configFileWriter_;
    environment.postNotification = [this](const std::string& title, const std::string& body,
                                          const NotificationRouter::UserInfo& userInfo) {
      posted_.push_back({title, body, userInfo});
      return std::optional<std::uint32_t>(static_cast<std::uint32_t>(posted_.size()));
    };
    services_ = AppServices::make(TWPaths(root_), environment);
    bridge_->observe(services_);
    navigation_ = std::make_shared<NavigationModel>(bridge_->scheduler());
    services_->setNavigation(navigation_);
    notices_ = std::make_unique<ServiceNotices>(services_, bridge_.get());
    monitors_ = std::make_unique<WindowMonitors>(services_, AppVisibility::shared());
    window_ = std::make_unique<MainWindow>(WindowContext{services_, navigation_, toasts_, bridge_.get(), defaults_.get(),
                                                         notices_.get(), monitors_.get()});
    window_->resize(1100, 700);
    window_->show();
    if (boot) {
      queue_->post([services = services_] { services->boot(); });
      EXPECT_TRUE(pumpUntil([&] {
        const auto kind = services_->phase().kind;
        return kind != AppServices::Phase::Kind::idle && kind != AppServices::Phase::Kind::booting;
      }));
      QTest::qWait(20);  // the window hears of the phase through a queued signal
    }
    return *window_;
  }

  template <class T = QWidget>
  T* find(const char* name) const {
    return window_->findChild<T*>(QString::fromLatin1(name));
  }

  void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::filesystem::path home_;
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::shared_ptr<MainQueue> queue_;
  std::unique_ptr<MainQueueBridge> bridge_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<FakeGatewayHost> host_;
  // Writes config.json's bytes when set (a test that watches the writes); none: the container's own.
  ConfigStore::FileWriter configFileWriter_;
  std::shared_ptr<ToastCenter> toasts_;
  std::vector<ToastCenter::Toast> postedToasts_;
  std::uint64_t toastLogToken_ = 0;
  std::shared_ptr<AppServices> services_;
  std::shared_ptr<NavigationModel> navigation_;
  std::unique_ptr<ServiceNotices> notices_;
  std::unique_ptr<WindowMonitors> monitors_;  // outlives the window, as in the application
  std::unique_ptr<MainWindow> window_;
  // Desktop notifications the container posted; the id of each is its place in the list, from 1.
  struct Posted {
    std::string title;
    std::string body;
    NotificationRouter::UserInfo userInfo;
  };
  std::vector<Posted> posted_;
};

}  // namespace tw::testing
