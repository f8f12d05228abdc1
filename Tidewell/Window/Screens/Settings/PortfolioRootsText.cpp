#include "Tidewell/Window/Screens/Settings/PortfolioRootsText.hpp"

#include "TWCore/Localization.hpp"

namespace tw::PortfolioRootsText {

std::string projectCount(long long count) {
  return count == 1 ? localizedFormat("%lld project", {count}) : localizedFormat("%lld projects", {count});
}

std::string removalTitle(const std::string& label, std::optional<long long> count) {
  const std::string head = localized("Remove '") + label + "'? ";
  if (!count) return head + localized("Its projects will disappear from the dashboard. Files on disk are not touched.");
  if (*count <= 0) return head + localized("The folder is empty so nothing will be hidden.");
  if (*count == 1)
    return head + localizedFormat("%lld project from this folder will disappear from the dashboard. Files on disk are "
                                  "not touched.",
                                  {*count});
  return head + localizedFormat("%lld projects from this folder will disappear from the dashboard. Files on disk are "
                                "not touched.",
                                {*count});
}

std::optional<std::string> labelToSave(const std::string& typed, const std::string& stored) {
  constexpr const char* blanks = " \t\r\n\v\f";
  const auto first = typed.find_first_not_of(blanks);
  if (first == std::string::npos) return std::nullopt;
  std::string trimmed = typed.substr(first, typed.find_last_not_of(blanks) - first + 1);
  if (trimmed == stored) return std::nullopt;
  return trimmed;
}

}  // namespace tw::PortfolioRootsText
