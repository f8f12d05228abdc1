#include "Tidewell/Window/Screens/AppDetail/DetailTab.hpp"

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"

namespace tw {

const std::vector<DetailTab>& allDetailTabs() {
  static const std::vector<DetailTab> tabs = {DetailTab::overview, DetailTab::run,        DetailTab::metadata,
                                              DetailTab::assets,   DetailTab::questionnaires, DetailTab::storeState,
                                              DetailTab::deploy,   DetailTab::git,        DetailTab::files};
  return tabs;
}

std::string rawValue(DetailTab tab) {
  switch (tab) {
    case DetailTab::overview: return "Overview";
    case DetailTab::run: return "Run";
    case DetailTab::metadata: return "Metadata";
    case DetailTab::assets: return "Assets";
    case DetailTab::questionnaires: return "Questionnaires";
    case DetailTab::storeState: return "Store State";
    case DetailTab::deploy: return "Deploy";
    case DetailTab::git: return "Git";
    case DetailTab::files: return "Files";
  }
  return "Overview";
}

std::optional<DetailTab> detailTabFromRaw(const std::string& raw) {
  for (DetailTab tab : allDetailTabs()) {
    if (rawValue(tab) == raw) return tab;
  }
  return std::nullopt;
}

std::string title(DetailTab tab) { return localized(rawValue(tab).c_str()); }

std::string identifier(DetailTab tab) { return "detail-tab-" + AXID::slug(rawValue(tab)); }

DetailTab detailTab(CommandPalette::DetailTabTarget target) {
  using Target = CommandPalette::DetailTabTarget;
  switch (target) {
    case Target::metadata: return DetailTab::metadata;
    case Target::assets: return DetailTab::assets;
    case Target::deploy: return DetailTab::deploy;
    case Target::questionnaires: return DetailTab::questionnaires;
    case Target::storeState: return DetailTab::storeState;
    case Target::run: return DetailTab::run;
    case Target::git: return DetailTab::git;
    case Target::files: return DetailTab::files;
    case Target::overview: return DetailTab::overview;
  }
  return DetailTab::overview;
}

DetailTab cycled(DetailTab tab, int delta) {
  const auto& tabs = allDetailTabs();
  const int count = static_cast<int>(tabs.size());
  int position = 0;
  for (int i = 0; i < count; ++i) {
    if (tabs[static_cast<std::size_t>(i)] == tab) position = i;
  }
  int next = (position + delta) % count;
  if (next < 0) next += count;
  return tabs[static_cast<std::size_t>(next)];
}

}  // namespace tw
