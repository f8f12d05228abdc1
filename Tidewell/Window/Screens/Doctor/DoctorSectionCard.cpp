#include "Tidewell/Window/Screens/Doctor/DoctorSectionCard.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/FlowLayout.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Screens/Doctor/DoctorToneLook.hpp"

namespace tw {

DoctorSectionCard::DoctorSectionCard(const DoctorSection& section, std::map<std::string, bool>& openRows,
                                     DoctorProbeRow::Actions actions, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QString::fromStdString("doctor-section-" + AXID::slug(section.id)));
  const auto tone = DoctorStatusText::tone(section.status);
  auto* stack = new QVBoxLayout(this);
  stack->setSpacing(8);
  auto* header = new QHBoxLayout();
  header->setSpacing(12);
  header->addWidget(new CardTitle(section.label, DoctorStatusText::symbol(tone), doctorHeaderColour(tone),
                                  DoctorStatusText::sectionSummary(section), this),
                    1);
  header->addSpacing(8);
  header->addWidget(new StatusBadge(QString::fromStdString(DoctorStatusText::label(section.status)),
                                    doctorKitTone(tone), std::nullopt, this));
  stack->addLayout(header);
  for (const auto& probe : section.probes) {
    auto known = openRows.find(probe.id);
    const bool open = known != openRows.end() ? known->second : DoctorStatusText::startsOpen(probe);
    openRows[probe.id] = open;
    auto* row = new DoctorProbeRow(probe, open, actions, this);
    connect(row->header(), &QPushButton::clicked, this,
            [&openRows, row, id = probe.id] { openRows[id] = row->isOpen(); });
    stack->addWidget(row);
  }
  Theme::applyCardLook(this, 12);
}

QWidget* makeDoctorSectionsSkeleton(QWidget* parent) {
  auto* skeleton = new QWidget(parent);
  skeleton->setObjectName(QStringLiteral("doctor-sections-skeleton"));
  skeleton->setAccessibleName(QString::fromStdString(localized("Loading health checks")));
  auto* cards = new QVBoxLayout(skeleton);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(16);
  const int rowCounts[] = {4, 3, 5, 2};
  for (int i = 0; i < 4; ++i) {
    auto* card = new QWidget(skeleton);
    auto* stack = new QVBoxLayout(card);
    stack->setSpacing(8);
    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    header->addWidget(new SkeletonShape(28, 28, 8, card));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(5);
    titles->addWidget(makeSkeletonBar(110 + (i % 3) * 26, 11, card));
    titles->addWidget(makeSkeletonBar(70, 8, card));
    header->addLayout(titles);
    header->addStretch(1);
    header->addWidget(makeSkeletonPill(52, 18, card));
    stack->addLayout(header);
    for (int r = 0; r < rowCounts[i]; ++r) {
      auto* row = new QHBoxLayout();
      row->setContentsMargins(0, 4, 0, 4);
      row->setSpacing(12);
      row->addWidget(new SkeletonShape(16, 16, 4, card));
      row->addWidget(makeSkeletonBar(120 + ((3 * i + 5 * r) % 7) * 18, 10, card));
      row->addStretch(1);
      row->addWidget(makeSkeletonPill(44, 18, card));
      stack->addLayout(row);
    }
    Theme::applyCardLook(card, 12);
    cards->addWidget(card);
  }
  return skeleton;
}

QWidget* makeDoctorSummaryBadges(const std::vector<DoctorSection>& sections, QWidget* parent) {
  auto* badges = new QWidget(parent);
  badges->setObjectName(QStringLiteral("doctor-summary-badges"));
  auto* flow = new FlowLayout(8, 4, badges);
  flow->setContentsMargins(0, 0, 0, 0);
  QStringList spoken;
  for (const auto& badge : DoctorStatusText::summaryBadges(sections)) {
    flow->addWidget(new StatusBadge(QString::fromStdString(badge.text), doctorKitTone(badge.tone), badge.symbol, badges));
    spoken << QString::fromStdString(badge.text);
  }
  badges->setAccessibleName(spoken.join(QStringLiteral(", ")));
  return badges;
}

}  // namespace tw
