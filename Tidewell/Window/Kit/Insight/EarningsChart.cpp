#include "Tidewell/Window/Kit/Insight/EarningsChart.hpp"

#include <QApplication>
#include <QPalette>

#include <cmath>

#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"

namespace tw {

EarningsChart::EarningsChart(const std::vector<AdmobRevenuePoint>& series, const std::string& currency,
                             double strokeWidth, double height, bool expands, QWidget* parent)
    : DayChart(parent), strokeWidth_(strokeWidth) {
  setObjectName(QStringLiteral("earnings-chart"));
  if (expands) {
    setMinimumHeight(static_cast<int>(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  } else {
    setFixedHeight(static_cast<int>(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  setSeries(series, currency);
}

std::string EarningsChart::valueLabel(double value, const std::string& currency) {
  if (!std::isfinite(value)) return {};
  if (value == std::round(value)) return TWFormatters::moneyTrimmed(value, currency);
  return TWFormatters::money(value, currency);
}

void EarningsChart::setSeries(const std::vector<AdmobRevenuePoint>& series, const std::string& currency) {
  std::vector<std::string> labels;
  DayChartSeries earnings;
  earnings.colour = palette().color(QPalette::Highlight);
  earnings.strokeWidth = strokeWidth_;
  for (const AdmobRevenuePoint& point : series) {
    labels.push_back(TWFormatters::dayLabel(point.date));
    earnings.values.push_back(point.earningsUSD);
  }
  auto hoverText = [labels, values = earnings.values, currency](int point) {
    const std::string amount = TWFormatters::money(values[static_cast<std::size_t>(point)], currency);
    std::string line = localized("%@ · earnings");
    if (const auto slot = line.find("%@"); slot != std::string::npos) line.replace(slot, 2, amount);
    return std::pair{QString::fromStdString(labels[static_cast<std::size_t>(point)]), QStringList{QString::fromStdString(line)}};
  };
  setData(std::move(labels), {std::move(earnings)}, [currency](double value) { return valueLabel(value, currency); },
          std::move(hoverText));
}

}  // namespace tw
