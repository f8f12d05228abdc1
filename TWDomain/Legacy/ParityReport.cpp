#include "TWDomain/Legacy/ParityReport.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/ISODate.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/SmallFileReader.hpp"
#include "TWDomain/Admob/AdmobStateStore.hpp"
#include "TWIntegrations/AppStoreConnect/IosStoreState.hpp"
#include "TWIntegrations/GooglePlay/PlayState.hpp"

namespace tw::ParityReport {

namespace fs = std::filesystem;

namespace {

using Value = std::optional<std::string>;

constexpr std::size_t kSidecarReadLimit = 32 * 1024 * 1024;

FieldRow compared(std::string field, Value tw, Value tovrik) {
  const bool matches = tw == tovrik;
  return FieldRow{std::move(field), std::move(tw), std::move(tovrik), matches};
}

FieldRow alwaysMatching(std::string field, Value tw, Value tovrik) {
  return FieldRow{std::move(field), std::move(tw), std::move(tovrik), true};
}

std::string countText(std::size_t n) { return std::to_string(n); }

std::string sortedJoined(std::vector<std::string> codes) {
  std::sort(codes.begin(), codes.end());
  std::string joined;
  for (const std::string& code : codes) joined += (joined.empty() ? "" : " ") + code;
  return joined;
}

// A side's value, absent when the side is.
template <class State, class Read>
Value sideValue(const std::optional<State>& state, Read read) {
  return state ? Value(read(*state)) : std::nullopt;
}

template <class State, class Decode>
std::optional<State> decodeSidecarFile(const fs::path& file, Decode decode) {
  try {
    return decode(SmallFileReader::read(file, kSidecarReadLimit));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The product's sidecar under its caches folder and the first earlier-tool folder's that decodes.
template <class State, class Decode>
std::pair<std::optional<State>, std::optional<State>> readSidecars(const Inputs& inputs, const std::string& key,
                                                                   const char* subfolder, Decode decode) {
  std::string fileName = key;
  std::replace(fileName.begin(), fileName.end(), '/', '_');
  fileName += ".json";
  std::optional<State> product = decodeSidecarFile<State>(inputs.twCachesDir / subfolder / fileName, decode);
  std::optional<State> earlier;
  for (const fs::path& folder : inputs.tovrikRuntimeDirs) {
    earlier = decodeSidecarFile<State>(folder / subfolder / fileName, decode);
    if (earlier) break;
  }
  return {std::move(product), std::move(earlier)};
}

Value fetchedAtText(const std::optional<Instant>& fetchedAt) {
  return fetchedAt ? Value(ISODate::string(*fetchedAt)) : std::nullopt;
}

std::vector<std::string> orderedUnion(const std::vector<std::string>& first, const std::vector<std::string>& second) {
  std::vector<std::string> names;
  for (const auto* list : {&first, &second})
    for (const std::string& name : *list)
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  return names;
}

std::string releaseSummary(const std::vector<ReleaseInfo>& releases) {
  if (releases.empty()) return localized("no releases");
  const ReleaseInfo& release = releases.front();
  std::string summary = release.status.value_or("?");
  if (release.userFraction) summary += " " + std::to_string(std::lround(*release.userFraction * 100)) + "%";
  if (!release.versionCodes.empty()) {
    std::string codes;
    for (std::int64_t code : release.versionCodes) codes += (codes.empty() ? "v" : " \u00B7 v") + std::to_string(code);
    summary += " " + codes;
  }
  return summary;
}

std::vector<std::string> trackNames(const std::optional<PlayState>& state) {
  std::vector<std::string> names;
  if (state)
    for (const TrackInfo& track : state->tracks) names.push_back(track.track);
  return names;
}

Value trackValue(const std::optional<PlayState>& state, const std::string& name) {
  if (!state) return std::nullopt;
  for (const TrackInfo& track : state->tracks)
    if (track.track == name) return releaseSummary(track.releases);
  return std::nullopt;
}

Section playSection(const Inputs& inputs) {
  Section section{TW_L("Play store state", "Parity report section"), std::nullopt, {}};
  if (!inputs.pkg) {
    section.note = localized("app has no Android applicationId");
    return section;
  }
  const auto [tw, tovrik] = readSidecars<PlayState>(inputs, *inputs.pkg, "play-cache", [](const std::string& bytes) {
    return PlayState::fromJSON(JSONValue::parse(bytes));
  });
  if (!tw && !tovrik) {
    section.note = localized("neither tool has a cached Play state for ") + *inputs.pkg +
                   localized(" \u2014 open Store State in both, then re-run");
    return section;
  }
  section.rows.push_back(alwaysMatching(TW_L("fetched at", "Parity report row"),
                                        tw ? fetchedAtText(tw->fetchedAt) : std::nullopt,
                                        tovrik ? fetchedAtText(tovrik->fetchedAt) : std::nullopt));
  for (const std::string& name : orderedUnion(trackNames(tw), trackNames(tovrik)))
    section.rows.push_back(compared(TW_L("track ", "Parity report row: a Play track name follows") + name,
                                    trackValue(tw, name), trackValue(tovrik, name)));
  const auto reviews = [](const PlayState& state) { return countText(state.reviews.size()); };
  section.rows.push_back(compared(TW_L("reviews cached", "Parity report row"), sideValue(tw, reviews), sideValue(tovrik, reviews)));
  const auto locales = [](const PlayState& state) { return sortedJoined(state.listingLocales); };
  section.rows.push_back(compared(TW_L("listing locales", "Parity report row"), sideValue(tw, locales), sideValue(tovrik, locales)));
  return section;
}

Section appStoreSection(const Inputs& inputs) {
  Section section{TW_L("App Store state", "Parity report section"), std::nullopt, {}};
  if (!inputs.bundleId) {
    section.note = localized("app has no iOS bundle id");
    return section;
  }
  const auto [tw, tovrik] = readSidecars<IosStoreState>(inputs, *inputs.bundleId, "asc-cache", [](const std::string& bytes) {
    return IosStoreState::decodeSidecar(bytes);
  });
  if (!tw && !tovrik) {
    section.note = localized("neither tool has a cached App Store state for ") + *inputs.bundleId +
                   localized(" \u2014 open Store State (IOS) in both, then re-run");
    return section;
  }
  const std::string none = TW_L("none", "Parity report value: nothing cached");
  section.rows.push_back(alwaysMatching(TW_L("fetched at", "Parity report row"),
                                        tw ? fetchedAtText(tw->fetchedAt) : std::nullopt,
                                        tovrik ? fetchedAtText(tovrik->fetchedAt) : std::nullopt));
  const auto latestBuild = [&](const IosStoreState& state) {
    return state.testflightBuilds.empty() ? none : state.testflightBuilds.front().buildNumber.value_or(none);
  };
  section.rows.push_back(compared(TW_L("latest TestFlight build", "Parity report row"), sideValue(tw, latestBuild),
                                  sideValue(tovrik, latestBuild)));
  const auto builds = [](const IosStoreState& state) { return countText(state.testflightBuilds.size()); };
  section.rows.push_back(compared(TW_L("TestFlight builds cached", "Parity report row"), sideValue(tw, builds),
                                  sideValue(tovrik, builds)));
  const auto latestVersion = [&](const IosStoreState& state) {
    if (state.appStoreVersions.empty()) return none;
    const AppStoreVersion& version = state.appStoreVersions.front();
    return version.versionString.value_or("?") + " " + version.appStoreState.value_or("?");
  };
  section.rows.push_back(compared(TW_L("latest App Store version", "Parity report row"), sideValue(tw, latestVersion),
                                  sideValue(tovrik, latestVersion)));
  const auto locales = [](const IosStoreState& state) { return sortedJoined(state.metadataLocales); };
  section.rows.push_back(compared(TW_L("metadata locales", "Parity report row"), sideValue(tw, locales),
                                  sideValue(tovrik, locales)));
  return section;
}

std::optional<AdmobState> linkedAdmobState(const fs::path& folder) {
  AdmobState state = AdmobStateStore::load(folder);
  if (state.accountName || !state.apps.empty()) return state;
  return std::nullopt;
}

Section admobLinkSection(const Inputs& inputs) {
  Section section{TW_L("AdMob account link", "Parity report section"), std::nullopt, {}};
  const std::optional<AdmobState> tw = linkedAdmobState(inputs.twRuntimeDir);
  std::optional<AdmobState> tovrik;
  for (const fs::path& folder : inputs.tovrikRuntimeDirs) {
    tovrik = linkedAdmobState(folder);
    if (tovrik) break;
  }
  if (!tw && !tovrik) {
    section.note = localized("no AdMob account linked in either tool");
    return section;
  }
  const auto side = [](const std::optional<AdmobState>& state, auto read) -> Value {
    return state ? read(*state) : std::nullopt;
  };
  const auto account = [](const AdmobState& state) -> Value { return state.accountName; };
  const auto currency = [](const AdmobState& state) -> Value { return state.currencyCode.value_or(""); };
  const auto zone = [](const AdmobState& state) -> Value { return state.timeZone.value_or(""); };
  const auto linked = [](const AdmobState& state) -> Value { return countText(state.apps.size()); };
  const auto appEntry = [&](const AdmobState& state) -> Value {
    const auto found = state.apps.find(inputs.appId);
    if (found == state.apps.end()) return std::nullopt;
    return found->second.admobAppId.value_or(TW_L("not linked", "Parity report value: no AdMob app id"));
  };
  section.rows.push_back(compared(TW_L("account", "Parity report row: AdMob account"), side(tw, account), side(tovrik, account)));
  section.rows.push_back(compared(TW_L("currency", "Parity report row"), side(tw, currency), side(tovrik, currency)));
  section.rows.push_back(compared(TW_L("reporting time zone", "Parity report row"), side(tw, zone), side(tovrik, zone)));
  section.rows.push_back(compared(TW_L("linked apps", "Parity report row"), side(tw, linked), side(tovrik, linked)));
  section.rows.push_back(compared(TW_L("this app's AdMob id", "Parity report row"), side(tw, appEntry), side(tovrik, appEntry)));
  return section;
}

// "%.4f" without the locale: a point, four decimals, no grouping.
std::string fourDecimals(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
  return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

Section admobTotalsSection(const Inputs& inputs, Time now) {
  Section section{TW_L("AdMob cached totals", "Parity report section"), std::nullopt, {}};
  const SliceMap tw = loadSlices(inputs.twRuntimeDir / "admob-cache", now);
  const SliceMap tovrik = mergedSlices(inputs.tovrikRuntimeDirs, now);
  const std::set<std::string> common = commonSignatures(tw, tovrik);
  if (common.empty()) {
    if (!tw.empty() || !tovrik.empty())
      section.note = localized("no common cached AdMob query (TW: ") + countText(tw.size()) + localized(", tovrik: ") +
                     countText(tovrik.size()) +
                     localized(" unexpired slices) \u2014 open the AdMob section in both tools on the same day, then re-run");
    else
      section.note = localized("neither tool has unexpired AdMob report caches");
    return section;
  }
  const std::string sig = freshestSignature(common, tw);
  const CacheSlice& ours = tw.at(sig);
  const CacheSlice& theirs = tovrik.at(sig);
  if (common.size() >= 2) section.note = countText(common.size()) + localized(" common slices; comparing the freshest");
  const auto [ourImpressions, ourEarnings] = totals(ours.rows);
  const auto [theirImpressions, theirEarnings] = totals(theirs.rows);
  section.rows.push_back(alwaysMatching(TW_L("compared query", "Parity report row"), sig, sig));
  section.rows.push_back(alwaysMatching(TW_L("date range", "Parity report row"), dateRange(ours.rows), dateRange(theirs.rows)));
  section.rows.push_back(compared(TW_L("earnings (account currency)", "Parity report row"), fourDecimals(ourEarnings),
                                  fourDecimals(theirEarnings)));
  section.rows.push_back(compared(TW_L("impressions", "Parity report row: AdMob impressions"),
                                  std::to_string(ourImpressions), std::to_string(theirImpressions)));
  section.rows.push_back(compared(TW_L("rows cached", "Parity report row"), countText(ours.rows.size()), countText(theirs.rows.size())));
  return section;
}

const JSONValue& requiredReportMember(const JSONValue& json, const char* key) {
  const JSONValue* value = json[key];
  if (!value) throw JSONDecodeError(std::string("missing ") + key);
  return *value;
}

std::string requiredReportText(const JSONValue& json, const char* key) {
  const std::string* text = requiredReportMember(json, key).stringPointer();
  if (!text) throw JSONDecodeError(std::string("expected a text for ") + key);
  return *text;
}

const JSONValue::Array& requiredReportArray(const JSONValue& json, const char* key) {
  const JSONValue::Array* array = requiredReportMember(json, key).arrayValue();
  if (!array) throw JSONDecodeError(std::string("expected an array for ") + key);
  return *array;
}

Value optionalReportText(const JSONValue& json, const char* key) {
  const JSONValue* value = json[key];
  if (!value || value->isNull()) return std::nullopt;
  if (!value->stringPointer()) throw JSONDecodeError(std::string("expected a text for ") + key);
  return *value->stringPointer();
}

}  // namespace

std::int64_t Section::mismatchCount() const {
  return std::count_if(rows.begin(), rows.end(), [](const FieldRow& row) { return !row.matches; });
}

std::int64_t Document::mismatchCount() const {
  std::int64_t total = 0;
  for (const Section& section : sections) total += section.mismatchCount();
  return total;
}

JSONValue Document::toJSON() const {
  JSONValue::Array sectionValues;
  for (const Section& section : sections) {
    JSONValue::Array rowValues;
    for (const FieldRow& row : section.rows) {
      JSONValue value = JSONValue::object({{"field", row.field}, {"matches", row.matches}});
      if (row.tw) value.set("tw", *row.tw);
      if (row.tovrik) value.set("tovrik", *row.tovrik);
      rowValues.push_back(std::move(value));
    }
    JSONValue value = JSONValue::object({{"name", section.name}, {"rows", JSONValue(std::move(rowValues))}});
    if (section.note) value.set("note", *section.note);
    sectionValues.push_back(std::move(value));
  }
  JSONValue::Array folders;
  for (const std::string& folder : tovrikRuntimeDirs) folders.emplace_back(folder);
  return JSONValue::object({{"appId", appId},
                            {"generatedAt", generatedAt},
                            {"tovrikRuntimeDirs", JSONValue(std::move(folders))},
                            {"sections", JSONValue(std::move(sectionValues))}});
}

Document Document::fromJSON(const JSONValue& json) {
  Document document;
  document.appId = requiredReportText(json, "appId");
  document.generatedAt = requiredReportText(json, "generatedAt");
  for (const JSONValue& folder : requiredReportArray(json, "tovrikRuntimeDirs")) {
    if (!folder.stringPointer()) throw JSONDecodeError("expected a text for a folder");
    document.tovrikRuntimeDirs.push_back(*folder.stringPointer());
  }
  for (const JSONValue& sectionValue : requiredReportArray(json, "sections")) {
    Section section{requiredReportText(sectionValue, "name"), optionalReportText(sectionValue, "note"), {}};
    for (const JSONValue& rowValue : requiredReportArray(sectionValue, "rows")) {
      const std::optional<bool> matches = requiredReportMember(rowValue, "matches").boolValue();
      if (!matches) throw JSONDecodeError("expected a boolean for matches");
      section.rows.push_back(FieldRow{requiredReportText(rowValue, "field"), optionalReportText(rowValue, "tw"),
                                      optionalReportText(rowValue, "tovrik"), *matches});
    }
    document.sections.push_back(std::move(section));
  }
  return document;
}

std::string Document::jsonData() const { return AtomicFile::encodeJSON(toJSON()); }

Document build(const Inputs& inputs, Time now) {
  Document document;
  document.appId = inputs.appId;
  document.sections = {playSection(inputs), appStoreSection(inputs), admobLinkSection(inputs), admobTotalsSection(inputs, now)};
  document.generatedAt = ISODate::string(now);
  for (const fs::path& folder : inputs.tovrikRuntimeDirs) document.tovrikRuntimeDirs.push_back(folder.string());
  return document;
}

}  // namespace tw::ParityReport
