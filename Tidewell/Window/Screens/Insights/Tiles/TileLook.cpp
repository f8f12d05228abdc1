#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"

#include <QApplication>
#include <QLabel>
#include <QPalette>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw::TileLook {

namespace {

// Keeps a label to one line, cutting its text with an ellipsis at the width it is given.
class TileElidedLabel final : public PlainLabel {
 public:
  TileElidedLabel(const QString& text, QWidget* parent) : PlainLabel(parent), full_(text) {
    setMinimumWidth(20);
    setToolTip(plainToolTip(text));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    PlainLabel::setText(text);
  }
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(full_) + 2, PlainLabel::sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    PlainLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    PlainLabel::resizeEvent(event);
  }

 private:
  QString full_;
};

}  // namespace

QColor color(TileTone tone) {
  switch (tone) {
    case TileTone::primary: return QApplication::palette().color(QPalette::WindowText);
    case TileTone::secondary: return Theme::secondaryText();
    case TileTone::tertiary: return Theme::tertiaryText();
    case TileTone::accent: return Theme::toneColor(Theme::Tone::accent);
    case TileTone::red: return Theme::toneColor(Theme::Tone::critical);
    case TileTone::orange: return Theme::toneColor(Theme::Tone::caution);
    case TileTone::green: return Theme::toneColor(Theme::Tone::positive);
    case TileTone::blue: return Theme::toneColor(Theme::Tone::info);
  }
  return Theme::secondaryText();
}

QColor purple() { return QColor(175, 82, 222); }
QColor indigo() { return QColor(88, 86, 214); }
QColor teal() { return QColor(48, 176, 199); }

QFont countFont() {
  QFont font = QApplication::font();
  font.setPointSizeF(18);
  font.setWeight(QFont::DemiBold);
  return font;
}

QFont callout() { return Theme::calloutFont(); }
QFont caption() { return Theme::captionFont(); }

QFont caption2() {
  QFont font = Theme::captionFont();
  font.setPointSizeF(std::max(6.0, font.pointSizeF() - 1));
  return font;
}

QFont title3() {
  QFont font = QApplication::font();
  font.setPointSizeF(font.pointSizeF() + 3);
  font.setWeight(QFont::DemiBold);
  return font;
}

QLabel* label(const std::string& text, const QFont& font, TileTone tone, QWidget* parent) {
  auto* made = new PlainLabel(qs(text), parent);
  made->setFont(font);
  setTone(made, tone);
  return made;
}

void setTone(QLabel* label, TileTone tone) {
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(color(tone))));
}

QLabel* elidedLabel(const std::string& text, const QFont& font, TileTone tone, QWidget* parent) {
  auto* made = new TileElidedLabel(qs(text), parent);
  made->setFont(font);
  setTone(made, tone);
  return made;
}

}  // namespace tw::TileLook
