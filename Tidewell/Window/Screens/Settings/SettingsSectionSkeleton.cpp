#include "Tidewell/Window/Screens/Settings/SettingsSectionSkeleton.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"

namespace tw {

int skeletonLabelWidth(int row) { return 90 + 18 * ((3 * row) % 5); }
int skeletonControlWidth(int row) { return 150 + 40 * (row % 2); }

QWidget* makeSettingsSectionSkeleton(const QString& title, int rows, bool tall, QWidget* parent) {
  const QString label = QString::fromStdString(localized("Loading ")) + title;
  auto* card = new SettingsSectionCard(title, {}, parent);
  card->setObjectName("settings-section-skeleton");
  for (int i = 0; i < rows; ++i) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(tall ? 10 : 6);
    row->setFixedHeight(tall ? 34 : 22);
    if (tall) {
      line->addWidget(makeSkeletonBadge(26, 6, row));
      auto* lines = new QVBoxLayout;
      lines->setSpacing(5);
      lines->addWidget(makeSkeletonBar(skeletonLabelWidth(i) + 30, 10, row));
      lines->addWidget(makeSkeletonBar(skeletonLabelWidth(i + 1) + 60, 8, row));
      line->addLayout(lines);
      line->addStretch(1);
      line->addWidget(makeSkeletonPill(70, 18, row));
    } else {
      line->addWidget(makeSkeletonBar(skeletonLabelWidth(i), 10, row));
      line->addSpacing(24);
      line->addStretch(1);
      line->addWidget(new SkeletonShape(skeletonControlWidth(i), 20, 5, row));
    }
    applySkeletonLook(row, label);
    card->addRow(row);
  }
  auto* caption = new QWidget(card);
  auto* captionLines = new QVBoxLayout(caption);
  captionLines->setContentsMargins(2, 2, 2, 0);
  captionLines->setSpacing(6);
  captionLines->addWidget(makeSkeletonBar(520, 8, caption));
  captionLines->addWidget(makeSkeletonBar(234, 8, caption));
  applySkeletonLook(caption, label);
  card->layout()->addWidget(caption);
  return card;
}

}  // namespace tw
