#pragma once
#include <optional>
#include <string>
#include <vector>

#include "Tidewell/Window/Shell/CommandPalette.hpp"

namespace tw {

// The nine tabs of an app's detail screen, in the order the tab bar shows them.
enum class DetailTab { overview, run, metadata, assets, questionnaires, storeState, deploy, git, files };

const std::vector<DetailTab>& allDetailTabs();
// The English name, also the key of its localized title.
std::string rawValue(DetailTab tab);
std::optional<DetailTab> detailTabFromRaw(const std::string& raw);
std::string title(DetailTab tab);
// "detail-tab-" and the slug of the English name: the same in every language.
std::string identifier(DetailTab tab);
DetailTab detailTab(CommandPalette::DetailTabTarget target);
// The tab `delta` steps from `tab`, wrapping both ways.
DetailTab cycled(DetailTab tab, int delta);

}  // namespace tw
