#include "Tidewell/Window/Screens/Agents/AgentRowList.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <algorithm>

#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"

namespace tw {

namespace {

constexpr int baseHeight = 40;
constexpr int detailHeight = 18;
constexpr int maxListHeight = 520;

int rowHeight(const AgentRow& row) {
  return baseHeight + (row.selected ? static_cast<int>(row.details.size()) * detailHeight + 8 : 0);
}

// Paints a row's text; every value from a record is drawn as plain text, long ones elided.
class AgentRowDelegate final : public QStyledItemDelegate {
 public:
  explicit AgentRowDelegate(AgentRowsModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return {200, rowHeight(model_->rows()[static_cast<std::size_t>(index.row())])};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const AgentRow& row = model_->rows()[static_cast<std::size_t>(index.row())];
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect area = option.rect.adjusted(6 + row.indent, 2, -6, -2);
    if (row.selected || (option.state & QStyle::State_MouseOver)) {
      QPainterPath path;
      path.addRoundedRect(area, 6, 6);
      painter->fillPath(path, row.selected ? Theme::badgeFill(Theme::Tone::accent) : Theme::cardFill());
    }
    QRect line(area.left() + 8, area.top(), area.width() - 16, baseHeight - 4);
    int x = line.left();
    if (!row.badge.isEmpty()) {
      QFont font = option.font;
      font.setPointSizeF(font.pointSizeF() * 0.9);
      font.setWeight(QFont::DemiBold);
      painter->setFont(font);
      const int width = std::max(48, QFontMetrics(font).horizontalAdvance(row.badge) + 16);
      const QRect capsule(x, line.center().y() - 9, width, 18);
      QPainterPath path;
      path.addRoundedRect(capsule, 9, 9);
      painter->fillPath(path, Theme::badgeFill(row.tone));
      painter->setPen(Theme::toneColor(row.tone));
      painter->drawText(capsule, Qt::AlignCenter, row.badge);
      x += std::max(width, 84) + 8;
    }
    const QFontMetrics plain(option.font);
    const int trailingWidth = row.trailing.isEmpty() ? 0 : plain.horizontalAdvance(row.trailing) + 12;
    QFont mono = Theme::fixedPitchFont();
    mono.setPointSizeF(option.font.pointSizeF());
    mono.setWeight(QFont::DemiBold);
    painter->setFont(mono);
    painter->setPen(option.palette.color(QPalette::Text));
    const int titleSpace = std::max(60, (line.right() - trailingWidth - x) / 2);
    const QString title = QFontMetrics(mono).elidedText(row.title, Qt::ElideMiddle, titleSpace);
    painter->drawText(QRect(x, line.top(), titleSpace, line.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    x += QFontMetrics(mono).horizontalAdvance(title) + 12;
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    const int secondaryWidth = std::max(0, line.right() - trailingWidth - x);
    painter->drawText(QRect(x, line.top(), secondaryWidth, line.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      plain.elidedText(row.secondary, Qt::ElideRight, secondaryWidth));
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(line, Qt::AlignVCenter | Qt::AlignRight, row.trailing);
    if (row.selected) {
      int y = area.top() + baseHeight;
      painter->setPen(option.palette.color(QPalette::PlaceholderText));
      for (const QString& detail : row.details) {
        painter->drawText(QRect(line.left() + 12, y, line.width() - 12, detailHeight), Qt::AlignVCenter | Qt::AlignLeft,
                          plain.elidedText(detail, Qt::ElideMiddle, line.width() - 12));
        y += detailHeight;
      }
    }
    painter->restore();
  }

 private:
  AgentRowsModel* model_;
};

}  // namespace

void AgentRowsModel::setRows(std::vector<AgentRow> rows) {
  const bool sameIds = rows.size() == rows_.size() &&
                       std::equal(rows.begin(), rows.end(), rows_.begin(),
                                  [](const AgentRow& a, const AgentRow& b) { return a.id == b.id && a.kind == b.kind; });
  if (!sameIds) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    return;
  }
  for (std::size_t index = 0; index < rows.size(); ++index) {
    if (rows_[index] == rows[index]) continue;
    rows_[index] = std::move(rows[index]);
    const QModelIndex changed = this->index(static_cast<int>(index));
    Q_EMIT dataChanged(changed, changed);
  }
}

int AgentRowsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AgentRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const AgentRow& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole: return row.title;
    case Qt::AccessibleTextRole: return row.title + QStringLiteral(" ") + row.secondary;
    case Qt::ToolTipRole: return row.help.isEmpty() ? QVariant() : QVariant(plainToolTip(row.help));
    case AxidRole: return row.axid;
    case IdRole: return row.id;
    case KindRole: return static_cast<int>(row.kind);
    case Qt::SizeHintRole: return QSize(200, rowHeight(row));
    default: return {};
  }
}

int AgentRowsModel::rowOf(const QString& axid) const {
  for (std::size_t index = 0; index < rows_.size(); ++index) {
    if (rows_[index].axid == axid) return static_cast<int>(index);
  }
  return -1;
}

AgentRowList::AgentRowList(const QString& objectName, QWidget* parent)
    : QListView(parent), model_(new AgentRowsModel(this)) {
  setObjectName(objectName);
  setModel(model_);
  setItemDelegate(new AgentRowDelegate(model_, this));
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (!onActivate_ || !index.isValid()) return;
    onActivate_(model_->rows()[static_cast<std::size_t>(index.row())]);
  });
}

void AgentRowList::setRows(std::vector<AgentRow> rows) {
  model_->setRows(std::move(rows));
  updateGeometry();
  setFixedHeight(sizeHint().height());
}

QSize AgentRowList::sizeHint() const {
  int height = 4;
  for (const auto& row : model_->rows()) {
    height += rowHeight(row);
    if (height > maxListHeight) return {400, maxListHeight};
  }
  return {400, height};
}

}  // namespace tw
