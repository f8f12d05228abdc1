#include "Tidewell/Window/Shell/QuitConfirmation.hpp"

#include "TWCore/Localization.hpp"

namespace tw::QuitConfirmation {

std::string message(std::size_t count) {
  if (count == 1) return localized("A task is still running");
  return localizedFormat("%lld tasks are still running", {static_cast<long long>(count)});
}

std::string informative(const std::vector<std::string>& labels) {
  std::string text;
  const std::size_t shown = std::min<std::size_t>(labels.size(), 6);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += "\n";
    text += "• " + labels[i];
  }
  if (labels.size() >= 7) {
    text += "\n• " + localizedFormat("…and %lld more", {static_cast<long long>(labels.size() - 6)});
  }
  return text + "\n\n" + localized("Quitting cancels them — a deploy stops mid-upload and embedded agent sessions end.");
}

}  // namespace tw::QuitConfirmation
