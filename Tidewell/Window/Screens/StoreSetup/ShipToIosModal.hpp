#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "Tidewell/Window/Kit/WindowScheduler.hpp"
#include "Tidewell/Window/Screens/StoreSetup/ShipToIosModel.hpp"

class QLabel;
class QPushButton;
class QScrollArea;
class QPlainTextEdit;
class QTimer;
class QVBoxLayout;

namespace tw {

class ConfirmDialog;
class JobConsoleView;
class JobLogModel;
class JobManager;
class NavigationModel;
class SegmentedPicker;
struct WindowContext;

// The Ship-to-iOS sheet: the nine stages as audited, with what each needs; the run's log and the
// upload job's console; the lane, the run, the upload and the abort.
class ShipToIosModal final : public QDialog {
 public:
  enum class AbortIntent { close, stay };

  struct Deps {
    std::shared_ptr<NavigationModel> navigation;
    std::shared_ptr<JobManager> jobs;  // none: no upload console
    WindowScheduler scheduler;
    std::function<void(const std::string& url)> openWebPage;
    // Opens the iOS bring-up audit sheet over the given parent; none: the button names a slot.
    std::function<void(QWidget* parent, std::function<void()> onClose)> openAudit;
    // Opens the iOS signing set-up sheet over the given parent; none: the button names a slot.
    std::function<void(QWidget* parent, std::function<void()> onClose)> openSigning;
  };

  static constexpr std::size_t shownLogLines = 200;

  static ShipToIosModal* open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                              std::function<void()> onClose);

  ShipToIosModal(std::shared_ptr<ShipToIosModel> model, Deps deps, std::function<void()> onClose,
                 QWidget* parent = nullptr);
  ~ShipToIosModal() override;

  // "0s", "59s", "1m 05s", "62m 05s"; a start in the future gives "0s".
  static std::string elapsedText(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to);
  // The newest 200 lines and whether each is shown in red (failures and blocks).
  static std::vector<std::pair<std::string, bool>> logLines(const std::vector<std::string>& log);

  const std::shared_ptr<ShipToIosModel>& model() const { return model_; }
  ConfirmDialog* abortConfirmation() const { return confirmation_; }
  std::optional<AbortIntent> abortIntent() const { return abortIntent_; }
  int scrollsToEnd() const { return scrollsToEnd_; }

  void requestClose();
  void reject() override;
  // Draws the pending log lines now (a timer does it otherwise).
  void flushLog() { showLog(); }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildFooter();
  void modelChanged(ShipToIosModel::Field field);
  void showStages();
  QWidget* stageAction(const IosShipAudit::StageState& state);
  void showLog();
  void showConsole();
  void refreshFooter();
  void refreshProgressText();
  void askAbort(AbortIntent intent);
  void openTab(int tab);
  void closeSheet();

  std::shared_ptr<ShipToIosModel> model_;
  Deps deps_;
  std::function<void()> onClose_;
  std::uint64_t observer_ = 0;
  bool closed_ = false;
  std::optional<AbortIntent> abortIntent_;
  ConfirmDialog* confirmation_ = nullptr;
  QScrollArea* scroll_;
  QWidget* notice_ = nullptr;
  QVBoxLayout* noticeSlot_;
  QVBoxLayout* stages_;
  QLabel* subSheetSlot_;
  JobConsoleView* console_;
  std::shared_ptr<JobLogModel> consoleModel_;
  QPlainTextEdit* log_;
  QTimer* logTimer_;
  std::uint64_t drawnLogTotal_ = 0;
  int scrollsToEnd_ = 0;
  SegmentedPicker* lanePicker_;
  QWidget* progress_;
  QLabel* progressText_;
  QTimer* elapsedTimer_;
  QPushButton* recheck_;
  QPushButton* abort_;
  QLabel* allDone_;
  QPushButton* upload_;
  QPushButton* run_;
};

}  // namespace tw
