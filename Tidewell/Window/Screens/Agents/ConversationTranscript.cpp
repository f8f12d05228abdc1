#include "Tidewell/Window/Screens/Agents/ConversationTranscript.hpp"

#include <QAbstractListModel>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTimer>

#include <chrono>
#include <map>
#include <unordered_map>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Agents/ConversationRowDocument.hpp"
#include "Tidewell/Window/Screens/Agents/ConversationRowText.hpp"
#include "Tidewell/Window/Kit/Terminal/LiveFollowingTerminalView.hpp"
#include "Tidewell/Window/Screens/TerminalPanel/TerminalSessionModel.hpp"

namespace tw {

namespace {

constexpr int sidePadding = 16;
constexpr int rowGap = 12;

bool turnRuns(const TerminalSessionModel& model) { return model.meta().phase == AgentTranscriptMeta::Phase::working; }

}  // namespace

// The session model's items as rows, plus the working line while a turn runs.
class ConversationRowsModel final : public QAbstractListModel {
 public:
  explicit ConversationRowsModel(TerminalSessionModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(ids_.size()) + (working_ ? 1 : 0);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && index.row() < static_cast<int>(ids_.size())) return QString::fromStdString(ids_[static_cast<std::size_t>(index.row())]);
    return {};
  }
  const AgentItem* item(int row) const {
    const auto& items = model_.items();
    return row >= 0 && row < static_cast<int>(ids_.size()) && static_cast<std::size_t>(row) < items.size()
               ? &items[static_cast<std::size_t>(row)]
               : nullptr;
  }
  bool isWorkingRow(int row) const { return working_ && row == static_cast<int>(ids_.size()); }
  int rowOf(const std::string& id) const {
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      if (ids_[i] == id) return static_cast<int>(i);
    }
    return -1;
  }
  std::size_t itemCount() const { return ids_.size(); }

  // Appends and removes rows where it can; anything else starts over.
  void sync() {
    const auto& items = model_.items();
    bool prefix = items.size() >= ids_.size();
    for (std::size_t i = 0; prefix && i < ids_.size(); ++i) prefix = items[i].id == ids_[i];
    const bool nowWorking = turnRuns(model_);
    if (!prefix) {
      beginResetModel();
      ids_.clear();
      for (const auto& item : items) ids_.push_back(item.id);
      working_ = nowWorking;
      endResetModel();
      return;
    }
    if (working_ && (!nowWorking || items.size() > ids_.size())) {
      const int row = static_cast<int>(ids_.size());
      beginRemoveRows({}, row, row);
      working_ = false;
      endRemoveRows();
    }
    if (items.size() > ids_.size()) {
      const int first = static_cast<int>(ids_.size());
      beginInsertRows({}, first, static_cast<int>(items.size()) - 1);
      for (std::size_t i = ids_.size(); i < items.size(); ++i) ids_.push_back(items[i].id);
      endInsertRows();
    }
    if (nowWorking && !working_) {
      const int row = static_cast<int>(ids_.size());
      beginInsertRows({}, row, row);
      working_ = true;
      endInsertRows();
    }
  }
  void rowChanged(int row) { Q_EMIT dataChanged(index(row), index(row)); }

 private:
  TerminalSessionModel& model_;
  std::vector<std::string> ids_;
  bool working_ = false;
};

// Paints each row from its document, made once per item value, expansion and width.
class ConversationRowDelegate final : public QStyledItemDelegate {
 public:
  ConversationRowDelegate(ConversationRowsModel& rows, TerminalSessionModel& model, const std::set<std::string>& expanded,
                          const std::map<std::string, std::set<int>>& copied, QObject* parent)
      : QStyledItemDelegate(parent), rows_(rows), model_(model), expanded_(expanded), copied_(copied) {}

  int width = 400;
  int built = 0;
  std::unordered_map<std::string, int> builtByID;

  QTextDocument* document(int row) const {
    if (rows_.isWorkingRow(row)) return workingDocument();
    const AgentItem* item = rows_.item(row);
    if (!item) return nullptr;
    const bool expanded = expanded_.count(item->id) > 0;
    static const std::set<int> none;
    const auto copiedFound = copied_.find(item->id);
    const std::set<int>& copied = copiedFound == copied_.end() ? none : copiedFound->second;
    Entry& entry = cache_[item->id];
    if (!entry.document || entry.expanded != expanded || !(entry.item == *item) || entry.copied != copied) {
      entry.item = *item;
      entry.expanded = expanded;
      entry.copied = copied;
      entry.document = ConversationRowDocument::build(*item, expanded, model_.identity().kind, copied, look());
      entry.width = -1;
      ++const_cast<ConversationRowDelegate*>(this)->built;
      ++const_cast<ConversationRowDelegate*>(this)->builtByID[item->id];
    }
    if (entry.width != width) {
      entry.document->setTextWidth(width);
      entry.width = width;
    }
    return entry.document.get();
  }

  void dropWorking() { working_.reset(); }

  // Whether the row's document matches the item, its expansion, its copies and the width.
  bool isCurrent(const AgentItem& item) const {
    const auto found = cache_.find(item.id);
    if (found == cache_.end() || !found->second.document || found->second.width != width) return false;
    const Entry& entry = found->second;
    const auto copiedFound = copied_.find(item.id);
    const bool copiedSame = copiedFound == copied_.end() ? entry.copied.empty() : entry.copied == copiedFound->second;
    return entry.expanded == (expanded_.count(item.id) > 0) && copiedSame && entry.item == item;
  }

  int estimatedHeight(const AgentItem& item) const {
    const auto text = item.plainText().value_or(std::string());
    const int perLine = std::max(20, width / 7);
    int lines = 1;
    int run = 0;
    for (char c : text) {
      if (c == '\n' || ++run >= perLine) {
        ++lines;
        run = 0;
      }
    }
    return std::min(lines, 400) * 16 + 8;
  }

  // Rows not laid out yet get an estimate, so a long transcript opens without building every
  // document; painting builds the real one and asks for one more layout when it differs.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const int row = index.row();
    if (!rows_.isWorkingRow(row)) {
      const AgentItem* item = rows_.item(row);
      if (!item) return {width, 0};
      if (!isCurrent(*item)) return {width + 2 * sidePadding, estimatedHeight(*item) + rowGap};
    }
    QTextDocument* doc = document(row);
    if (!doc) return {width, 0};
    return {width + 2 * sidePadding, static_cast<int>(std::ceil(doc->size().height())) + rowGap};
  }

  std::function<void()> onHeightChanged;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QTextDocument* doc = document(index.row());
    if (!doc) return;
    const int height = static_cast<int>(std::ceil(doc->size().height())) + rowGap;
    if (height != option.rect.height() && onHeightChanged) onHeightChanged();
    painter->save();
    painter->translate(option.rect.left() + sidePadding, option.rect.top() + rowGap / 2);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    doc->documentLayout()->draw(painter, context);
    painter->restore();
  }

 private:
  struct Entry {
    AgentItem item;
    bool expanded = false;
    std::set<int> copied;
    int width = -1;
    std::unique_ptr<QTextDocument> document;
  };

  QTextDocument* workingDocument() const {
    const auto& meta = model_.meta();
    std::string elapsed;
    if (meta.turnStartedAt) {
      const auto seconds = std::chrono::duration<double>(std::chrono::system_clock::now() - *meta.turnStartedAt).count();
      elapsed = ConversationRowText::elapsedText(seconds);
    }
    if (!working_ || workingActivity_ != meta.activity || workingElapsed_ != elapsed || workingWidth_ != width) {
      working_ = ConversationRowDocument::working(meta.activity, elapsed, look());
      working_->setTextWidth(width);
      workingActivity_ = meta.activity;
      workingElapsed_ = elapsed;
      workingWidth_ = width;
    }
    return working_.get();
  }

  static ConversationRowLook look() {
    const QPalette palette = QApplication::palette();
    ConversationRowLook look;
    look.base = palette.color(QPalette::Base).name();
    look.text = palette.color(QPalette::Text).name();
    look.secondary = Theme::secondaryText().name();
    look.tertiary = Theme::tertiaryText().name();
    look.accent = Theme::toneColor(Theme::Tone::accent).name();
    look.bodyPointSize = std::max(9, QApplication::font().pointSize());
    return look;
  }

  ConversationRowsModel& rows_;
  TerminalSessionModel& model_;
  const std::set<std::string>& expanded_;
  const std::map<std::string, std::set<int>>& copied_;
  mutable std::unordered_map<std::string, Entry> cache_;
  mutable std::unique_ptr<QTextDocument> working_;
  mutable std::optional<std::string> workingActivity_;
  mutable std::string workingElapsed_;
  mutable int workingWidth_ = -1;
};

ConversationTranscript::ConversationTranscript(TerminalSessionModel& model, std::set<std::string> expanded, QWidget* parent)
    : QListView(parent), model_(model), expanded_(std::move(expanded)) {
  setObjectName("conversation-transcript");
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUniformItemSizes(false);
  setResizeMode(QListView::Adjust);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  rows_ = new ConversationRowsModel(model_, this);
  delegate_ = new ConversationRowDelegate(*rows_, model_, expanded_, copied_, this);
  setModel(rows_);
  setItemDelegate(delegate_);
  delegate_->onHeightChanged = [this] {
    if (relayoutQueued_) return;
    relayoutQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      relayoutQueued_ = false;
      doItemsLayout();
    });
  };

  latest_ = new QPushButton(symbolIcon("arrow.down"), QString::fromStdString(localized("Latest")), this);
  latest_->setObjectName("conversation-jump-to-latest");
  latest_->setFont(Theme::captionFont());
  Theme::styleButton(latest_, Theme::ButtonKind::primary);
  latest_->setCursor(Qt::PointingHandCursor);
  latest_->hide();
  connect(latest_, &QPushButton::clicked, this, [this] { jumpToLatest(); });

  ticker_ = new QTimer(this);
  ticker_->setInterval(1000);
  connect(ticker_, &QTimer::timeout, this, [this] {
    const int last = rows_->rowCount() - 1;
    if (last >= 0 && rows_->isWorkingRow(last)) viewport()->update(visualRect(rows_->index(last)));
  });

  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrolled(); });
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
    if (following_) {
      autoScrolling_ = true;
      scrollToBottom();
      autoScrolling_ = false;
    }
  });
  sync();
  QTimer::singleShot(0, this, [this] { scrollToBottom(); });
}

ConversationTranscript::~ConversationTranscript() = default;

int ConversationTranscript::rowCount() const { return static_cast<int>(rows_->itemCount()); }
int ConversationTranscript::documentsBuilt() const { return delegate_->built; }

int ConversationTranscript::documentsBuilt(const std::string& itemID) const {
  const auto found = delegate_->builtByID.find(itemID);
  return found == delegate_->builtByID.end() ? 0 : found->second;
}

void ConversationTranscript::sync() {
  delegate_->width = std::max(120, viewport()->width() - 2 * sidePadding);
  rows_->sync();
  delegate_->dropWorking();
  doItemsLayout();
  if (following_) {
    autoScrolling_ = true;
    scrollToBottom();
    autoScrolling_ = false;
  }
  const int last = rows_->rowCount() - 1;
  const bool ticking = last >= 0 && rows_->isWorkingRow(last) && model_.meta().turnStartedAt;
  if (ticking && !ticker_->isActive()) ticker_->start();
  if (!ticking) ticker_->stop();
}

void ConversationTranscript::scrolled() {
  if (autoScrolling_) return;
  const auto* bar = verticalScrollBar();
  setFollowing(bar->value() >= bar->maximum() - followSlack);
}

void ConversationTranscript::setFollowing(bool following) {
  if (following_ == following) return;
  following_ = following;
  latest_->setVisible(!following_);
  placeLatest();
}

void ConversationTranscript::jumpToLatest() {
  setFollowing(true);
  autoScrolling_ = true;
  scrollToBottom();
  autoScrolling_ = false;
}

void ConversationTranscript::toggle(const std::string& itemID) {
  if (!expanded_.erase(itemID)) expanded_.insert(itemID);
  const int row = rows_->rowOf(itemID);
  if (row < 0) return;
  rows_->rowChanged(row);
  doItemsLayout();
}

void ConversationTranscript::placeLatest() {
  latest_->adjustSize();
  const QRect area = viewport()->geometry();
  latest_->move(area.right() - 12 - latest_->width(), area.bottom() - 12 - latest_->height());
  latest_->raise();
}

void ConversationTranscript::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  const int width = std::max(120, viewport()->width() - 2 * sidePadding);
  if (width != delegate_->width) {
    delegate_->width = width;
    doItemsLayout();
  }
  placeLatest();
}

bool ConversationTranscript::activateAnchor(const std::string& itemID, const QString& anchor) {
  const int row = rows_->rowOf(itemID);
  if (row < 0) return false;
  clickAnchor(rows_->index(row), anchor);
  return true;
}

QString ConversationTranscript::rowText(const std::string& itemID) const {
  const int row = rows_->rowOf(itemID);
  QTextDocument* doc = row < 0 ? nullptr : delegate_->document(row);
  return doc ? doc->toPlainText() : QString();
}

void ConversationTranscript::clickAnchor(const QModelIndex& index, const QString& anchor) {
  const AgentItem* item = rows_->item(index.row());
  if (!item || anchor.isEmpty()) return;
  if (anchor == ConversationRowDocument::toggleAnchor) {
    toggle(item->id);
  } else if (anchor.startsWith(ConversationRowDocument::copyPrefix)) {
    const auto texts = ConversationRowDocument::copyTexts(*item, expanded_.count(item->id) > 0);
    bool ok = false;
    const int number = anchor.mid(ConversationRowDocument::copyPrefix.size()).toInt(&ok);
    if (!ok || number < 0 || number >= static_cast<int>(texts.size())) return;
    QApplication::clipboard()->setText(QString::fromStdString(texts[static_cast<std::size_t>(number)]));
    copied_[item->id].insert(number);
    rows_->rowChanged(index.row());
    doItemsLayout();
  } else if (anchor.startsWith(QStringLiteral("https://"))) {
    openWebPageInBackground(anchor.toStdString());
  }
}

namespace {

QString anchorAt(QTextDocument* doc, const QPoint& local) {
  return doc ? doc->documentLayout()->anchorAt(QPointF(local)) : QString();
}

}  // namespace

void ConversationTranscript::mouseReleaseEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && index.isValid()) {
    const QRect rect = visualRect(index);
    const QPoint local = event->position().toPoint() - rect.topLeft() - QPoint(sidePadding, rowGap / 2);
    clickAnchor(index, anchorAt(delegate_->document(index.row()), local));
  }
  QListView::mouseReleaseEvent(event);
}

void ConversationTranscript::mouseMoveEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  QString anchor;
  if (index.isValid()) {
    const QRect rect = visualRect(index);
    anchor = anchorAt(delegate_->document(index.row()), event->position().toPoint() - rect.topLeft() - QPoint(sidePadding, rowGap / 2));
  }
  viewport()->setCursor(anchor.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  QListView::mouseMoveEvent(event);
}

void ConversationTranscript::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  const AgentItem* item = rows_->item(index.row());
  if (!item) return;
  QMenu menu(this);
  const auto text = item->plainText();
  QAction* copy = menu.addAction(QString::fromStdString(localized("Copy")));
  copy->setEnabled(text.has_value());
  if (menu.exec(event->globalPos()) == copy && text) QApplication::clipboard()->setText(QString::fromStdString(*text));
}

}  // namespace tw
