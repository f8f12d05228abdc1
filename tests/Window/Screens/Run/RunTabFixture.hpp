// A Run tab model over a real container in a temporary home, with a fake `flutter` in the home's
// Flutter SDK place (and a fake `adb` where the Android SDK keeps it) steered by files beside it.
#pragma once
#include <algorithm>
#include <deque>
#include <memory>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWExecution/JobManager.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Screens/Run/RunTabModel.hpp"
#include "tests/Window/WindowFixture.hpp"
#include "tests/support/FakeFlutter.hpp"

namespace tw::testing {

class RunTabTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    sdk_ = home_ / "flutter" / "bin";
    testsupport::writeFakeFlutter(sdk_);
    project_ = home_ / "apps" / "notes";
    testsupport::writeText(project_ / "pubspec.yaml", "name: notes\n");
    open(false);
  }

  AppSummary app(std::vector<Platform> platforms = {Platform::android, Platform::ios}) const {
    AppSummary summary;
    summary.id = "notes";
    summary.name = "Notes";
    summary.path = project_.string();
    summary.platforms = std::move(platforms);
    return summary;
  }

  // Flushes run when the test says so.
  WindowScheduler manualScheduler() {
    return [this](std::chrono::milliseconds, std::function<void()> task) { scheduled_.push_back(std::move(task)); };
  }
  void runScheduled() {
    auto tasks = std::move(scheduled_);
    scheduled_.clear();
    for (auto& task : tasks) task();
  }

  std::unique_ptr<RunTabModel> model(std::vector<Platform> platforms = {Platform::android, Platform::ios}) {
    return std::make_unique<RunTabModel>(services_, app(std::move(platforms)), bridge_->scheduler());
  }

  void devicesJSON(const std::string& json) { testsupport::writeText(sdk_ / "devices.json", json); }

  static std::string deviceJSON(const std::string& id, const std::string& platform, bool emulator = false) {
    return R"({"id":")" + id + R"(","name":")" + id + R"(","targetPlatform":")" + platform +
           R"(","emulator":)" + (emulator ? "true" : "false") + "}";
  }

  static FlutterDevice device(const std::string& id, FlutterDevice::Category category) {
    return FlutterDevice{id, id, toString(category), category, false, false};
  }

  static std::vector<std::string> ids(const std::vector<FlutterDevice>& devices) {
    std::vector<std::string> result;
    for (const auto& d : devices) result.push_back(d.id);
    return result;
  }

  static bool hasLine(const RunTabModel& model, const std::string& text) {
    const auto& lines = model.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.text.find(text) != std::string::npos; });
  }

  // A running job that the test feeds itself.
  std::string runningJob() { return services_->jobs->create("run").id; }

  bool hasToast(const std::string& title) const {
    const auto& toasts = toasts_->toasts();
    return std::any_of(toasts.begin(), toasts.end(), [&](const auto& toast) { return toast.title == title; });
  }

  std::filesystem::path sdk_;
  std::filesystem::path project_;
  std::deque<std::function<void()>> scheduled_;
};

}  // namespace tw::testing
