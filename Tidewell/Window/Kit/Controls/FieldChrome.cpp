#include "Tidewell/Window/Kit/Controls/FieldChrome.hpp"

#include <QEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>

#include <cmath>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

namespace {

constexpr double glowGrowth = 3;
constexpr double glowLineWidth = 3;
constexpr double glowOpacity = 0.22;
constexpr int fieldVerticalPadding = 3;
constexpr int editorPadding = 5;

}  // namespace

// Draws the focus glow around the chrome, outside the widget's own rectangle.
class FocusGlowEffect final : public QGraphicsEffect {
 public:
  explicit FocusGlowEffect(QObject* parent) : QGraphicsEffect(parent) {}

  void setGlow(const QColor& colour, double radius) {
    if (colour == colour_ && radius == radius_) return;  // updating repaints the chrome
    colour_ = colour;
    radius_ = radius;
    update();
  }

  QRectF boundingRectFor(const QRectF& rect) const override {
    const double reach = glowGrowth + glowLineWidth / 2 + 1;
    return rect.adjusted(-reach, -reach, reach, reach);
  }

 protected:
  void draw(QPainter* painter) override {
    if (colour_.alpha() > 0) {
      const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(QPen(colour_, glowLineWidth));
      painter->setBrush(Qt::NoBrush);
      QPainterPath path;
      const QRectF grown = source.adjusted(-glowGrowth, -glowGrowth, glowGrowth, glowGrowth);
      path.addRoundedRect(grown, radius_ + glowGrowth, radius_ + glowGrowth);
      painter->drawPath(path);
      painter->restore();
    }
    drawSource(painter);
  }

 private:
  QColor colour_ = Qt::transparent;
  double radius_ = 7;
};

FieldMetrics fieldMetrics(ControlSize size) {
  switch (size) {
    case ControlSize::mini: return {18, 3, 5};
    case ControlSize::small: return {22, 5, 6};
    case ControlSize::regular: return {28, 8, 7};
    case ControlSize::large: return {34, 12, 9};
    case ControlSize::extraLarge: return {40, 16, 10};
  }
  return {};
}

TextChrome::TextChrome(QWidget* input, QWidget* parent)
    : QWidget(parent), input_(input), glow_(this, 0.0), effect_(new FocusGlowEffect(this)) {
  setGraphicsEffect(effect_);
  input_->installEventFilter(this);
}

double TextChrome::borderWidth() const { return invalid() || focused_ ? 1.5 : 0.75; }

QColor TextChrome::borderColour() const {
  if (invalid()) return QColor(255, 59, 48);
  if (focused_) return ControlEnvironment::tint(this);
  return Theme::fieldBorder();
}

QColor TextChrome::glowColour() const {
  if (!focused_ || invalid()) return Qt::transparent;
  return ControlPaint::withAlpha(ControlEnvironment::tint(this), glowOpacity);
}

QColor TextChrome::fillColour() const { return isEnabled() ? Theme::fieldFill() : Theme::controlFill(); }

void TextChrome::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = cornerRadius();
  ControlPaint::fillRounded(painter, rect(), radius, fillColour());
  ControlPaint::strokeRoundedInside(painter, rect(), radius, borderWidth(), borderColour());
  const QColor glow = invalid() ? QColor(Qt::transparent) : ControlPaint::withAlpha(ControlEnvironment::tint(this), glowOpacity * glow_.value());
  effect_->setGlow(glow, radius);
}

bool TextChrome::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    setFocused(event->type() == QEvent::FocusIn);
  }
  return QWidget::eventFilter(watched, event);
}

void TextChrome::setFocused(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  glow_.animateTo(focused ? 1.0 : 0.0, Motion::hover);
  update();
}

TWField::TWField(QWidget* parent) : TextChrome(new QLineEdit(), parent), lineEdit_(static_cast<QLineEdit*>(input())) {
  lineEdit_->setParent(this);
  lineEdit_->setFrame(false);
  lineEdit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  lineEdit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
  auto* row = new QHBoxLayout(this);
  row->addWidget(lineEdit_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

FieldMetrics TWField::metrics() const { return fieldMetrics(ControlEnvironment::controlSize(this)); }

QSize TWField::sizeHint() const {
  const FieldMetrics chrome = metrics();
  const QSize input = lineEdit_->sizeHint();
  return {input.width() + 2 * chrome.horizontalPadding,
          std::max(chrome.minimumHeight, input.height() + 2 * fieldVerticalPadding)};
}

QSize TWField::minimumSizeHint() const {
  const FieldMetrics chrome = metrics();
  return {2 * chrome.horizontalPadding + 20, sizeHint().height()};
}

void TWField::showEvent(QShowEvent* event) {
  const FieldMetrics chrome = metrics();
  layout()->setContentsMargins(chrome.horizontalPadding, fieldVerticalPadding, chrome.horizontalPadding, fieldVerticalPadding);
  QWidget::showEvent(event);
}

TWEditorChrome::TWEditorChrome(QPlainTextEdit* editor, bool invalid, QWidget* parent)
    : TextChrome(editor, parent), editor_(editor), invalid_(invalid) {
  editor_->setParent(this);
  editor_->setFrameShape(QFrame::NoFrame);
  editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; padding: 0; }"));
  editor_->viewport()->setAutoFillBackground(false);
  auto* box = new QHBoxLayout(this);
  box->setContentsMargins(editorPadding, editorPadding, editorPadding, editorPadding);
  box->addWidget(editor_);
}

void TWEditorChrome::setInvalid(bool invalid) {
  invalid_ = invalid;
  update();
}

TWEditorChrome* editorChrome(QPlainTextEdit* editor, bool invalid, QWidget* parent) {
  return new TWEditorChrome(editor, invalid, parent);
}

}  // namespace tw
