#pragma once
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"

namespace tw {

// The command palette's items for a portfolio and their fuzzy ranking for a typed query. Pure.
namespace CommandPalette {

enum class DetailTabTarget { metadata, assets, deploy, questionnaires, storeState, run, git, files, overview };
const std::vector<DetailTabTarget>& allTabs();
std::string rawValue(DetailTabTarget tab);
std::string keyPart(DetailTabTarget tab);
std::string title(DetailTabTarget tab);
std::optional<DetailTabTarget> tabFromRaw(const std::string& raw);

struct Action {
  enum class Kind { openApp, openTab, deploy, regenAssets, injectPrompt, syncPlay, shipIos, syncAsc };
  Kind kind = Kind::openApp;
  std::string appId;
  DetailTabTarget tab = DetailTabTarget::overview;  // openTab
  std::string lane;                                  // deploy
  std::string feature;                               // injectPrompt
  std::optional<std::string> locale;                 // injectPrompt
  std::optional<std::string> pkg;                    // syncPlay
  bool operator==(const Action&) const = default;
};

struct Item {
  std::string key;
  std::string label;
  std::optional<std::string> hint;
  Action action;
  bool operator==(const Item&) const = default;
};

const std::vector<std::string>& deployLanes();
std::string laneLabel(const std::string& lane);

std::vector<Item> buildItems(const std::vector<AppSummary>& apps, const std::optional<std::string>& currentAppId);
std::vector<Item> rank(const std::vector<Item>& items, const std::string& query);
std::optional<double> score(const std::string& text, const std::string& query);
std::string searchText(const Item& item);

// An item's search text made ready once, so that a key press only walks it.
struct SearchRow {
  std::string text;
  bool ascii = false;
  std::vector<std::string> characters;  // lower-cased characters, for text that is not plain ASCII
};
std::vector<SearchRow> searchRows(const std::vector<Item>& items);
// The positions of the rows that match, best first, equal scores in the rows' order: what `rank`
// orders the items by.
std::vector<std::size_t> rankedPositions(const std::vector<SearchRow>& rows, const std::string& query);

}  // namespace CommandPalette

}  // namespace tw
