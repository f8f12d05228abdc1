#include "Tidewell/Window/Kit/Controls/RadioPicker.hpp"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

namespace {

constexpr double radioSide = 16;
constexpr double radioLabelGap = 7;
constexpr double radioBelowBaseline = 3;
constexpr double radioDotSide = 6;

}  // namespace

RadioOption::RadioOption(const QString& label, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), dot_(this, 0.0) {
  setText(label);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
    if (action) action();
    setChecked(selected_);  // a click must not untick what the selection still holds
  });
}

void RadioOption::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  // Selected reads as checked to assistive technology.
  setCheckable(selected);
  setChecked(selected);
  const std::optional<Animation> spring =
      ControlEnvironment::reduceMotion(this) ? std::nullopt : std::optional(Animation{Animation::Curve::spring, 0.22, 0.7});
  dot_.animateTo(selected ? 1.0 : 0.0, spring);
  update();
}

QRectF RadioOption::circleRect() const {
  // The circle's bottom sits 3 points below the label's first baseline.
  const double baseline = QFontMetricsF(font()).ascent();
  const double top = baseline + radioBelowBaseline - radioSide;
  return {0, std::max(0.0, top), radioSide, radioSide};
}

QRectF RadioOption::labelRect() const {
  const double baseline = QFontMetricsF(font()).ascent();
  const double circleTop = baseline + radioBelowBaseline - radioSide;
  const QRectF bounds = QFontMetricsF(font()).boundingRect(QRectF(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, text());
  return {radioSide + radioLabelGap, std::max(0.0, -circleTop), bounds.width(), bounds.height()};
}

QSize RadioOption::sizeHint() const {
  const QRectF united = circleRect().united(labelRect());
  return {static_cast<int>(std::ceil(united.right())), static_cast<int>(std::ceil(united.bottom()))};
}

void RadioOption::enterEvent(QEnterEvent* event) {
  hovering_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void RadioOption::leaveEvent(QEvent* event) {
  hovering_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void RadioOption::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle = circleRect();
  const double level = dot_.value();
  ControlPaint::drawMaybeGreyed(painter, circle, !isEnabled(), [&](QPainter& p) {
    const double radius = radioSide / 2;
    ControlPaint::fillRounded(p, circle, radius, selected_ ? ControlEnvironment::tint(this) : Theme::fieldFill());
    if (selected_) {
      ControlPaint::strokeRoundedInside(p, circle, radius, 0.5, QColor::fromRgbF(0, 0, 0, 0.08f));
    } else {
      ControlPaint::strokeRoundedInside(p, circle, radius, 1.0, ControlPaint::withAlpha(palette().color(QPalette::WindowText), ringOpacity()));
    }
    if (level > 0) {
      const double side = radioDotSide * (0.2 + 0.8 * level);
      const QRectF dot(circle.center().x() - side / 2, circle.center().y() - side / 2, side, side);
      ControlPaint::fillRounded(p, dot, side / 2, ControlPaint::withAlpha(Qt::white, level));
    }
  });
  painter.setPen(ControlEnvironment::foreground(this, isEnabled() ? ControlEnvironment::Level::primary : ControlEnvironment::Level::tertiary));
  painter.drawText(labelRect(), Qt::AlignLeft | Qt::AlignTop, text());
}

RadioPicker::RadioPicker(const QString& title, Binding<QVariant> selection, double spacing, std::vector<PickerOption> options,
                         QWidget* parent)
    : QWidget(parent), selection_(std::move(selection)), options_(std::move(options)) {
  setAccessibleName(title);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  title_ = new PlainLabel(title, this);
  QFont callout = title_->font();
  callout.setPixelSize(12);
  callout.setWeight(QFont::Medium);
  title_->setFont(callout);
  title_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  column->addWidget(title_);
  auto* list = new QVBoxLayout();
  list->setSpacing(static_cast<int>(std::lround(spacing)));
  for (const PickerOption& option : options_) {
    auto* radio = new RadioOption(option.label, [this, tag = option.tag] {
      if (!tag.isValid()) return;
      selection_.set(tag);
      refresh();
    }, this);
    radio->setEnabled(option.tag.isValid());
    radioOptions_.push_back(radio);
    list->addWidget(radio, 0, Qt::AlignLeft);
  }
  column->addLayout(list);
  refresh();
}

void RadioPicker::refresh() {
  const QVariant current = selection_.get();
  for (std::size_t index = 0; index < options_.size(); ++index) radioOptions_[index]->setSelected(optionMatches(options_[index], current));
}

void RadioPicker::showEvent(QShowEvent* event) {
  title_->setVisible(!ControlEnvironment::labelsHidden(this));
  QWidget::showEvent(event);
}

}  // namespace tw
