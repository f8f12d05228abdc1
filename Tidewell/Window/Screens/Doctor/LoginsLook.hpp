#pragma once
// The colours of a login's state, shared by the logins tile and the logins sheet.
#include <QColor>
#include <QWidget>

#include "TWDomain/Doctor/LoginReport.hpp"

namespace tw {

// Green, orange, red, yellow, or the secondary text colour for a login not set up.
QColor loginStateColour(LoginState state);
// A tile row's dot: the state colour.
inline QColor loginDotColour(LoginState state) { return loginStateColour(state); }
// A tile row's time left: orange or red while the login expires or needs renewal, else secondary.
QColor loginTimeLeftColour(LoginState state);

// A filled circle of one colour.
class LoginDot final : public QWidget {
 public:
  LoginDot(QColor colour, int side, QWidget* parent = nullptr);
  QColor colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
};

}  // namespace tw
