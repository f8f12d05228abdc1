#include "Tidewell/Window/Screens/Settings/SaveBarStatus.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

// Upper-cases the first letter when it is ASCII; a translation may begin in lower case.
std::string capitalized(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

SaveBarStatus::Badge SaveBarStatus::badge(bool dirty) const {
  if (saving) return Badge::saving;
  if (dirty) return Badge::unsaved;
  if (savedAt) return Badge::saved;
  return Badge::none;
}

std::string SaveBarStatus::badgeText(Badge badge) {
  switch (badge) {
    case Badge::saving: return capitalized(TW_L("saving…", "Settings save badge"));
    case Badge::unsaved: return capitalized(TW_L("unsaved changes", "Settings save badge"));
    case Badge::saved: return capitalized(TW_L("saved · applied live", "Settings save badge"));
    case Badge::none: break;
  }
  return {};
}

}  // namespace tw
