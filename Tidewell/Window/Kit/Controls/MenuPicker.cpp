#include "Tidewell/Window/Kit/Controls/MenuPicker.hpp"

#include <QAction>
#include <QActionGroup>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <cmath>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

namespace {

constexpr double menuChevronSide = 9;
constexpr double menuLabelSpacing = 8;

QFont menuButtonFont(const QWidget* widget) {
  QFont font = widget->font();
  font.setPixelSize(buttonMetrics(ControlEnvironment::controlSize(widget)).fontSize);
  font.setWeight(QFont::Medium);
  return font;
}

}  // namespace

MenuPickerButton::MenuPickerButton(MenuPicker* picker) : InteractiveButton(picker), picker_(picker) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString MenuPickerButton::shownText() const {
  const auto index = picker_->chosenIndex();
  return index ? picker_->options()[*index].label : picker_->title();
}

bool MenuPickerButton::showsPlaceholder() const { return !picker_->chosenIndex(); }

QSize MenuPickerButton::sizeHint() const {
  const ButtonMetrics metrics = buttonMetrics(ControlEnvironment::controlSize(this));
  const QFontMetricsF text(menuButtonFont(this));
  const double width = text.horizontalAdvance(shownText()) + menuLabelSpacing + menuChevronSide + 2.0 * metrics.horizontalPadding;
  const double height = std::max<double>(metrics.minimumHeight, text.height() + 4);
  return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void MenuPickerButton::paintButton(QPainter& painter) {
  const ButtonMetrics metrics = buttonMetrics(ControlEnvironment::controlSize(this));
  const QRectF plate = rect();
  const bool enabled = isEnabled();
  if (enabled && !pressedLook()) ControlPaint::dropShadow(painter, plate, metrics.cornerRadius, Theme::controlShadow(), 0.75, 0.75);
  ControlPaint::fillRounded(painter, plate, metrics.cornerRadius, enabled ? Theme::controlRaisedFill() : Theme::controlFill());
  const QColor state = pressedLook() ? ControlEnvironment::pressFill(this) : lit() ? ControlEnvironment::hoverFill(this) : QColor(Qt::transparent);
  ControlPaint::fillRounded(painter, plate, metrics.cornerRadius, state);
  if (enabled) ControlPaint::strokeRoundedInside(painter, plate, metrics.cornerRadius, 0.75, Theme::controlBorder());

  using ControlEnvironment::Level;
  const QRectF content = plate.adjusted(metrics.horizontalPadding, 0, -metrics.horizontalPadding, 0);
  const QRectF textArea = content.adjusted(0, 0, -(menuLabelSpacing + menuChevronSide), 0);
  painter.setFont(menuButtonFont(this));
  painter.setPen(ControlEnvironment::foreground(this, !enabled ? Level::tertiary : showsPlaceholder() ? Level::secondary : Level::primary));
  painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   QFontMetricsF(painter.font()).elidedText(shownText(), Qt::ElideRight, textArea.width()));
  const QRectF chevron(content.right() - menuChevronSide, plate.center().y() - menuChevronSide / 2, menuChevronSide, menuChevronSide);
  ControlPaint::drawGlyph(painter, ControlPaint::Glyph::chevronUpDown, chevron,
                          ControlEnvironment::foreground(this, enabled ? Level::secondary : Level::tertiary), 1.3);
}

MenuPicker::MenuPicker(const QString& title, Binding<QVariant> selection, std::vector<PickerOption> options, QWidget* parent)
    : QWidget(parent), title_(title), selection_(std::move(selection)), options_(std::move(options)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  titleLabel_ = new PlainLabel(title, this);
  button_ = new MenuPickerButton(this);
  button_->setAccessibleName(title);
  row->addWidget(titleLabel_);
  row->addWidget(button_);
  row->addStretch(1);

  menu_ = new QMenu(this);
  auto* group = new QActionGroup(menu_);
  group->setExclusive(true);
  for (const PickerOption& option : options_) {
    QAction* action = menu_->addAction(option.label);
    action->setCheckable(true);
    action->setEnabled(option.tag.isValid());
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, tag = option.tag] {
      if (tag.isValid()) selection_.set(tag);
      refresh();
    });
  }
  connect(button_, &QAbstractButton::clicked, this, [this] { menu_->popup(button_->mapToGlobal(QPoint(0, button_->height()))); });
  refresh();
}

std::optional<std::size_t> MenuPicker::chosenIndex() const {
  const QVariant current = selection_.get();
  for (std::size_t index = 0; index < options_.size(); ++index) {
    if (optionMatches(options_[index], current)) return index;
  }
  return std::nullopt;
}

void MenuPicker::refresh() {
  const auto chosen = chosenIndex();
  const QList<QAction*> actions = menu_->actions();
  for (qsizetype index = 0; index < actions.size(); ++index) {
    actions[index]->setChecked(chosen && static_cast<qsizetype>(*chosen) == index);
  }
  button_->updateGeometry();
  button_->update();
}

void MenuPicker::showEvent(QShowEvent* event) {
  titleLabel_->setVisible(!ControlEnvironment::labelsHidden(this));
  QWidget::showEvent(event);
}

}  // namespace tw
