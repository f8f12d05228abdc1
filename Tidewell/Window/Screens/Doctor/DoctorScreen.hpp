#pragma once
// The Doctor page: the last doctor report in section cards, a run button, a stale banner and an
// offer to hand failures to the agent. It reads the stored report when shown, checks every 2 s
// (while the window can be seen) for a run another caller started, and runs only when asked.
#include <QScrollArea>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Tidewell/Window/Screens/Doctor/DoctorPageModel.hpp"

class QPushButton;
class QTimer;
class QVBoxLayout;

namespace tw {

class DoctorService;
class NavigationModel;
class ToastCenter;
class AppVisibility;

class DoctorScreen final : public QScrollArea {
 public:
  struct Deps {
    std::shared_ptr<DoctorService> service;
    std::function<void()> invalidateTools;
    std::shared_ptr<NavigationModel> navigation;
    std::shared_ptr<ToastCenter> toasts;
    AppVisibility* visibility = nullptr;  // none: the shared one
  };
  static constexpr int pollMs = 2000;

  explicit DoctorScreen(Deps deps, QWidget* parent = nullptr);

  DoctorPageModel& model() { return *model_; }
  QTimer* pollTimer() const { return poll_; }

 private:
  void render();
  void renderStatusRow();
  QWidget* buildNeverRun();
  QWidget* buildBanners();
  void openSettings(const std::string& anchor);
  void terminalFailed(const std::string& message);

  Deps deps_;
  std::unique_ptr<DoctorPageModel> model_;
  QTimer* poll_;
  QPushButton* run_;
  QVBoxLayout* statusRow_;
  QVBoxLayout* body_;
  std::map<std::string, bool> openRows_;
  std::optional<DoctorReport> shown_;
  std::optional<std::string> shownError_;
  bool shownRunning_ = false;
  bool rendered_ = false;
};

}  // namespace tw
