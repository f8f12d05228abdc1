#include "Tidewell/Window/Kit/ActionRow.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/WrapsVertically.hpp"

namespace tw {

ActionRow::ActionRow(const char* systemImage, QColor tint, const std::string& title,
                     const std::optional<std::string>& detail, std::vector<QWidget*> status,
                     std::vector<QWidget*> actions, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("action-row"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(12);
  row->addWidget(new IconBadge(systemImage, std::move(tint), 30, this));

  auto* texts = new QVBoxLayout();
  texts->setSpacing(3);
  auto* heading = new QHBoxLayout();
  heading->setSpacing(8);
  auto* titleLabel = new PlainLabel(QString::fromStdString(title), this);
  titleLabel->setObjectName(QStringLiteral("action-row-title"));
  titleLabel->setFont(Theme::rowTitleFont());
  heading->addWidget(titleLabel);
  for (auto* view : status) heading->addWidget(view);
  heading->addStretch(1);
  texts->addLayout(heading);
  if (detail) {
    auto* detailLabel = new PlainLabel(QString::fromStdString(*detail), this);
    detailLabel->setObjectName(QStringLiteral("action-row-detail"));
    detailLabel->setFont(Theme::calloutFont());
    detailLabel->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    texts->addWidget(wrapsVertically(detailLabel, this));
  }
  row->addLayout(texts, 1);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  for (auto* view : actions) {
    view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(view);
  }
  row->addLayout(buttons);
}

RowStack::RowStack(QWidget* parent) : QWidget(parent), rows_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("row-stack"));
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
}

void RowStack::addRow(QWidget* row) {
  if (count_++ > 0) {
    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("row-stack-divider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: palette(mid);"));
    auto* inset = new QHBoxLayout();
    inset->setContentsMargins(dividerInset, 0, 0, 0);
    inset->addWidget(divider);
    rows_->addLayout(inset);
  }
  rows_->addWidget(row);
}

}  // namespace tw
