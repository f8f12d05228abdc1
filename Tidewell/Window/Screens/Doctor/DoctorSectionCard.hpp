#pragma once
// One section of a doctor report: its title with the check counts, its status badge, and one
// row per probe. The screen hands in which rows start open so a new report keeps them as they were.
#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "Tidewell/Window/Screens/Doctor/DoctorProbeRow.hpp"

namespace tw {

class DoctorSectionCard final : public QWidget {
 public:
  // `openRows` holds each probe id's open state; a probe not in it starts by its status.
  DoctorSectionCard(const DoctorSection& section, std::map<std::string, bool>& openRows,
                    DoctorProbeRow::Actions actions, QWidget* parent = nullptr);
};

// Four placeholder cards shaped like section cards, shown while no report is loaded.
QWidget* makeDoctorSectionsSkeleton(QWidget* parent);
// The count badges over every probe of the report.
QWidget* makeDoctorSummaryBadges(const std::vector<DoctorSection>& sections, QWidget* parent);

}  // namespace tw
