#pragma once
#include <QDialog>

#include <optional>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tw {

class InlineNotice;

// Moves one app's project folder to the Trash once its id has been typed exactly. While the
// move runs the sheet cannot be closed; a refusal keeps it open with the reason.
class DeleteAppSheet final : public QDialog {
 public:
  DeleteAppSheet(WindowContext context, AppSummary app, QWidget* parent = nullptr);

  // The id typed exactly, case and spaces included, and nothing running.
  static bool canConfirm(const std::string& typed, const std::string& appId, bool pending);
  bool pending() const { return pending_; }
  void performDelete();

 // Refused while the work runs (Escape, Cancel, the close button).
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void refresh();
  void showError(const std::optional<std::string>& error);
  void finished(const std::optional<std::string>& trashedPath);

  WindowContext context_;
  AppSummary app_;
  bool pending_ = false;
  QLineEdit* field_;
  QPushButton* cancel_;
  QPushButton* confirm_;
  QVBoxLayout* body_;
  InlineNotice* error_ = nullptr;
};

}  // namespace tw
