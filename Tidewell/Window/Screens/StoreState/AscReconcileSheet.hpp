#pragma once
// The Sync from App Store Connect sheet: what the run does, the two options, a pill per step,
// a row per outcome and the summary, and Cancel / Close / the run button. It starts nothing by
// itself and cannot be closed while a run is in progress.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "Tidewell/Window/Screens/StoreState/AscReconcileModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace tw {

class StatusBadge;

class AscReconcileSheet final : public QDialog {
 public:
  // Opens the sheet for an app over `parent`; `onClose` runs when it has closed, and the sheet
  // then deletes itself.
  static AscReconcileSheet* open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                 std::function<void()> onClose);

  // Whether a sheet over `parent` is running; a new request is then dropped.
  static bool runningOver(const QWidget* parent);

  AscReconcileSheet(std::shared_ptr<AscReconcileModel> model, std::function<void()> onClose, QWidget* parent = nullptr);
  ~AscReconcileSheet() override;

  AscReconcileModel& model() const { return *model_; }
  static std::string pillText(AscReconcileModel::StepStatus status);

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildBody();
  QWidget* buildFooter();
  void render();

  std::shared_ptr<AscReconcileModel> model_;
  std::function<void()> onClose_;
  std::uint64_t observer_ = 0;
  QCheckBox* repairOrder_ = nullptr;
  QCheckBox* overwrite_ = nullptr;
  std::map<AscReconcileService::Step, StatusBadge*> pills_;
  QVBoxLayout* outcomeRows_ = nullptr;
  StatusBadge* summary_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* run_ = nullptr;
  bool closed_ = false;
};

}  // namespace tw
