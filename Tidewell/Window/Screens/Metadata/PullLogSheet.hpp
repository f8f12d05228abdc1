#pragma once
// The text of one pull log in a sheet of fixed size; "Close" and Escape ask the presenter to
// clear the model's log text.
#include <QDialog>

#include <functional>
#include <string>

class QPlainTextEdit;

namespace tw {

class PullLogSheet final : public QDialog {
 public:
  PullLogSheet(const std::string& title, const std::string& text, std::function<void()> onClose,
               QWidget* parent = nullptr);

  QPlainTextEdit* textView() const { return text_; }
  void reject() override;

 private:
  std::function<void()> onClose_;
  QPlainTextEdit* text_;
};

}  // namespace tw
