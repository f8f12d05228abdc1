#include "Tidewell/Window/Screens/Run/SlowFramesPanel.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Run/RunTabModel.hpp"
#include "Tidewell/Window/Screens/Run/SlowFrameReport.hpp"

namespace tw {

namespace {

QString framesText(const std::string& text) { return QString::fromStdString(text); }

constexpr int rowHeight = 26;
constexpr int detailLineHeight = 16;

QFont monoSmall() {
  QFont font = Theme::fixedPitchFont();
  font.setPointSizeF(11);
  return font;
}

bool sameFrame(const SlowFrame& a, const SlowFrame& b) { return a.number == b.number && a.receivedAt == b.receivedAt; }

}  // namespace

// ---- Rows ----

SlowFramesListModel::SlowFramesListModel(RunTabModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {}

int SlowFramesListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

void SlowFramesListModel::sync() {
  const auto& frames = model_.slowFrames();
  const bool appended = frames.size() >= shown_.size() && !shown_.empty() &&
                        sameFrame(frames[shown_.size() - 1], shown_.back()) && sameFrame(frames.front(), shown_.front());
  if (appended && frames.size() > shown_.size()) {
    beginInsertRows({}, static_cast<int>(shown_.size()), static_cast<int>(frames.size()) - 1);
    shown_.assign(frames.begin(), frames.end());
    endInsertRows();
  } else if (!appended && !(frames.empty() && shown_.empty())) {
    beginResetModel();
    shown_ = frames;
    endResetModel();
  }
  // The logs near a frame and the expanded row change the rows' content and height.
  if (model_.frameLogsRevision() != shownRevision_ || model_.selectedFrameIndex() != shownSelection_) {
    shownRevision_ = model_.frameLogsRevision();
    shownSelection_ = model_.selectedFrameIndex();
    if (!shown_.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    Q_EMIT layoutChanged();
  }
}

QVariant SlowFramesListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const SlowFrame& frame = shown_[static_cast<std::size_t>(index.row())];
  const bool expanded = model_.selectedFrameIndex() == index.row();
  switch (role) {
    case Qt::AccessibleTextRole:
    case Qt::DisplayRole:
      return QStringLiteral("#%1").arg(frame.number);
    case Qt::ToolTipRole:
      return plainToolTip(TW_L("show app logs received within ±150ms of this frame", "Slow frame row help"));
    case expandedRole: return expanded;
    case overBuildRole: return frame.buildMs > frame.budgetMs;
    case overRasterRole: return frame.rasterMs > frame.budgetMs;
    case nearbyCountRole:
      return static_cast<int>(SlowFrameReport::logsNear(frame.receivedAt, model_.appLogs()).size());
    case detailRole: {
      QStringList texts;
      for (const auto& log : SlowFrameReport::logsNear(frame.receivedAt, model_.appLogs())) {
        texts << (log.text.empty() ? QStringLiteral(" ") : framesText(log.text));
      }
      return texts;
    }
    case Qt::UserRole: {
      return QVariantList{QVariant::fromValue<qlonglong>(frame.number), frame.buildMs, frame.rasterMs, frame.totalMs};
    }
    default: return {};
  }
}

// ---- Drawing a row ----

QSize SlowFrameRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  int height = rowHeight;
  if (index.data(SlowFramesListModel::expandedRole).toBool()) {
    const int lines = std::max<int>(1, static_cast<int>(index.data(SlowFramesListModel::detailRole).toStringList().size()));
    height += 8 + (lines + 1) * detailLineHeight + 16;
  }
  return {option.rect.width(), height};
}

void SlowFrameRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  const QVariantList values = index.data(Qt::UserRole).toList();
  const bool expanded = index.data(SlowFramesListModel::expandedRole).toBool();
  QRect row(option.rect.left(), option.rect.top(), option.rect.width(), rowHeight);
  if (expanded) {
    QColor accent = Theme::toneColor(Theme::Tone::accent);
    accent.setAlphaF(0.10);
    painter->fillRect(row, accent);
  } else if (option.state & QStyle::State_MouseOver) {
    painter->fillRect(row, Theme::controlFill());
  }
  QFont font = Theme::calloutFont();
  const QColor primary = option.palette.color(QPalette::Text);
  const QColor caution = Theme::toneColor(Theme::Tone::caution);
  auto column = [&](int x, int width, const QString& text, const QColor& colour, bool bold) {
    QFont cell = font;
    cell.setBold(bold);
    painter->setFont(cell);
    painter->setPen(colour);
    painter->drawText(QRect(row.left() + x, row.top(), width, row.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
  };
  const bool overBuild = index.data(SlowFramesListModel::overBuildRole).toBool();
  const bool overRaster = index.data(SlowFramesListModel::overRasterRole).toBool();
  column(16, 46, QStringLiteral("#%1").arg(values.value(0).toLongLong()), Theme::secondaryText(), false);
  column(66, 84, framesText(TW_L("build ", "Slow frame row: UI-thread build time in ms") + SlowFrameReport::oneDecimal(values.value(1).toDouble())),
         overBuild ? caution : Theme::secondaryText(), overBuild);
  column(152, 84, framesText(TW_L("raster ", "Slow frame row: GPU raster time in ms") + SlowFrameReport::oneDecimal(values.value(2).toDouble())),
         overRaster ? caution : Theme::secondaryText(), overRaster);
  painter->setFont(font);
  const int nearby = index.data(SlowFramesListModel::nearbyCountRole).toInt();
  QRect right(row.left(), row.top(), row.width() - 30, row.height());
  QString trailing = framesText(SlowFrameReport::oneDecimal(values.value(3).toDouble()) + "ms");
  painter->setPen(Theme::secondaryText());
  if (nearby > 0) {
    const QString count = QStringLiteral("%1▤").arg(nearby);
    painter->setPen(Theme::toneColor(Theme::Tone::info));
    painter->drawText(right, Qt::AlignVCenter | Qt::AlignRight, count);
    right.setWidth(right.width() - painter->fontMetrics().horizontalAdvance(count) - 8);
    painter->setPen(Theme::secondaryText());
  }
  painter->drawText(right, Qt::AlignVCenter | Qt::AlignRight, trailing);
  painter->setPen(Theme::tertiaryText());
  painter->drawText(QRect(row.right() - 26, row.top(), 16, row.height()), Qt::AlignCenter,
                    expanded ? QStringLiteral("⌄") : QStringLiteral("›"));

  if (expanded) {
    const QStringList lines = index.data(SlowFramesListModel::detailRole).toStringList();
    QRect detail(option.rect.left() + 16, row.bottom() + 4, option.rect.width() - 32, option.rect.height() - rowHeight - 8);
    painter->fillRect(detail, Theme::panelFill());
    int y = detail.top() + 4;
    painter->setFont(lines.isEmpty() ? Theme::captionFont() : monoSmall());
    painter->setPen(lines.isEmpty() ? Theme::tertiaryText() : primary);
    const QStringList shown =
        lines.isEmpty() ? QStringList{framesText(TW_L("(no app logs within ±150ms)", "Slow frame detail"))} : lines;
    for (const auto& line : shown) {
      painter->drawText(QRect(detail.left() + 8, y, detail.width() - 16, detailLineHeight), Qt::AlignVCenter | Qt::AlignLeft,
                        painter->fontMetrics().elidedText(line, Qt::ElideRight, detail.width() - 16));
      y += detailLineHeight;
    }
    painter->setFont(Theme::captionFont());
    painter->setPen(Theme::tertiaryText());
    painter->drawText(QRect(detail.left() + 8, y + 2, detail.width() - 16, detailLineHeight), Qt::AlignVCenter | Qt::AlignLeft,
                      framesText(TW_L("±150ms of receive time — correlation is approximate", "Slow frame detail")));
  }
  painter->restore();
}

// ---- The panel ----

SlowFramesPanel::SlowFramesPanel(RunTabModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("run-slow-frames");
  setFixedWidth(panelWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(16, 12, 16, 12);
  headerLayout->setSpacing(8);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  auto* icon = new QLabel(header);
  icon->setPixmap(Theme::tintedSymbol("bolt.fill", Theme::toneColor(Theme::Tone::caution), 22));
  titleRow->addWidget(icon);
  auto* title = new PlainLabel(framesText(TW_L("Slow frames", "Slow frames panel")), header);
  title->setFont(Theme::rowTitleFont());
  titleRow->addWidget(title);
  count_ = new StatusBadge(QStringLiteral("0"), Theme::Tone::neutral, std::nullopt, header);
  count_->setObjectName("run-slow-frames-count");
  titleRow->addWidget(count_);
  titleRow->addStretch(1);
  headerLayout->addLayout(titleRow);
  budget_ = new PlainLabel(header);
  budget_->setObjectName("run-slow-frames-budget");
  budget_->setFont(Theme::calloutFont());
  budget_->setWordWrap(true);
  headerLayout->addWidget(budget_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  copy_ = new QPushButton(header);
  copy_->setObjectName("run-copy-slow-frames");
  connect(copy_, &QPushButton::clicked, this, &SlowFramesPanel::copyReport);
  buttons->addWidget(copy_);
  copyWithLogs_ = new QPushButton(header);
  copyWithLogs_->setObjectName("run-copy-slow-frames-with-logs");
  connect(copyWithLogs_, &QPushButton::clicked, this, &SlowFramesPanel::copyHandoff);
  buttons->addWidget(copyWithLogs_);
  buttons->addStretch(1);
  headerLayout->addLayout(buttons);
  column->addWidget(header);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setForegroundRole(QPalette::Mid);
  column->addWidget(line);

  empty_ = new InlineNotice("gauge.with.dots.needle.33percent", Theme::Tone::neutral,
                            TW_L("No slow frames yet", "Slow frames panel"), std::string(" "), nullptr, this);
  empty_->setObjectName("run-slow-frames-empty");
  emptyHolder_ = new QWidget(this);
  auto* emptyLayout = new QVBoxLayout(emptyHolder_);
  emptyLayout->setContentsMargins(16, 16, 16, 16);
  emptyLayout->addWidget(empty_);
  emptyLayout->addStretch(1);
  column->addWidget(emptyHolder_, 1);

  rows_ = new SlowFramesListModel(model_, this);
  list_ = new QListView(this);
  list_->setObjectName("run-slow-frames-list");
  list_->setModel(rows_);
  list_->setItemDelegate(new SlowFrameRowDelegate(list_));
  list_->setUniformItemSizes(false);
  list_->setMouseTracking(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { toggle(index.row()); });
  column->addWidget(list_, 1);
  render();
}

void SlowFramesPanel::render() {
  const auto& frames = model_.slowFrames();
  const double budget = SlowFrameReport::budgetMs(frames, model_.pickedHz());
  count_->setContent(QString::number(frames.size()), frames.empty() ? Theme::Tone::neutral : Theme::Tone::caution);
  budget_->setText(framesText(SlowFrameReport::budgetLine(budget, model_.worstBuildMs(), model_.worstRasterMs())));
  const QString nothing = plainToolTip(TW_L("nothing to copy yet", "Copy button help"));
  copy_->setText(framesText(copied_ ? TW_L("Copied", "Copy button") : TW_L("Copy", "Copy button")));
  copy_->setIcon(symbolIcon(copied_ ? "checkmark" : "doc.on.doc"));
  copy_->setToolTip(frames.empty() ? nothing : plainToolTip(TW_L("copy slow-frame report", "Copy button help")));
  copy_->setEnabled(!frames.empty());
  copyWithLogs_->setText(framesText(copiedWithLogs_ ? TW_L("Copied", "Copy button") : TW_L("Copy + logs", "Copy button")));
  copyWithLogs_->setIcon(symbolIcon(copiedWithLogs_ ? "checkmark" : "doc.on.doc"));
  copyWithLogs_->setToolTip(frames.empty() ? nothing
                                           : plainToolTip(TW_L("copy slow frames with related app logs for agent handoff",
                                                               "Copy button help")));
  copyWithLogs_->setEnabled(!frames.empty());

  emptyHolder_->setVisible(frames.empty());
  list_->setVisible(!frames.empty());
  const std::string detail = SlowFrameReport::emptyDetail(budget, model_.isLive());
  if (detail != emptyShown_) {
    emptyShown_ = detail;
    if (empty_->detailLabel()) empty_->detailLabel()->setText(framesText(detail));
  }
  rows_->sync();
}

void SlowFramesPanel::toggle(int row) {
  const auto& frames = model_.slowFrames();
  if (row < 0 || row >= static_cast<int>(frames.size())) {
    model_.setSelectedFrameIndex(std::nullopt);
    return;
  }
  model_.setSelectedFrameIndex(model_.selectedFrameIndex() == row ? std::nullopt : std::optional<std::int64_t>(row));
}

void SlowFramesPanel::copyReport() {
  QApplication::clipboard()->setText(framesText(SlowFrameReport::report(model_.slowFrames())));
  flash(copied_);
}

void SlowFramesPanel::copyHandoff() {
  QApplication::clipboard()->setText(framesText(SlowFrameReport::handoff(model_.slowFrames(), model_.appLogs())));
  flash(copiedWithLogs_);
}

void SlowFramesPanel::flash(bool& flag) {
  flag = true;
  QTimer::singleShot(copiedResetMs, this, [this, &flag] {
    flag = false;
    render();
  });
  render();
}

}  // namespace tw
