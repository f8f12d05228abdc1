#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"

#include <QFrame>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

SettingsSectionCard::SettingsSectionCard(const QString& title, const QString& footer, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* heading = new PlainLabel(title, this);
  heading->setObjectName("settings-section-title");
  heading->setFont(Theme::sectionTitleFont());
  heading->setContentsMargins(2, 0, 2, 0);
  heading->setAccessibleName(title);
  column->addWidget(heading);

  card_ = new QWidget(this);
  Theme::applyCardLook(card_, 0);
  rowsLayout_ = new QVBoxLayout(card_);
  rowsLayout_->setContentsMargins(16, 4, 16, 4);
  rowsLayout_->setSpacing(0);
  card_->hide();
  column->addWidget(card_);

  footer_ = new PlainLabel(footer, this);
  footer_->setObjectName("settings-section-footer");
  footer_->setWordWrap(true);
  footer_->setFont(Theme::calloutFont());
  footer_->setForegroundRole(QPalette::PlaceholderText);
  footer_->setContentsMargins(2, 0, 2, 0);
  footer_->setVisible(!footer.isEmpty());
  column->addWidget(footer_);
}

void SettingsSectionCard::setFooter(const QString& footer) {
  footer_->setText(footer);
  footer_->setVisible(!footer.isEmpty());
}

void SettingsSectionCard::addRow(QWidget* row) {
  auto* divider = new QFrame(card_);
  divider->setObjectName("settings-row-divider");
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::hairline().name(QColor::HexArgb)));
  rowsLayout_->addWidget(divider);
  row->setParent(card_);
  row->setContentsMargins(0, 10, 0, 10);
  rowsLayout_->addWidget(row);
  rows_.push_back({divider, row, true});
  relayoutDividers();
}

void SettingsSectionCard::setRowVisible(QWidget* row, bool visible) {
  for (auto& entry : rows_)
    if (entry.row == row) entry.visible = visible;
  relayoutDividers();
}

int SettingsSectionCard::visibleDividerCount() const {
  int count = 0;
  for (const auto& entry : rows_)
    if (!entry.divider->isHidden()) ++count;
  return count;
}

void SettingsSectionCard::relayoutDividers() {
  bool first = true;
  for (auto& entry : rows_) {
    entry.row->setVisible(entry.visible);
    entry.divider->setVisible(entry.visible && !first);
    if (entry.visible) first = false;
  }
  card_->setVisible(!first);
}

}  // namespace tw
