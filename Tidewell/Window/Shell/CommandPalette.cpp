#include "Tidewell/Window/Shell/CommandPalette.hpp"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/TextGraphemes.hpp"

namespace tw::CommandPalette {

namespace {

// The localized template with each "%@" replaced by the next value, in order.
std::string paletteText(const char* english, std::initializer_list<std::string> values) {
  std::string text = localized(english);
  std::size_t from = 0;
  for (const auto& value : values) {
    const auto at = text.find("%@", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    from = at + value.size();
  }
  return text;
}

struct PromptFeature {
  const char* key;
  const char* title;
};
const std::vector<PromptFeature>& promptFeatures() {
  static const std::vector<PromptFeature> features = {{"full_description", "Full description"},
                                                      {"short_description", "Short description"},
                                                      {"title", "Title"},
                                                      {"privacy_policy", "Privacy policy"}};
  return features;
}

Action paletteAction(Action::Kind kind, const std::string& appId) {
  Action action;
  action.kind = kind;
  action.appId = appId;
  return action;
}

}  // namespace

const std::vector<DetailTabTarget>& allTabs() {
  static const std::vector<DetailTabTarget> tabs = {
      DetailTabTarget::metadata, DetailTabTarget::assets, DetailTabTarget::deploy,
      DetailTabTarget::questionnaires, DetailTabTarget::storeState, DetailTabTarget::run,
      DetailTabTarget::git, DetailTabTarget::files, DetailTabTarget::overview};
  return tabs;
}

std::string rawValue(DetailTabTarget tab) {
  switch (tab) {
    case DetailTabTarget::metadata: return "metadata";
    case DetailTabTarget::assets: return "assets";
    case DetailTabTarget::deploy: return "deploy";
    case DetailTabTarget::questionnaires: return "questionnaires";
    case DetailTabTarget::storeState: return "storeState";
    case DetailTabTarget::run: return "run";
    case DetailTabTarget::git: return "git";
    case DetailTabTarget::files: return "files";
    case DetailTabTarget::overview: return "overview";
  }
  return "overview";
}

std::string keyPart(DetailTabTarget tab) {
  return tab == DetailTabTarget::storeState ? "play-state" : rawValue(tab);
}

std::string title(DetailTabTarget tab) {
  switch (tab) {
    case DetailTabTarget::metadata: return localized("Metadata");
    case DetailTabTarget::assets: return localized("Assets");
    case DetailTabTarget::deploy: return localized("Deploy");
    case DetailTabTarget::questionnaires: return localized("Questionnaires");
    case DetailTabTarget::storeState: return localized("Store State");
    case DetailTabTarget::run: return localized("Run");
    case DetailTabTarget::git: return "Git";
    case DetailTabTarget::files: return localized("Files");
    case DetailTabTarget::overview: return localized("Overview");
  }
  return rawValue(tab);
}

std::optional<DetailTabTarget> tabFromRaw(const std::string& raw) {
  for (const auto tab : allTabs()) {
    if (rawValue(tab) == raw) return tab;
  }
  return std::nullopt;
}

const std::vector<std::string>& deployLanes() {
  static const std::vector<std::string> lanes = {"metadata_only",     "internal",       "beta",
                                                 "production",        "ios_metadata_only", "ios_testflight",
                                                 "ios_app_store",     "ios_promote_to_production"};
  return lanes;
}

std::string laneLabel(const std::string& lane) {
  if (lane == "metadata_only") return TW_L("Metadata only", "Deploy lane");
  if (lane == "internal") return TW_L("Internal", "Deploy lane: Play internal testing track");
  if (lane == "beta") return TW_L("Beta", "Deploy lane: Play beta track");
  if (lane == "production") return TW_L("Production", "Deploy lane: Play production track");
  if (lane == "ios_metadata_only") return TW_L("iOS — Metadata only", "Deploy lane");
  if (lane == "ios_testflight") return "TestFlight";
  if (lane == "ios_app_store") return "iOS — App Store";
  if (lane == "ios_promote_to_production") return TW_L("iOS — Submit for review", "Deploy lane");
  return lane;
}

std::vector<Item> buildItems(const std::vector<AppSummary>& apps, const std::optional<std::string>& currentAppId) {
  using Kind = Action::Kind;
  std::vector<Item> items;
  for (const auto& app : apps) {
    items.push_back({"switch:" + app.id, paletteText("Switch to %@", {app.name}),
                     app.androidApplicationId.value_or(app.id), paletteAction(Kind::openApp, app.id)});
  }
  if (currentAppId) {
    for (const auto tab : allTabs()) {
      Action action = paletteAction(Kind::openTab, *currentAppId);
      action.tab = tab;
      items.push_back({"jump:" + keyPart(tab), paletteText("Jump to %@", {title(tab)}), *currentAppId, action});
    }
  }
  for (const auto& app : apps) {
    for (const auto& lane : deployLanes()) {
      Action action = paletteAction(Kind::deploy, app.id);
      action.lane = lane;
      items.push_back({"deploy:" + app.id + ":" + lane, paletteText("Deploy %@: %@", {app.name, laneLabel(lane)}), lane,
                       action});
    }
  }
  for (const auto& app : apps) {
    items.push_back({"regen:" + app.id, paletteText("Regen assets %@", {app.name}), std::string("store-assets/"),
                     paletteAction(Kind::regenAssets, app.id)});
  }
  for (const auto& app : apps) {
    for (const auto& feature : promptFeatures()) {
      Action action = paletteAction(Kind::injectPrompt, app.id);
      action.feature = feature.key;
      if (!app.locales.empty()) action.locale = app.locales.front();
      items.push_back({"prompt:" + app.id + ":" + feature.key,
                       paletteText("Run with Claude: %@ for %@", {localized(feature.title), app.name}),
                       std::string(feature.key), action});
    }
  }
  for (const auto& app : apps) {
    Action action = paletteAction(Kind::syncPlay, app.id);
    action.pkg = app.androidApplicationId;
    items.push_back({"sync:" + app.id, paletteText("Sync Play state for %@", {app.name}),
                     app.androidApplicationId.value_or("—"), action});
  }
  for (const auto& app : apps) {
    items.push_back({"ship-ios:" + app.id, paletteText("Ship to iOS — %@", {app.name}),
                     localized("android → app store pipeline"), paletteAction(Kind::shipIos, app.id)});
  }
  for (const auto& app : apps) {
    if (!app.iosBundleId || app.iosBundleId->empty()) continue;
    items.push_back({"sync-asc:" + app.id, paletteText("Sync from ASC — %@", {app.name}), *app.iosBundleId,
                     paletteAction(Kind::syncAsc, app.id)});
  }
  return items;
}

std::string searchText(const Item& item) {
  if (item.hint && !item.hint->empty()) return item.label + " " + *item.hint;
  return item.label;
}

namespace {

bool asciiOnly(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The same walk over plain ASCII, byte by byte: no allocation per character, so a key press can
// rank thousands of rows.
std::optional<double> asciiScore(const std::string& text, const std::string& query) {
  if (query.empty()) return 0.0;
  double total = 0;
  std::size_t cursor = 0;
  std::optional<std::size_t> first;
  std::optional<std::size_t> previous;
  for (const char raw : query) {
    if (raw == ' ' || raw == '\t' || raw == '\n' || raw == '\v' || raw == '\f') continue;
    const char wanted = lowerAscii(raw);
    std::size_t position = cursor;
    while (position < text.size() && lowerAscii(text[position]) != wanted) ++position;
    if (position >= text.size()) return std::nullopt;
    if (previous && position == *previous + 1) {
      total += 2;
    } else if (position == 0 || text[position - 1] == ' ' || text[position - 1] == ':' || text[position - 1] == '_') {
      total += 3;
    } else {
      total += 1;
    }
    if (!first) first = position;
    previous = position;
    cursor = position + 1;
  }
  return total - 0.1 * static_cast<double>(first.value_or(0));
}

}  // namespace

namespace {

// The grapheme walk, for text or a query beyond plain ASCII; `query` holds no white space.
std::optional<double> characterScore(const std::vector<std::string>& textCharacters,
                                     const std::vector<std::string>& queryCharacters) {
  double total = 0;
  std::size_t cursor = 0;
  std::optional<std::size_t> first;
  std::optional<std::size_t> previous;
  for (const auto& character : queryCharacters) {
    if (cursor >= textCharacters.size()) return std::nullopt;
    const auto found = std::find(textCharacters.begin() + static_cast<long>(cursor), textCharacters.end(), character);
    if (found == textCharacters.end()) return std::nullopt;
    const auto position = static_cast<std::size_t>(found - textCharacters.begin());
    if (previous && position == *previous + 1) {
      total += 2;
    } else if (position == 0 || textCharacters[position - 1] == " " || textCharacters[position - 1] == ":" ||
               textCharacters[position - 1] == "_") {
      total += 3;
    } else {
      total += 1;
    }
    if (!first) first = position;
    previous = position;
    cursor = position + 1;
  }
  return total - 0.1 * static_cast<double>(first.value_or(0));
}

// A query split once per key press rather than once per row.
struct PreparedQuery {
  std::string text;
  bool ascii = false;
  bool empty = false;                   // no characters at all
  std::vector<std::string> characters;  // lower-cased, white space left out, for rows beyond ASCII

  explicit PreparedQuery(std::string query) : text(std::move(query)), ascii(asciiOnly(text)) {
    auto all = splitGraphemes(text, true);
    empty = all.empty();
    for (auto& character : all) {
      if (!graphemeIsWhiteSpace(character)) characters.push_back(std::move(character));
    }
  }
};

std::optional<double> rowScore(const SearchRow& row, const PreparedQuery& query) {
  if (row.ascii && query.ascii) return asciiScore(row.text, query.text);
  if (query.empty) return 0.0;
  if (row.ascii) return characterScore(splitGraphemes(row.text, true), query.characters);
  return characterScore(row.characters, query.characters);
}

SearchRow searchRow(std::string text) {
  SearchRow row;
  row.ascii = asciiOnly(text);
  if (!row.ascii) row.characters = splitGraphemes(text, true);
  row.text = std::move(text);
  return row;
}

}  // namespace

std::optional<double> score(const std::string& text, const std::string& query) {
  return rowScore(searchRow(text), PreparedQuery(query));
}

std::vector<SearchRow> searchRows(const std::vector<Item>& items) {
  std::vector<SearchRow> rows;
  rows.reserve(items.size());
  for (const auto& item : items) rows.push_back(searchRow(searchText(item)));
  return rows;
}

std::vector<std::size_t> rankedPositions(const std::vector<SearchRow>& rows, const std::string& query) {
  std::vector<std::size_t> positions;
  const auto begin = query.find_first_not_of(" \t");
  if (begin == std::string::npos) {
    positions.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) positions[i] = i;
    return positions;
  }
  const auto end = query.find_last_not_of(" \t");
  const PreparedQuery prepared(query.substr(begin, end - begin + 1));

  std::vector<std::pair<double, std::size_t>> kept;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (const auto value = rowScore(rows[i], prepared)) kept.emplace_back(*value, i);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  positions.reserve(kept.size());
  for (const auto& entry : kept) positions.push_back(entry.second);
  return positions;
}

std::vector<Item> rank(const std::vector<Item>& items, const std::string& query) {
  std::vector<Item> ranked;
  for (const std::size_t position : rankedPositions(searchRows(items), query)) ranked.push_back(items[position]);
  return ranked;
}

}  // namespace tw::CommandPalette
