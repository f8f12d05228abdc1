// A booted container over a fresh home with a generated portfolio, and the offscreen application,
// for the window's benchmarks.
#pragma once
#include <stdlib.h>

#include <QApplication>
#include <QEvent>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <spdlog/spdlog.h>

#include "Platform/UserDefaults.hpp"
#include "TWCore/ErrorJournal.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"

namespace tw::bench {

namespace fs = std::filesystem;

inline void writeBenchFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline QApplication& offscreenBenchApplication() {
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_window";
    static char* argv[] = {name, nullptr};
    auto* created = new QApplication(argc, argv);
    created->setStyleSheet(Theme::applicationStyleSheet());
    return created;
  }();
  return *application;
}

// Notices the first paint of any widget of the window.
class FirstPaint final : public QObject {
 public:
  bool painted = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) painted = true;
    return false;
  }
};

// A container over a fresh home whose one portfolio root holds `count` apps, booted on the GUI
// thread's queue as the application does.
class BootedWindowServices {
 public:
  explicit BootedWindowServices(int count) {
    spdlog::set_level(spdlog::level::warn);
    offscreenBenchApplication();
    std::string pattern = (fs::temp_directory_path() / "tw-window-bench-XXXXXX").string();
    home_ = ::mkdtemp(pattern.data());
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    const fs::path portfolio = home_ / "apps";
    for (int i = 0; i < count; ++i) {
      const std::string name = "app_" + std::to_string(100000 + i);
      writeBenchFile(portfolio / name / "pubspec.yaml", "name: " + name + "\nversion: 1.0." + std::to_string(i) + "+1\n");
      fs::create_directories(portfolio / name / "android");
    }
    const fs::path root = home_ / "data" / "Tidewell";
    writeBenchFile(root / "config.json",
                   "{\"portfolioRoots\": [{\"path\": \"" + portfolio.string() + "\", \"label\": \"Apps\"}]}");

    queue_ = std::make_shared<MainQueue>();
    bridge_ = std::make_unique<MainQueueBridge>(queue_);
    defaults_ = std::make_unique<UserDefaults>(home_ / "config" / "Tidewell" / "defaults.json");
    toasts_ = std::make_shared<ToastCenter>(ToastCenter::Deps{
        bridge_->scheduler(), [queue = queue_](std::function<void()> task) { queue->post(std::move(task)); },
        [] { return std::chrono::system_clock::now(); }, nullptr});
    AppServices::Environment environment;
    environment.main = queue_;
    environment.userDefaults = defaults_.get();
    environment.resourcesFolder = home_ / "resources";
    environment.executableDirectory = home_ / "bin";
    environment.toasts = toasts_;
    environment.syncSkills = false;
    services_ = AppServices::make(TWPaths(root), environment);
    bridge_->observe(services_);
    navigation_ = std::make_shared<NavigationModel>(bridge_->scheduler());
    services_->setNavigation(navigation_);
    queue_->post([services = services_] { services->boot(); });
    while (services_->phase().kind == AppServices::Phase::Kind::idle ||
           services_->phase().kind == AppServices::Phase::Kind::booting) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }

  ~BootedWindowServices() {
    queue_->stop();
    services_.reset();
    bridge_.reset();
    ErrorJournal::setShared(nullptr);
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  WindowContext context() { return {services_, navigation_, toasts_, bridge_.get(), defaults_.get()}; }
  bool ready() const { return services_->phase().kind == AppServices::Phase::Kind::ready; }

 private:
  fs::path home_;
  std::shared_ptr<MainQueue> queue_;
  std::unique_ptr<MainQueueBridge> bridge_;
  std::unique_ptr<UserDefaults> defaults_;
  std::shared_ptr<ToastCenter> toasts_;
  std::shared_ptr<AppServices> services_;
  std::shared_ptr<NavigationModel> navigation_;
};

}  // namespace tw::bench
