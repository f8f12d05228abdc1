#pragma once
// AdMob earnings per day: a filled line over the days with a read-out of the hovered day
// ("Mar 7" / "$12.40 · earnings"). Value labels are money in the answer's currency, a whole
// amount without its fraction.
#include <string>
#include <vector>

#include "TWDomain/Admob/AdmobAggregate.hpp"
#include "Tidewell/Window/Kit/Insight/DayChart.hpp"

namespace tw {

class EarningsChart final : public DayChart {
 public:
  // Exactly `height` high, or at least `height` and growing into the room offered when `expands`.
  EarningsChart(const std::vector<AdmobRevenuePoint>& series, const std::string& currency, double strokeWidth,
                double height, bool expands, QWidget* parent = nullptr);

  void setSeries(const std::vector<AdmobRevenuePoint>& series, const std::string& currency);

  // A value label: money trimmed of its fraction when the value is whole; none for a value that
  // is not a number.
  static std::string valueLabel(double value, const std::string& currency);

 private:
  double strokeWidth_;
};

}  // namespace tw
