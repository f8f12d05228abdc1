#include "Tidewell/Window/Screens/Deploy/DeployConfirmPlaceholders.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Screens/Deploy/DeployText.hpp"

namespace tw {

QWidget* makeSelectionTreeSkeleton(bool android, QWidget* parent) {
  auto* panel = new TintedPanel(std::nullopt, 8, parent);
  panel->setObjectName(QStringLiteral("deploy-selection-skeleton"));
  auto* rows = new QWidget(panel);
  auto* column = new QVBoxLayout(rows);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  for (int row = 0; row < (android ? 3 : 4); ++row) {
    auto* line = new QWidget(rows);
    line->setFixedHeight(16);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(makeSkeletonBadge(11, 3, line));
    layout->addWidget(makeSkeletonBar(row == 0 ? 80 : 44, 9, line));
    layout->addStretch(1);
    layout->addWidget(makeSkeletonBar(row == 0 ? 210 : 170, 8, line));
    column->addWidget(line);
  }
  applySkeletonLook(rows, deployText(localized("Loading the deploy inventory")));
  panel->content()->addWidget(rows);
  return panel;
}

QWidget* makeUploadPreviewSkeleton(QWidget* parent) {
  auto* panel = new TintedPanel(std::nullopt, 12, parent);
  panel->setObjectName(QStringLiteral("deploy-upload-preview-skeleton"));
  panel->content()->setSpacing(4);
  auto* header = new PlainLabel(deployText(localized("⤴ Upload preview — what lands on Play Console")), panel);
  header->setFont(Theme::rowTitleFont());
  panel->content()->addWidget(header);
  auto* bars = new QWidget(panel);
  auto* column = new QVBoxLayout(bars);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  for (int width : {150, 130, 250}) {
    auto* frame = new QWidget(bars);
    frame->setFixedHeight(15);
    auto* line = new QHBoxLayout(frame);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(makeSkeletonBar(width, 9, frame));
    line->addStretch(1);
    column->addWidget(frame);
  }
  applySkeletonLook(bars, deployText(localized("Loading the upload preview")));
  panel->content()->addWidget(bars);
  return panel;
}

QWidget* makeSelectionLoadingBars(QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("deploy-confirm-selection-loading"));
  row->setFixedHeight(14);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(makeSkeletonBadge(11, 3, row));
  layout->addWidget(makeSkeletonBar(250, 9, row));
  layout->addStretch(1);
  applySkeletonLook(row, deployText(localized("Loading production deploy selections")));
  return row;
}

}  // namespace tw
