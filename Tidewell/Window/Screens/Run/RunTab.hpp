#pragma once
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tw {

class AppCheckTokenPanel;
class DeviceDropdown;
class RunConsoleColumn;
class RunLastErrorPanel;
class RunTabModel;
class SegmentedPicker;
class SlowFramesPanel;
class StatusBadge;
struct AppSummary;
struct WindowContext;

// The Run tab of an app's detail screen: device, build mode and refresh rate; Run, Profile and
// Stop with the run's status; hot reload and restart; the App Check token scan; the run's
// console with the slow frames beside it and the last failure below. Everything it shows and
// does goes through the app's model, which outlives the tab.
class RunTab final : public QWidget {
 public:
  RunTab(const WindowContext& context, const AppSummary& app, QWidget* parent = nullptr);
  ~RunTab() override;

  RunTabModel& model() const { return model_; }
  // Draws a change the model announced now instead of on the next turn of the event loop.
  void renderIfScheduled();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildLiveActions();
  void scheduleRender();
  void render();
  void renderPanels();

  RunTabModel& model_;
  bool renderScheduled_ = false;
  StatusBadge* badge_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* profile_ = nullptr;
  QPushButton* run_ = nullptr;
  DeviceDropdown* devices_ = nullptr;
  SegmentedPicker* mode_ = nullptr;
  QWidget* rateColumn_ = nullptr;
  SegmentedPicker* rate_ = nullptr;
  QPushButton* hotReload_ = nullptr;
  QPushButton* hotRestart_ = nullptr;
  QPushButton* scan_ = nullptr;
  QLabel* modeNote_ = nullptr;
  QVBoxLayout* tokenRegion_ = nullptr;
  AppCheckTokenPanel* tokenPanel_ = nullptr;
  RunConsoleColumn* console_ = nullptr;
  QWidget* framesDivider_ = nullptr;
  SlowFramesPanel* frames_ = nullptr;
  QWidget* lastErrorRegion_ = nullptr;
  RunLastErrorPanel* lastError_ = nullptr;
};

}  // namespace tw
