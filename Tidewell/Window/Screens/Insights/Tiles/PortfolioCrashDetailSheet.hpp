#pragma once
// One ranked crash of the portfolio as a short fact sheet, with the way on to its app's screen.
#include <QDialog>

#include <functional>

#include "TWDomain/Analytics/CrashItem.hpp"

namespace tw {

class PortfolioCrashDetailSheet final : public QDialog {
 public:
  PortfolioCrashDetailSheet(const AggregatedCrashItem& crash, std::function<void()> openAppOverview,
                            QWidget* parent = nullptr);
  // The fact rows as shown: the upper-cased label and the value.
  static std::vector<std::pair<std::string, std::string>> facts(const AggregatedCrashItem& crash);
};

}  // namespace tw
