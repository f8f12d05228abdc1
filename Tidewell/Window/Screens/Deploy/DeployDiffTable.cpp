#include "Tidewell/Window/Screens/Deploy/DeployDiffTable.hpp"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/ElidedLabel.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployText.hpp"

namespace tw {

namespace {

QColor markColour(const std::string& mark) {
  if (mark == "+") return Theme::toneColor(Theme::Tone::positive);
  if (mark == "~") return Theme::toneColor(Theme::Tone::caution);
  return Theme::secondaryText();
}

// The fixed-pitch face at the size of `base`, whether that is set in points or in pixels.
QFont monospaced(const QFont& base) {
  QFont font = Theme::fixedPitchFont();
  if (base.pointSizeF() > 0) {
    font.setPointSizeF(base.pointSizeF());
  } else if (base.pixelSize() > 0) {
    font.setPixelSize(base.pixelSize());
  }
  return font;
}

void colour(QWidget* widget, const QColor& colour) {
  widget->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
}

}  // namespace

DeployDiffTable::DeployDiffTable(QWidget* parent) : TintedPanel(std::nullopt, 12, parent) {
  setObjectName(QStringLiteral("deploy-diff-table"));
  content()->setSpacing(6);
}

void DeployDiffTable::setRows(std::vector<DeployDiffRow> rows) {
  if (rows == rows_ && content()->count() > 0) return;
  rows_ = std::move(rows);
  while (QLayoutItem* item = content()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const DeployDiffRow& row : rows_) {
    content()->addWidget(row.kind == DeployDiffRow::Kind::playVersionCodePlaceholder ? makePlaceholder() : makeRow(row));
  }
}

QWidget* DeployDiffTable::makeRow(const DeployDiffRow& row) {
  auto* line = new QWidget(this);
  line->setObjectName(QStringLiteral("deploy-diff-row"));
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  auto* mark = new PlainLabel(deployText(row.mark), line);
  QFont markFont = monospaced(Theme::calloutFont());
  markFont.setWeight(QFont::DemiBold);
  mark->setFont(markFont);
  mark->setFixedWidth(12);
  mark->setAlignment(Qt::AlignCenter);
  colour(mark, markColour(row.mark));
  layout->addWidget(mark);

  auto* subject = new ElidedLabel(deployText(row.subject), Qt::ElideMiddle, line);
  subject->setObjectName(QStringLiteral("deploy-diff-subject"));
  subject->setFont(row.monospacedSubject ? monospaced(Theme::captionFont()) : Theme::calloutFont());
  layout->addWidget(subject, 1);

  auto* detail = new PlainLabel(deployText(row.detail), line);
  detail->setObjectName(QStringLiteral("deploy-diff-detail"));
  QFont detailFont = Theme::calloutFont();
  detail->setFont(detailFont);
  detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
  colour(detail, Theme::secondaryText());
  auto* bar = makeSkeletonBar(90, 9, line);
  applySkeletonLook(bar, deployText(localized("Loading ") + row.subject));
  auto* swap = new SkeletonSwap(bar, detail, line);
  swap->setLoading(row.loading);
  layout->addWidget(swap, 0, Qt::AlignVCenter);
  return line;
}

QWidget* DeployDiffTable::makePlaceholder() {
  auto* line = new QWidget(this);
  line->setObjectName(QStringLiteral("deploy-diff-play-code-placeholder"));
  line->setFixedHeight(15);
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(makeSkeletonBar(8, 9, line));
  layout->addWidget(makeSkeletonBar(190, 9, line));
  layout->addStretch(1);
  layout->addWidget(makeSkeletonBar(40, 9, line));
  applySkeletonLook(line, deployText(localized("Loading the Play version code")));
  return line;
}

}  // namespace tw
