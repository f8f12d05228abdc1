#include "Tidewell/Window/Screens/StoreState/StoreReviewsSection.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreStateText.hpp"
#include "Tidewell/Window/Screens/StoreState/StoreTables.hpp"

namespace tw {

namespace {

constexpr int reviewPadding = 12;
constexpr int reviewSpacing = 8;
constexpr int headerHeight = 20;
constexpr int replyInset = 12;

QString reviewText(const std::string& text) { return QString::fromStdString(text); }

QFont bodyFont() {
  QFont font;
  font.setPixelSize(13);
  return font;
}

QString replyLine(const ReviewInfo& review) {
  return reviewText(localized("reply: ") + review.replyText.value_or(""));
}

int wrappedHeight(const QString& text, const QFont& font, int width) {
  return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(width, 1), 100000), Qt::TextWordWrap, text).height();
}

int reviewRowHeight(const ReviewInfo& review, int width) {
  int height = reviewPadding + headerHeight;
  if (review.comment) height += reviewSpacing + wrappedHeight(reviewText(*review.comment), bodyFont(), width);
  if (review.replyText)
    height += reviewSpacing + wrappedHeight(replyLine(review), Theme::calloutFont(), width - replyInset);
  return height + reviewPadding;
}

QWidget* widthFillingBar(QWidget* parent) {
  SkeletonShape* bar = makeSkeletonBar(10, 9, parent);
  bar->setMinimumWidth(0);
  bar->setMaximumWidth(QWIDGETSIZE_MAX);
  bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return bar;
}

bool offersReply(const ReviewInfo& review, bool hasAction) { return hasAction && !review.replyText; }

class StoreReviewDelegate final : public QStyledItemDelegate {
 public:
  StoreReviewDelegate(ReviewReplyAction onReply, QObject* parent)
      : QStyledItemDelegate(parent), onReply_(std::move(onReply)) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* model = static_cast<const StoreReviewsListModel*>(index.model());
    const ReviewInfo& review = model->review(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    if (index.row() > 0) painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), Theme::hairline());
    int y = rect.top() + reviewPadding;
    // Stars, then the author and the date.
    const int filled = filledStars(review.starRating);
    int x = rect.left();
    for (int i = 0; i < 5; ++i) {
      const QColor colour = i < filled ? StoreColors::reviews() : Theme::tertiaryText();
      painter->drawPixmap(x, y + 4, Theme::tintedSymbol(i < filled ? "star.fill" : "star", colour, 11));
      x += 12;
    }
    x += 8;
    QFont author = Theme::calloutFont();
    author.setWeight(QFont::Medium);
    painter->setFont(author);
    painter->setPen(option.palette.color(QPalette::WindowText));
    const QString name = reviewText(review.authorName.value_or(TW_L("anonymous", "Review author placeholder")));
    const int nameWidth = QFontMetrics(author).horizontalAdvance(name);
    painter->drawText(QRect(x, y, nameWidth + 2, headerHeight), Qt::AlignVCenter | Qt::AlignLeft, name);
    x += nameWidth + 8;
    if (review.lastModified) {
      painter->setFont(Theme::captionFont());
      painter->setPen(Theme::secondaryText());
      painter->drawText(QRect(x, y, rect.right() - x, headerHeight), Qt::AlignVCenter | Qt::AlignLeft,
                        reviewText(StoreStateText::storeDateText(review.lastModified)));
    }
    y += headerHeight;
    if (review.comment) {
      y += reviewSpacing;
      const QString comment = reviewText(*review.comment);
      const int height = wrappedHeight(comment, bodyFont(), rect.width());
      painter->setFont(bodyFont());
      painter->setPen(option.palette.color(QPalette::WindowText));
      painter->drawText(QRect(rect.left(), y, rect.width(), height), Qt::TextWordWrap, comment);
      y += height;
    }
    if (review.replyText) {
      y += reviewSpacing;
      const QString reply = replyLine(review);
      const int height = wrappedHeight(reply, Theme::calloutFont(), rect.width() - replyInset);
      QPainterPath bar;
      bar.addRoundedRect(QRectF(rect.left(), y, 3, height), 1.5, 1.5);
      painter->fillPath(bar, Theme::hairline().darker(130));
      painter->setFont(Theme::calloutFont());
      painter->setPen(Theme::secondaryText());
      painter->drawText(QRect(rect.left() + replyInset, y, rect.width() - replyInset, height), Qt::TextWordWrap, reply);
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* model = static_cast<const StoreReviewsListModel*>(index.model());
    return {option.rect.width(), model->rowHeight(index.row(), option.rect.width())};
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const auto* model = static_cast<const StoreReviewsListModel*>(index.model());
    const ReviewInfo review = model->review(index.row());
    auto* button = new QPushButton(reviewText(localized("Reply…")), parent);
    button->setObjectName(reviewText("store-state-reply-" + AXID::slug(review.reviewId)));
    button->setProperty("controlSize", QStringLiteral("small"));
    button->setToolTip(plainToolTip(localized("Draft a reply to this review with the review-reply skill")));
    button->setAccessibleName(reviewText(replyAccessibleLabel(review)));
    connect(button, &QPushButton::clicked, button, [onReply = onReply_, review] {
      if (onReply) onReply(review);
    });
    return button;
  }
  void setEditorData(QWidget*, const QModelIndex&) const override {}
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
    const QSize size = editor->sizeHint();
    editor->setGeometry(option.rect.right() - size.width(), option.rect.top() + reviewPadding - 2, size.width(),
                        std::min(size.height(), headerHeight + 4));
  }

 private:
  ReviewReplyAction onReply_;
};

}  // namespace

int filledStars(const std::optional<std::int64_t>& rating) {
  return static_cast<int>(std::clamp<std::int64_t>(rating.value_or(0), 0, 5));
}

std::string replyAccessibleLabel(const ReviewInfo& review) {
  if (review.authorName) return localized("Reply to ") + *review.authorName + localized("’s review");
  return localized("Reply to this review");
}

StoreReviewsListModel::StoreReviewsListModel(std::vector<ReviewInfo> reviews, QObject* parent)
    : QAbstractListModel(parent), reviews_(std::move(reviews)) {}

int StoreReviewsListModel::rowHeight(int row, int width) const {
  if (width != measuredWidth_) {
    measuredWidth_ = width;
    heights_.assign(reviews_.size(), -1);
  }
  int& height = heights_[static_cast<std::size_t>(row)];
  if (height < 0) height = reviewRowHeight(review(row), width);
  return height;
}

int StoreReviewsListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(reviews_.size());
}

QVariant StoreReviewsListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const ReviewInfo& shown = review(index.row());
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    return reviewText(shown.authorName.value_or(localized("anonymous")) + ": " + shown.comment.value_or(""));
  }
  return {};
}

StoreReviewsList::StoreReviewsList(std::vector<ReviewInfo> reviews, ReviewReplyAction onReply, QWidget* parent)
    : QListView(parent), model_(new StoreReviewsListModel(std::move(reviews), this)) {
  setObjectName(QStringLiteral("store-state-reviews-list"));
  setModel(model_);
  const bool hasAction = static_cast<bool>(onReply);
  setItemDelegate(new StoreReviewDelegate(std::move(onReply), this));
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUniformItemSizes(false);
  setResizeMode(QListView::Adjust);
  setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (offersReply(model_->review(row), hasAction)) openPersistentEditor(model_->index(row));
  }
  setFixedHeight(contentHeight());
}

int StoreReviewsList::contentHeight() const {
  const int width = std::max(viewport()->width(), 200);
  int height = 0;
  for (int row = 0; row < model_->rowCount(); ++row) height += model_->rowHeight(row, width);
  return height + 2;
}

QSize StoreReviewsList::sizeHint() const { return {400, contentHeight()}; }

void StoreReviewsList::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  if (event->size().width() != event->oldSize().width()) {
    setFixedHeight(contentHeight());
    doItemsLayout();
  }
}

QWidget* makeReviewsSection(const std::vector<ReviewInfo>& reviews, ReviewReplyAction onReply, QWidget* parent) {
  auto* card = new QFrame(parent);
  card->setObjectName(QStringLiteral("store-state-reviews"));
  auto* layout = new QVBoxLayout(card);
  layout->setSpacing(12);
  layout->addWidget(new CardTitle(localizedFormat("Reviews · last %lld", {static_cast<long long>(reviews.size())}),
                                  "star.bubble.fill", StoreColors::reviews(),
                                  localized("What people wrote on Google Play. Reply… drafts an answer with the "
                                            "review-reply skill."),
                                  card));
  layout->addWidget(new StoreReviewsList(reviews, std::move(onReply), card));
  Theme::applyCardLook(card, 16);
  return card;
}

QWidget* makeStoreReviewsSkeleton(QWidget* parent) {
  using StoreStateText::skeletonWidthFractions;
  auto* card = new QFrame(parent);
  card->setObjectName(QStringLiteral("store-state-reviews-skeleton"));
  auto* layout = new QVBoxLayout(card);
  layout->setSpacing(12);
  layout->addWidget(new CardTitle(localized("Reviews"), "star.bubble.fill", StoreColors::reviews(), std::nullopt, card));
  auto* rows = new QWidget(card);
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(0);
  for (int i = 0; i < 3; ++i) {
    if (i >= 1) {
      rowsLayout->addWidget(makeStoreDivider(rows));
    }
    auto* row = new QWidget(rows);
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 12, 0, 12);
    rowLayout->setSpacing(8);
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    line->addWidget(makeSkeletonBar(66, 10, row));
    line->addWidget(makeSkeletonBar(80 + 30 * (i % 2), 9, row));
    line->addWidget(makeSkeletonBar(96, 8, row));
    line->addStretch(1);
    rowLayout->addLayout(line);
    // Two lines of comment, 7 apart, the last one cut to its fraction of the width.
    auto* text = new QVBoxLayout();
    text->setSpacing(7);
    text->addWidget(widthFillingBar(row));
    auto* last = new QHBoxLayout();
    const int share = static_cast<int>(skeletonWidthFractions[i % 7] * 100);
    last->addWidget(widthFillingBar(row), share);
    last->addStretch(100 - share);
    text->addLayout(last);
    rowLayout->addLayout(text);
    rowsLayout->addWidget(row);
  }
  applySkeletonLook(rows, QString::fromStdString(localized("Loading reviews")));
  layout->addWidget(rows);
  Theme::applyCardLook(card, 16);
  return card;
}

}  // namespace tw
