#include "Tidewell/Window/Screens/Assets/SlotTitle.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Assets/AssetSlotLabels.hpp"

namespace tw {

QColor slotTint(const std::string& slot) {
  static const std::map<std::string, QColor> colours{
      {"pink", QColor(255, 45, 85)},   {"purple", QColor(175, 82, 222)}, {"blue", QColor(0, 122, 255)},
      {"teal", QColor(48, 176, 199)},  {"indigo", QColor(88, 86, 214)},  {"cyan", QColor(50, 173, 230)},
      {"gray", QColor(142, 142, 147)},
  };
  return colours.at(slotTintName(slot));
}

QFont monospacedLike(const QFont& base, int smaller) {
  QFont font = Theme::fixedPitchFont();
  if (base.pointSizeF() > 0) {
    font.setPointSizeF(std::max(6.0, base.pointSizeF() - smaller));
  } else if (base.pixelSize() > 0) {
    font.setPixelSize(std::max(8, base.pixelSize() - smaller));
  }
  return font;
}

ElidingLabel::ElidingLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : PlainLabel(parent), mode_(mode) {
  setFullText(text);
}

void ElidingLabel::setFullText(const QString& text) {
  full_ = text;
  setToolTip(plainToolTip(text));
  elide();
  updateGeometry();
}

QSize ElidingLabel::minimumSizeHint() const { return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, PlainLabel::minimumSizeHint().height()}; }

QSize ElidingLabel::sizeHint() const { return {fontMetrics().horizontalAdvance(full_) + 2, PlainLabel::sizeHint().height()}; }

void ElidingLabel::resizeEvent(QResizeEvent* event) {
  PlainLabel::resizeEvent(event);
  elide();
}

void ElidingLabel::elide() { setText(fontMetrics().elidedText(full_, mode_, std::max(0, width()))); }

SlotTitle::SlotTitle(const std::string& slot, const std::optional<std::string>& detail, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("slot-title"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  row->addWidget(new IconBadge(slotSymbolName(slot), slotTint(slot), 30, this));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(8);
  name_ = new PlainLabel(QString::fromStdString(slotDisplayName(slot)), this);
  name_->setObjectName(QStringLiteral("slot-title-name"));
  name_->setFont(Theme::rowTitleFont());
  name_->setMinimumWidth(name_->sizeHint().width());  // the folder text gives way first
  nameLine->addWidget(name_);
  auto* folder = new ElidingLabel(QString::fromStdString(slot + "/"), Qt::ElideMiddle, this);
  folder->setFont(monospacedLike(Theme::captionFont()));
  folder->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::tertiaryText())));
  nameLine->addWidget(folder, 1);
  texts->addLayout(nameLine);
  detail_ = new ElidingLabel(QString(), Qt::ElideRight, this);
  detail_->setObjectName(QStringLiteral("slot-title-detail"));
  detail_->setFont(Theme::calloutFont());
  detail_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  texts->addWidget(detail_);
  row->addLayout(texts, 1);
  setDetail(detail);
  setAccessibleName(QString::fromStdString(slotDisplayName(slot)));
}

void SlotTitle::setDetail(const std::optional<std::string>& detail) {
  detail_->setFullText(QString::fromStdString(detail.value_or("")));
  detail_->setVisible(detail.has_value());
}

QString SlotTitle::nameText() const { return name_->text(); }

std::optional<QString> SlotTitle::detailText() const {
  if (detail_->isHidden()) return std::nullopt;
  return detail_->fullText();
}

}  // namespace tw
