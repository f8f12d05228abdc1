#pragma once
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tw {

// A password field with an eye button that shows or hides the typed text. Every instance starts
// masked, and the state is never stored.
class RevealableSecureField final : public QWidget {
 public:
  RevealableSecureField(const QString& prompt, const QString& label, QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  QToolButton* eye() const { return eye_; }
  bool revealed() const { return revealed_; }

 private:
  void apply();

  QLineEdit* field_;
  QToolButton* eye_;
  bool revealed_ = false;
};

}  // namespace tw
