#include "Tidewell/Window/Screens/Metadata/PullToastHostView.hpp"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Screens/Metadata/PullFonts.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Metadata/PullNoticeTexts.hpp"

namespace tw {

namespace {

constexpr int rowWidth = 400;

QLabel* iconLabel(const char* symbol, Theme::Tone tone, QWidget* parent) {
  auto* icon = new QLabel(parent);
  icon->setPixmap(Theme::tintedSymbol(symbol, Theme::toneColor(tone), 16));
  icon->setFixedSize(16, 16);
  return icon;
}

QLabel* calloutText(const std::string& text, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setWordWrap(true);
  label->setFont(Theme::calloutFont());
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  return label;
}

QHBoxLayout* firstLine() {
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  return line;
}

}  // namespace

PullToastChrome::PullToastChrome(Theme::Tone tone, QWidget* parent) : QFrame(parent), tone_(tone) {
  setContentsMargins(12, 12, 12, 12);
  setMaximumWidth(rowWidth);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(16);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, static_cast<int>(0.12 * 255)));
  setGraphicsEffect(shadow);
}

void PullToastChrome::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  painter.fillPath(shape, Theme::windowBackground());
  QColor border = Theme::toneColor(tone_);
  border.setAlphaF(0.45);
  painter.setPen(QPen(border, 1));
  painter.drawPath(shape);
}

PullToastHostView::PullToastHostView(std::string storeLabel, Actions actions, QWidget* parent)
    : QWidget(parent), storeLabel_(std::move(storeLabel)), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("pull-toasts"));
  std::string name = localized("%@ pull notifications");
  if (const auto at = name.find("%@"); at != std::string::npos) name.replace(at, 2, storeLabel_);
  setAccessibleName(QString::fromStdString(name));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
}

void PullToastHostView::setToasts(const std::vector<PullToastItem>& toasts, bool restoring) {
  restoring_ = restoring;
  if (toasts != shown_) {
    shown_ = toasts;
    restoreButtons_.clear();
    while (QLayoutItem* item = column_->takeAt(0)) {
      if (QWidget* widget = item->widget()) {
        // Out at once, deleted from the event loop: its own button may be what asked.
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
      }
      delete item;
    }
    for (const PullToastItem& item : shown_) {
      QWidget* row = buildRow(item);
      // Rows are as wide as the frame allows, and as high as their wrapped text needs.
      row->setFixedWidth(rowWidth);
      if (row->hasHeightForWidth()) row->setFixedHeight(row->heightForWidth(rowWidth));
      column_->addWidget(row, 0, Qt::AlignRight);
      row->show();  // counted by the size below at once, not after the layout's queued show
    }
  }
  for (QPushButton* restore : restoreButtons_) restore->setEnabled(!restoring_);
  adjustSize();
}

QWidget* PullToastHostView::buildRow(const PullToastItem& item) {
  if (const auto* success = std::get_if<PullToastItem::Success>(&item.kind)) return buildSuccess(item, *success);
  return buildFailure(item, std::get<PullToastItem::Failure>(item.kind));
}

QWidget* PullToastHostView::buildSuccess(const PullToastItem& item, const PullToastItem::Success& success) {
  const bool nothing = success.count == 0;
  auto* row = new PullToastChrome(nothing ? Theme::Tone::caution : Theme::Tone::positive, this);
  row->setObjectName(QStringLiteral("pull-toast-success"));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* line = firstLine();
  line->addWidget(nothing ? iconLabel("exclamationmark.circle.fill", Theme::Tone::caution, row)
                          : iconLabel("checkmark.circle.fill", Theme::Tone::positive, row),
                  0, Qt::AlignTop);
  auto* headline = calloutText(pullSummaryText(storeLabel_, success.count, success.skipped, success.note), row);
  headline->setObjectName(QStringLiteral("pull-toast-headline"));
  line->addWidget(headline, 1);
  if (success.snapshotID) {
    auto* restore = new QPushButton(symbolIcon("arrow.uturn.backward"), QString::fromStdString(localized("Restore")), row);
    restore->setObjectName(QStringLiteral("pull-restore"));
    Theme::styleButton(restore, Theme::ButtonKind::secondary);
    ControlEnvironment::setControlSize(restore, ControlSize::small);
    connect(restore, &QPushButton::clicked, this, [this, snapshot = *success.snapshotID, id = item.id] {
      if (actions_.onRestore) actions_.onRestore(snapshot, id);
    });
    restoreButtons_.push_back(restore);
    line->addWidget(restore, 0, Qt::AlignTop);
  }
  line->addWidget(dismissButton(item.id, row), 0, Qt::AlignTop);
  column->addLayout(line);
  if (nothing && !success.skipped.empty()) {
    auto* divider = new QFrame(row);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    auto* hint = calloutText(pullNothingPulledHint(storeLabel_), row);
    hint->setObjectName(QStringLiteral("pull-toast-hint"));
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
    column->addWidget(hint);
    auto* skipped = calloutText(pullSkippedListText(success.skipped), row);
    skipped->setObjectName(QStringLiteral("pull-toast-skipped"));
    skipped->setFont(fixedPitchLike(Theme::captionFont()));
    skipped->setStyleSheet(hint->styleSheet());
    column->addWidget(skipped);
  }
  return row;
}

QWidget* PullToastHostView::buildFailure(const PullToastItem& item, const PullToastItem::Failure& failure) {
  auto* row = new PullToastChrome(Theme::Tone::critical, this);
  row->setObjectName(QStringLiteral("pull-toast-failure"));
  auto* line = firstLine();
  row->setLayout(line);
  line->addWidget(iconLabel("xmark.octagon.fill", Theme::Tone::critical, row), 0, Qt::AlignTop);
  auto* message = calloutText(pullFailureText(failure.message), row);
  message->setObjectName(QStringLiteral("pull-toast-headline"));
  line->addWidget(message, 1);
  if (failure.logID) {
    auto* viewLog = new QPushButton(QString::fromStdString(localized("View log")), row);
    viewLog->setObjectName(QStringLiteral("pull-view-log"));
    viewLog->setFlat(true);
    viewLog->setCursor(Qt::PointingHandCursor);
    viewLog->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }")
                               .arg(Theme::cssColor(Theme::toneColor(Theme::Tone::accent))));
    connect(viewLog, &QPushButton::clicked, this, [this, logID = *failure.logID] {
      if (actions_.onViewLog) actions_.onViewLog(logID);
    });
    line->addWidget(viewLog, 0, Qt::AlignTop);
  }
  line->addWidget(dismissButton(item.id, row), 0, Qt::AlignTop);
  return row;
}

QAbstractButton* PullToastHostView::dismissButton(std::int64_t id, QWidget* parent) {
  auto* dismiss = new IconButton("xmark", 12, parent);
  dismiss->setObjectName(QStringLiteral("pull-dismiss-toast"));
  dismiss->setToolTip(plainToolTip(localized("Dismiss")));
  dismiss->setAccessibleName(QString::fromStdString(localized("Dismiss")));
  connect(dismiss, &QAbstractButton::clicked, this, [this, id] {
    if (actions_.onDismiss) actions_.onDismiss(id);
  });
  return dismiss;
}

}  // namespace tw
