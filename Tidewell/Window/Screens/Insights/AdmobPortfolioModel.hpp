#pragma once
// The state behind the portfolio's AdMob revenue card: the AdMob service's last portfolio answer
// and whether a fetch runs. A fetch asked for while one runs is dropped. Showing the card again
// fetches only while the last answer is a failure that a new try may mend.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "TWDomain/Admob/AdmobAggregate.hpp"
#include "Tidewell/Window/Screens/Insights/InsightModelBase.hpp"

namespace tw {

class AppServices;

// A top earner's share of today: its earnings over today's total, 0 when there is no total,
// within 0...1.
double admobEarnerShare(double earnings, double totalToday);

class AdmobPortfolioModel final : public InsightModelBase {
 public:
  static constexpr std::int64_t days = 30;
  struct Deps {
    // Blocking: the portfolio answer for (days, force).
    std::function<AdmobPortfolioResponse(std::int64_t, bool)> fetch;
    OffGui offGui;
  };
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui);

  explicit AdmobPortfolioModel(Deps deps);

  const std::optional<AdmobPortfolioResponse>& data() const { return data_; }
  // A failure a new fetch may mend: sign-in, API, account or any error.
  bool isRetryable() const;

  void appeared();
  void load(bool force);

 private:
  Deps deps_;
  std::optional<AdmobPortfolioResponse> data_;
};

}  // namespace tw
