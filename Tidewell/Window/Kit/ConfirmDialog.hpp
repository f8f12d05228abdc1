#pragma once
// The window's confirmation: a title, a plain-text message, an explicit Cancel ("sheet-cancel",
// Escape) and the confirming button. A destructive confirmation is drawn as such and keeps Cancel
// as the default, so Return never destroys anything by accident.
#include <QDialog>

#include <string>

class QPushButton;

namespace tw {

class ConfirmDialog final : public QDialog {
 public:
  struct Texts {
    std::string title;
    std::string message;
    std::string confirm;
    bool destructive = false;
  };

  // `confirmId` is the confirming button's objectName (its accessibility identifier).
  ConfirmDialog(const Texts& texts, const QString& confirmId, QWidget* parent = nullptr);

  // Runs the dialog modally; true only when the confirming button was chosen.
  static bool ask(QWidget* parent, const Texts& texts, const QString& confirmId);

  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancel_; }

 private:
  QPushButton* confirm_;
  QPushButton* cancel_;
};

}  // namespace tw
