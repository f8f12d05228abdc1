#include "Tidewell/Window/Kit/Controls/TWDisclosureGroup.hpp"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/HoverPressButton.hpp"
#include "Tidewell/Window/Kit/Controls/DisclosureChevron.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"

namespace tw {

namespace {

constexpr int disclosureIndent = 20;

// The header row: a click anywhere on it toggles the group.
class DisclosureHeaderRow final : public QWidget {
 public:
  DisclosureHeaderRow(TWDisclosureGroup* group, QWidget* parent) : QWidget(parent), group_(group) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) group_->toggle();
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }

 private:
  TWDisclosureGroup* group_;
};

}  // namespace

TWDisclosureGroup::TWDisclosureGroup(const QString& label, QWidget* content, bool expanded, QWidget* parent)
    : QWidget(parent), expanded_(expanded), content_(content) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  header_ = new DisclosureHeaderRow(this, this);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  chevronButton_ = new HoverPressButton(4, false, header_);
  chevron_ = std::make_unique<DisclosureChevronPainter>(chevronButton_, expanded);
  chevronButton_->setLabelPainter(
      [this](QPainter& painter, const QRectF& area) {
        const QRectF box(area.center().x() - 4.5, area.center().y() - 4.5, 9, 9);
        chevron_->paint(painter, box, ControlEnvironment::foreground(chevronButton_, ControlEnvironment::Level::secondary));
      },
      QSize(14, 14));
  connect(chevronButton_, &QAbstractButton::clicked, this, [this] { toggle(); });
  label_ = new PlainLabel(label, header_);
  row->addWidget(chevronButton_);
  row->addWidget(label_);
  row->addStretch(1);
  column->addWidget(header_);

  auto* indented = new QWidget(this);
  auto* indent = new QHBoxLayout(indented);
  indent->setContentsMargins(disclosureIndent, 0, 0, 0);
  content_->setParent(indented);
  indent->addWidget(content_);
  column->addWidget(indented);
  content_->setGraphicsEffect(new QGraphicsOpacityEffect(content_));
  setExpanded(expanded);
}

TWDisclosureGroup::~TWDisclosureGroup() = default;

const DisclosureChevronPainter& TWDisclosureGroup::chevron() const { return *chevron_; }

void TWDisclosureGroup::setExpanded(bool expanded) {
  expanded_ = expanded;
  chevron_->setExpanded(expanded);
  chevronButton_->setAccessibleName(expanded ? QCoreApplication::translate("TWDisclosureGroup", "Collapse")
                                             : QCoreApplication::translate("TWDisclosureGroup", "Expand"));
  if (fade_) fade_->stop();
  if (slide_) slide_->stop();
  lastRevealSlid_ = false;
  content_->parentWidget()->setVisible(expanded);
  static_cast<QGraphicsOpacityEffect*>(content_->graphicsEffect())->setOpacity(1.0);
  chevronButton_->update();
}

void TWDisclosureGroup::toggle() {
  // The system-wide setting at the moment of the toggle decides, as for every action.
  const Animation animation = Motion::forAction(Motion::snappy, ControlEnvironment::systemReduceMotion());
  lastToggleAnimation_ = animation;
  const bool opening = !expanded_;
  if (opening || !AnimatedValue::animationsEnabled()) {
    setExpanded(opening);
    if (opening && AnimatedValue::animationsEnabled()) {
      fadeContent(true, animation);
      // The content drops into place from 6 pt above; under Reduce Motion it only fades.
      if (!ControlEnvironment::systemReduceMotion()) slideContentIn(animation);
    }
    return;
  }
  // Closing: the chevron turns now, the content fades out before it leaves the layout.
  expanded_ = false;
  chevron_->setExpanded(false);
  chevronButton_->setAccessibleName(QCoreApplication::translate("TWDisclosureGroup", "Expand"));
  fadeContent(false, animation);
}

void TWDisclosureGroup::slideContentIn(const Animation& animation) {
  if (slide_) slide_->stop();
  QWidget* indented = content_->parentWidget();
  indented->layout()->activate();
  const int restingTop = content_->geometry().top();
  auto* slide = new QVariantAnimation(this);
  slide_ = slide;
  slide->setStartValue(-slideDistance);
  slide->setEndValue(0);
  slide->setDuration(static_cast<int>(animation.duration * 1000));
  connect(slide, &QVariantAnimation::valueChanged, content_, [this, restingTop](const QVariant& offset) {
    content_->move(content_->x(), restingTop + offset.toInt());
  });
  connect(slide, &QAbstractAnimation::finished, indented, [indented] { indented->layout()->invalidate(); });
  lastRevealSlid_ = true;
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void TWDisclosureGroup::fadeContent(bool in, const Animation& animation) {
  if (fade_) fade_->stop();  // a reversed toggle takes over from the running fade
  auto* effect = static_cast<QGraphicsOpacityEffect*>(content_->graphicsEffect());
  auto* fade = new QPropertyAnimation(effect, "opacity", effect);
  fade_ = fade;
  fade->setStartValue(in ? 0.0 : 1.0);
  fade->setEndValue(in ? 1.0 : 0.0);
  fade->setDuration(static_cast<int>(animation.duration * 1000));
  if (!in) {
    connect(fade, &QAbstractAnimation::finished, this, [this, effect] {
      if (!expanded_) content_->parentWidget()->setVisible(false);
      effect->setOpacity(1.0);
    });
  }
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace tw
