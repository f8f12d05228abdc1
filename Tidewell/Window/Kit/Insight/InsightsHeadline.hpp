#pragma once
// A large figure with what it counts at the leading edge and a row of plain stat blocks at the
// trailing edge ("12.4K installed … Countries 41 · Devices 310").
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QLabel;

namespace tw {

class InsightsHeadline final : public QWidget {
 public:
  InsightsHeadline(const std::string& primary, const std::string& primaryLabel,
                   const std::vector<std::pair<std::string, std::string>>& stats, QWidget* parent = nullptr);

  QLabel* primaryLabel() const { return primary_; }

 private:
  QLabel* primary_;
};

}  // namespace tw
