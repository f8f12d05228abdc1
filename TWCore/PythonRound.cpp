#include "TWCore/PythonRound.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace tw::PythonRound {

namespace {
// A double's exact decimal expansion ends within 1074 places; more places change nothing.
constexpr int kMaxDecimals = 1100;
}

double round(double x, int decimals) {
  if (!std::isfinite(x)) return x;
  const int places = std::clamp(decimals, 0, kMaxDecimals);
  // Integer part of at most 309 digits, sign, point, fraction.
  std::string text(static_cast<std::size_t>(places) + 320, '\0');
  auto [end, ec] = std::to_chars(text.data(), text.data() + text.size(), x,
                                 std::chars_format::fixed, places);
  if (ec != std::errc()) return x;
  double value = 0;
  auto [readEnd, readEc] = std::from_chars(text.data(), end, value);
  if (readEc != std::errc() || readEnd != end) return x;
  return value;
}

}  // namespace tw::PythonRound
