#pragma once
// "as of 2026-12-15 · 2 days ago": the day of the newest report row, on a capsule tinted by its
// age (accent up to 2 days, primary to 7, orange to 30, red beyond; secondary for a text that is
// no day). Kept current by the shared age ticker, since today moves on.
#include <chrono>
#include <optional>
#include <string>

#include "Tidewell/Window/Kit/PlainText.hpp"

namespace tw {

class AgeTicker;

class AsOfPill final : public PlainLabel {
 public:
  enum class Tint { secondary, accent, primary, orange, red };

  explicit AsOfPill(std::string asOf, QWidget* parent = nullptr, AgeTicker* ticker = nullptr);

  // Days from `asOf` to the local day of `now`; none when `asOf` is no "yyyy-MM-dd" day; a day
  // in the future counts as 0.
  static std::optional<std::int64_t> ageInDays(const std::string& asOf, std::chrono::system_clock::time_point now);
  static Tint tintFor(std::optional<std::int64_t> ageInDays);
  static std::string textFor(const std::string& asOf, std::optional<std::int64_t> ageInDays);
  Tint tint() const { return tint_; }

 private:
  void refresh();

  std::string asOf_;
  AgeTicker* ticker_;
  Tint tint_ = Tint::secondary;
};

}  // namespace tw
