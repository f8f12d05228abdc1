#include "Tidewell/Window/Screens/Doctor/LoginsLook.hpp"

#include <QPainter>

#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

QColor loginStateColour(LoginState state) {
  switch (state) {
    case LoginState::ok: return Theme::toneColor(Theme::Tone::positive);
    case LoginState::expiring: return Theme::toneColor(Theme::Tone::caution);
    case LoginState::renew: return Theme::toneColor(Theme::Tone::critical);
    case LoginState::unverified: return QColor(255, 204, 0);
    case LoginState::notSetUp: return Theme::secondaryText();
  }
  return Theme::secondaryText();
}

QColor loginTimeLeftColour(LoginState state) {
  if (state == LoginState::expiring || state == LoginState::renew) return loginStateColour(state);
  return Theme::secondaryText();
}

LoginDot::LoginDot(QColor colour, int side, QWidget* parent) : QWidget(parent), colour_(colour) {
  setFixedSize(side, side);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LoginDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour_);
  painter.drawEllipse(rect());
}

}  // namespace tw
