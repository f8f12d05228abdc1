#include "Tidewell/Window/Kit/Theme.hpp"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

#include "Tidewell/Window/Kit/Motion.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"

namespace tw::Theme {

namespace {

QColor grey(double white, double alpha) {
  QColor colour = QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white), static_cast<float>(white));
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

QColor adaptive(const QColor& light, const QColor& dark) { return isDarkAppearance() ? dark : light; }

QString rgba(const QColor& colour) {
  return QStringLiteral("rgba(%1,%2,%3,%4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(colour.alpha());
}

}  // namespace

bool isDarkAppearance() { return QApplication::palette().color(QPalette::Window).lightness() < 128; }

QColor windowBackground() { return adaptive(QColor::fromRgbF(0.957f, 0.961f, 0.969f), QColor::fromRgbF(0.11f, 0.11f, 0.122f)); }
QColor controlFill() { return adaptive(grey(0, 0.07), grey(1, 0.08)); }
QColor controlShadow() { return adaptive(grey(0, 0.07), grey(0, 0.35)); }
QColor controlBorder() { return adaptive(grey(0, 0.13), grey(1, 0.09)); }
QColor controlRaisedFill() { return adaptive(grey(1, 1), grey(1, 0.11)); }
QColor fieldFill() { return adaptive(grey(1, 1), grey(0, 0.22)); }
QColor fieldBorder() { return adaptive(grey(0, 0.15), grey(1, 0.12)); }
QColor hairline() { return adaptive(grey(0, 0.075), grey(1, 0.075)); }
QColor cardFill() { return adaptive(grey(1, 1), QColor::fromRgbF(0.157f, 0.157f, 0.169f)); }

QColor toneColor(Tone tone) {
  switch (tone) {
    case Tone::positive: return QColor(52, 199, 89);
    case Tone::caution: return QColor(255, 149, 0);
    case Tone::critical: return QColor(255, 59, 48);
    case Tone::info: return QColor(0, 122, 255);
    case Tone::neutral: return QApplication::palette().color(QPalette::PlaceholderText);
    case Tone::accent: return QApplication::palette().color(QPalette::Highlight);
  }
  return QColor(0, 122, 255);
}

void styleButton(QPushButton* button, ButtonKind kind) {
  const char* name = kind == ButtonKind::primary ? "primary" : kind == ButtonKind::destructive ? "destructive" : "secondary";
  button->setProperty("twKind", QString::fromLatin1(name));
  button->setMinimumHeight(buttonMetrics(ControlSize::regular).minimumHeight);
  button->style()->unpolish(button);
  button->style()->polish(button);
}

QString applicationStyleSheet() {
  const QColor accent = QApplication::palette().color(QPalette::Highlight);
  return QStringLiteral(
             "QPushButton { background: %1; border: 1px solid %2; border-radius: 7px; padding: 2px 12px;"
             " min-height: 24px; font-weight: 500; }"
             "QPushButton:hover { background: %3; }"
             "QPushButton:disabled { background: %4; color: palette(placeholder-text); border-color: transparent; }"
             "QPushButton[twKind=\"primary\"] { background: %5; color: white; border: none; font-weight: 600; }"
             "QPushButton[twKind=\"primary\"]:disabled { background: %4; color: palette(placeholder-text); }"
             "QPushButton[twKind=\"destructive\"] { color: rgb(255,59,48); }"
             "QPushButton[flat=\"true\"] { background: transparent; border: none; }"
             "QLineEdit, QPlainTextEdit { background: %6; border: 1px solid %7; border-radius: 6px; padding: 3px; }"
             "QFrame[twCard=\"true\"] { background: %8; border: 1px solid %9; border-radius: 12px; }")
      .arg(rgba(controlRaisedFill()), rgba(controlBorder()), rgba(controlFill()), rgba(controlFill()), rgba(accent),
           rgba(fieldFill()), rgba(fieldBorder()), rgba(cardFill()), rgba(hairline()));
}

QLabel* makeStatusBadge(const QString& text, Tone tone, QWidget* parent) {
  auto* badge = new PlainLabel(parent);
  setStatusBadge(badge, text, tone);
  return badge;
}

QColor badgeFill(Tone tone) {
  // A neutral badge has no tint of its own: the primary colour at 7 % behind secondary text.
  QColor fill = tone == Tone::neutral ? QApplication::palette().color(QPalette::WindowText) : toneColor(tone);
  fill.setAlphaF(tone == Tone::neutral ? 0.07f : 0.14f);
  return fill;
}

QString cssColor(const QColor& colour) { return rgba(colour); }

void setStatusBadge(QLabel* badge, const QString& text, Tone tone) {
  const QColor colour = toneColor(tone);
  const QColor fill = badgeFill(tone);
  badge->setText(text);
  badge->setProperty("twTone", static_cast<int>(tone));
  badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 1px 7px;"
                                      " font-size: 11px; font-weight: 600; }")
                           .arg(rgba(colour), rgba(fill)));
}

void applyCardLook(QWidget* widget, int padding) {
  widget->setProperty("twCard", true);
  if (auto* layout = widget->layout()) layout->setContentsMargins(padding, padding, padding, padding);
}

}  // namespace tw::Theme
