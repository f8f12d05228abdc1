#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/ControlPaint.hpp"
#include "Tidewell/Window/Kit/Controls/EqualWidthSegments.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

namespace {

constexpr double segmentedTrackInset = 2;

QFont segmentFont(const QWidget* widget) {
  QFont font = widget->font();
  font.setPixelSize(buttonMetrics(ControlEnvironment::controlSize(widget)).fontSize);
  font.setWeight(QFont::Medium);
  return font;
}

}  // namespace

SegmentButton::SegmentButton(SegmentedTrack* track, PickerOption option)
    : InteractiveButton(track), track_(track), option_(std::move(option)) {
  setAccessibleName(option_.label);
  setEnabled(option_.tag.isValid());
  setCheckable(true);
  connect(this, &QAbstractButton::clicked, this, [this] { track_->choose(option_); });
}

bool SegmentButton::selected() const { return optionMatches(option_, track_->selection()); }

double SegmentButton::naturalWidth() const {
  const ButtonMetrics metrics = buttonMetrics(ControlEnvironment::controlSize(this));
  return QFontMetricsF(segmentFont(this)).horizontalAdvance(option_.label) + 2.0 * (metrics.horizontalPadding - 2);
}

QSize SegmentButton::sizeHint() const {
  const ButtonMetrics metrics = buttonMetrics(ControlEnvironment::controlSize(this));
  const double height = std::max<double>(metrics.minimumHeight - 4, QFontMetricsF(segmentFont(this)).height());
  return {static_cast<int>(std::ceil(naturalWidth())), static_cast<int>(std::ceil(height))};
}

QColor SegmentButton::stateFill() const {
  if (selected()) return Qt::transparent;
  if (pressedLook()) return ControlEnvironment::pressFill(this);
  if (isEnabled() && hovering()) return ControlEnvironment::hoverFill(this);
  return Qt::transparent;
}

void SegmentButton::paintButton(QPainter& painter) {
  const ButtonMetrics metrics = buttonMetrics(ControlEnvironment::controlSize(this));
  ControlPaint::fillRounded(painter, rect(), metrics.cornerRadius - 2, stateFill());
  // The picker's own enabled state decides: a segment without a tag still reads secondary.
  const ControlEnvironment::Level level = !track_->isEnabled() ? ControlEnvironment::Level::tertiary
                                          : selected()          ? ControlEnvironment::Level::primary
                                                                : ControlEnvironment::Level::secondary;
  painter.setFont(segmentFont(this));
  painter.setPen(ControlEnvironment::foreground(track_, level));  // not this segment's disabled palette
  const QRectF textArea = QRectF(rect()).adjusted(metrics.horizontalPadding - 2, 0, -(metrics.horizontalPadding - 2), 0);
  painter.drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine,
                   QFontMetricsF(painter.font()).elidedText(option_.label, Qt::ElideRight, textArea.width()));
}

SegmentedTrack::SegmentedTrack(const QString& title, Binding<QVariant> selection, std::vector<PickerOption> options, QWidget* parent)
    : QWidget(parent), selection_(std::move(selection)), thumbPosition_(this, 0.0) {
  setObjectName(QStringLiteral("segmented-track"));
  setAccessibleName(title);
  for (PickerOption& option : options) segments_.push_back(new SegmentButton(this, std::move(option)));
  refresh();
}

std::optional<std::size_t> SegmentedTrack::selectedIndex() const {
  const QVariant current = selection_.get();
  for (std::size_t index = 0; index < segments_.size(); ++index) {
    if (optionMatches(segments_[index]->option(), current)) return index;
  }
  return std::nullopt;
}

void SegmentedTrack::choose(const PickerOption& option) {
  if (option.tag.isValid() && option.tag != selection_.get()) selection_.set(option.tag);
  refresh();
}

void SegmentedTrack::refresh() {
  const std::optional<std::size_t> index = selectedIndex();
  if (index && thumbIndex_) {
    thumbPosition_.animateTo(static_cast<double>(*index),
                             Motion::effective(Motion::quick, ControlEnvironment::reduceMotion(this), true));
  } else if (index) {
    thumbPosition_.animateTo(static_cast<double>(*index), std::nullopt);
  }
  thumbIndex_ = index;
  update();
  // The chosen segment reads as checked to assistive technology.
  for (SegmentButton* segment : segments_) segment->setChecked(segment->selected());
}

std::vector<QRectF> SegmentedTrack::segmentFrames() const {
  const EqualWidthSegments layout{0, ControlEnvironment::segmentedFillsWidth(this)};
  return layout.place(QRectF(rect()).adjusted(segmentedTrackInset, segmentedTrackInset, -segmentedTrackInset, -segmentedTrackInset),
                      segments_.size());
}

std::optional<QRectF> SegmentedTrack::thumbRect() const {
  if (!thumbIndex_ || segments_.empty()) return std::nullopt;
  const std::vector<QRectF> frames = segmentFrames();
  const double position = std::clamp(thumbPosition_.value(), 0.0, static_cast<double>(frames.size() - 1));
  const auto lower = static_cast<std::size_t>(std::floor(position));
  const std::size_t upper = std::min(lower + 1, frames.size() - 1);
  const double part = position - static_cast<double>(lower);
  const QRectF& from = frames[lower];
  const QRectF& to = frames[upper];
  return QRectF(from.left() + part * (to.left() - from.left()), from.top(), from.width(), from.height());
}

QSize SegmentedTrack::sizeHint() const {
  std::vector<double> naturals;
  for (const SegmentButton* segment : segments_) naturals.push_back(segment->naturalWidth());
  const EqualWidthSegments layout{0, ControlEnvironment::segmentedFillsWidth(this)};
  const QSizeF segmentsSize = layout.size({}, naturals, [this](std::size_t index, double) {
    return static_cast<double>(segments_[index]->sizeHint().height());
  });
  return {static_cast<int>(std::ceil(segmentsSize.width() + 2 * segmentedTrackInset)),
          static_cast<int>(std::ceil(segmentsSize.height() + 2 * segmentedTrackInset))};
}

QSize SegmentedTrack::minimumSizeHint() const { return {static_cast<int>(2 * segmentedTrackInset), sizeHint().height()}; }

void SegmentedTrack::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSegments();
}

void SegmentedTrack::placeSegments() {
  const std::vector<QRectF> frames = segmentFrames();
  for (std::size_t index = 0; index < segments_.size(); ++index) segments_[index]->setGeometry(frames[index].toAlignedRect());
}

void SegmentedTrack::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ButtonMetrics metrics = buttonMetrics(ControlEnvironment::controlSize(this));
  ControlPaint::fillRounded(painter, rect(), metrics.cornerRadius, Theme::controlFill());
  if (const auto thumb = thumbRect()) {
    const double radius = metrics.cornerRadius - 2;
    ControlPaint::dropShadow(painter, *thumb, radius, Theme::controlShadow(), 1.5, 1);
    ControlPaint::fillRounded(painter, *thumb, radius, Theme::controlRaisedFill());
    ControlPaint::strokeRoundedInside(painter, *thumb, radius, 0.5, Theme::controlBorder());
  }
}

SegmentedPicker::SegmentedPicker(const QString& title, Binding<QVariant> selection, std::vector<PickerOption> options, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  title_ = new PlainLabel(title, this);
  track_ = new SegmentedTrack(title, std::move(selection), std::move(options), this);
  row->addWidget(title_);
  row->addWidget(track_, 1);
  followEnvironment();
}

void SegmentedPicker::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ParentChange) followEnvironment();
}

void SegmentedPicker::showEvent(QShowEvent* event) {
  followEnvironment();
  QWidget::showEvent(event);
}

void SegmentedPicker::followEnvironment() {
  title_->setVisible(!ControlEnvironment::labelsHidden(this));
  const bool fills = ControlEnvironment::segmentedFillsWidth(this);
  track_->setSizePolicy(fills ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
  if (auto* row = qobject_cast<QHBoxLayout*>(layout())) {
    row->setStretchFactor(track_, fills ? 1 : 0);
    if (!fills && row->count() == 2) row->addStretch(1);
  }
}

}  // namespace tw
