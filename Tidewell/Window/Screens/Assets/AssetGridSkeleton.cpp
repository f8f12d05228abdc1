#include "Tidewell/Window/Screens/Assets/AssetGridSkeleton.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "Tidewell/Window/Kit/AdaptiveColumns.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

namespace {

// A rounded block of the placeholder's shape: a fixed aspect within 80 to 130 high, or a size.
class SkeletonPicture final : public QWidget {
 public:
  SkeletonPicture(double aspect, int alpha, QWidget* parent) : QWidget(parent), aspect_(aspect), alpha_(alpha) {
    setMinimumHeight(80);
    setMaximumHeight(130);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    return std::clamp(static_cast<int>(width / std::max(aspect_, 0.01)), 80, 130);
  }
  QSize sizeHint() const override { return {140, heightForWidth(140)}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlpha(alpha_);
    painter.setBrush(fill);
    // The picture fits the frame keeping its aspect, leading-aligned.
    QSizeF size(width(), height());
    QSizeF wanted(height() * aspect_, height());
    if (wanted.width() > size.width()) wanted = QSizeF(width(), width() / std::max(aspect_, 0.01));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), wanted), 4, 4);
  }

 private:
  double aspect_;
  int alpha_;
};

QWidget* cardCell(double aspect, std::size_t position, QWidget* parent) {
  auto* card = new QWidget(parent);
  card->setObjectName(QStringLiteral("asset-skeleton-card"));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(4);
  auto* header = new QHBoxLayout;
  header->addWidget(makeSkeletonBar(30, 7, card));
  header->addStretch();
  header->addWidget(makeSkeletonBar(46, 8, card));
  column->addLayout(header);
  column->addWidget(new SkeletonPicture(aspect, 40, card));
  auto* details = new QHBoxLayout;
  details->addWidget(makeSkeletonBar(52, 7, card));
  details->addStretch();
  details->addWidget(makeSkeletonBar(34, 7, card));
  column->addLayout(details);
  auto* name = makeSkeletonBar(static_cast<int>(128 * AssetLayout::skeletonNameFraction(position)), 7, card);
  column->addWidget(name);
  return card;
}

QWidget* emptySeatCell(QWidget* parent) {
  auto* seat = new QWidget(parent);
  seat->setObjectName(QStringLiteral("asset-skeleton-seat"));
  seat->setMinimumHeight(110);
  auto* column = new QVBoxLayout(seat);
  column->setSpacing(8);
  column->setAlignment(Qt::AlignCenter);
  column->addWidget(makeSkeletonBar(18, 9, seat), 0, Qt::AlignHCenter);
  column->addWidget(makeSkeletonBar(70, 10, seat), 0, Qt::AlignHCenter);
  column->addWidget(makeSkeletonBar(70, 10, seat), 0, Qt::AlignHCenter);
  return seat;
}

QWidget* dropzoneCell(int width, QWidget* parent) {
  auto* zone = new QWidget(parent);
  zone->setObjectName(QStringLiteral("asset-skeleton-dropzone"));
  zone->setFixedSize(width, 98);
  auto* column = new QVBoxLayout(zone);
  column->setSpacing(6);
  column->setAlignment(Qt::AlignCenter);
  column->addWidget(makeSkeletonBadge(18, 4, zone), 0, Qt::AlignHCenter);
  column->addWidget(makeSkeletonBar(120, 9, zone), 0, Qt::AlignHCenter);
  column->addWidget(makeSkeletonBar(140, 7, zone), 0, Qt::AlignHCenter);
  return zone;
}

}  // namespace

AdaptiveColumns* makeAssetGrid(QWidget* parent) {
  auto* grid = new AdaptiveColumns(140, 12, 8, parent);
  grid->setContentsMargins(0, 0, 0, 0);
  return grid;
}

QWidget* AssetGridSkeleton::makeCell(const AssetGridCell& cell, std::size_t position, std::optional<int> singleWidth,
                                     QWidget* parent) {
  switch (cell.kind) {
    case AssetGridCell::Kind::card: {
      QWidget* card = cardCell(cell.value, position, parent);
      if (singleWidth) card->setFixedWidth(*singleWidth);
      return card;
    }
    case AssetGridCell::Kind::emptySeat: return emptySeatCell(parent);
    case AssetGridCell::Kind::dropzone: return dropzoneCell(static_cast<int>(cell.value), parent);
  }
  return nullptr;
}

AssetGridSkeleton::AssetGridSkeleton(std::vector<AssetGridCell> cells, std::optional<int> singleWidth,
                                     const std::string& label, QWidget* parent)
    : QWidget(parent), cells_(std::move(cells)) {
  setObjectName(QStringLiteral("asset-grid-skeleton"));
  if (singleWidth) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (!cells_.empty()) {
      row->addWidget(makeCell(cells_.front(), 0, singleWidth, this));
      drawn_ = 1;
    }
    row->addStretch();
  } else if (!cells_.empty()) {
    auto* grid = makeAssetGrid(this);
    for (std::size_t i = 0; i < cells_.size(); ++i) grid->addWidget(makeCell(cells_[i], i, std::nullopt, this));
    drawn_ = static_cast<int>(cells_.size());
  } else {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 4);
    row->addWidget(makeSkeletonBar(260, 9, this));
    row->addStretch();
  }
  applySkeletonLook(this, QString::fromStdString(label));
}

}  // namespace tw
