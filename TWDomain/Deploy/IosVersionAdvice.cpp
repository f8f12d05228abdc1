// The App Store version gate and the version advice pills.
#include "TWDomain/Deploy/IosVersionAdvice.hpp"

#include <algorithm>
#include <charconv>

#include "TWCore/Localization.hpp"
#include "TWDomain/Deploy/VersionBumper.hpp"

namespace tw {

namespace {

std::vector<std::string> dottedPieces(const std::string& version, bool keepEmpty) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = version.find('.', start);
    std::string piece = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (keepEmpty || !piece.empty()) pieces.push_back(std::move(piece));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return pieces;
}

std::optional<std::int64_t> decimalPiece(const std::string& piece) {
  if (piece.empty() || piece.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> signedDecimal(const std::string& text) {
  std::string_view view(text);
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  if (view.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || end != view.data() + view.size()) return std::nullopt;
  return value;
}

std::string horizontallyTrimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\v\f");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\v\f") - first + 1);
}

std::string asciiLowerCased(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

namespace IosAppStoreVersionGate {

const std::set<std::string>& editableStates() {
  static const std::set<std::string> states{"PREPARE_FOR_SUBMISSION", "DEVELOPER_REJECTED", "REJECTED",
                                            "METADATA_REJECTED",      "WAITING_FOR_REVIEW", "INVALID_BINARY"};
  return states;
}

const std::set<std::string>& releasedStates() {
  static const std::set<std::string> states{"READY_FOR_SALE",   "REPLACED_WITH_NEW_VERSION",   "REMOVED_FROM_SALE",
                                            "DEVELOPER_REMOVED_FROM_SALE", "PREORDER_READY_FOR_SALE", "NOT_APPLICABLE"};
  return states;
}

int compareVersions(const std::string& a, const std::string& b) {
  const std::vector<std::string> left = dottedPieces(a, true);
  const std::vector<std::string> right = dottedPieces(b, true);
  for (std::size_t index = 0; index < std::max(left.size(), right.size()); ++index) {
    const std::string x = index < left.size() ? left[index] : "0";
    const std::string y = index < right.size() ? right[index] : "0";
    if (x == y) continue;
    const auto xn = decimalPiece(x);
    const auto yn = decimalPiece(y);
    if (xn && yn) return *xn < *yn ? -1 : 1;
    return x < y ? -1 : 1;
  }
  return 0;
}

std::string nextVersion(const std::optional<std::string>& pubspecVersion, const std::vector<std::string>& existing) {
  const std::string pubspec = pubspecVersion ? horizontallyTrimmed(*pubspecVersion) : std::string();
  if (existing.empty()) return pubspec.empty() ? "1.0.0" : pubspec;
  std::string highest = existing.front();
  for (std::size_t index = 1; index < existing.size(); ++index)
    if (compareVersions(highest, existing[index]) == -1) highest = existing[index];
  if (!pubspec.empty() && compareVersions(pubspec, highest) == 1) return pubspec;
  return VersionBumper::bumpPatch(highest, 1);
}

IosDeliverVersionPlan plan(const std::vector<AppStoreVersion>& versions, const std::optional<std::string>& pubspecVersion) {
  std::vector<const AppStoreVersion*> kept;
  for (const AppStoreVersion& version : versions)
    if (version.appStoreState) kept.push_back(&version);
  if (kept.empty()) return {};
  const AppStoreVersion* pick = nullptr;
  for (const AppStoreVersion* version : kept) {
    if (!editableStates().contains(*version->appStoreState)) continue;
    if (!pick || compareVersions(pick->versionString.value_or(""), version->versionString.value_or("")) == -1) pick = version;
  }
  if (pick) {
    if (!pick->versionString) return {};
    return {IosDeliverVersionPlan::Kind::useExisting, *pick->versionString, *pick->appStoreState};
  }
  for (const AppStoreVersion* version : kept)
    if (!releasedStates().contains(*version->appStoreState))
      return {IosDeliverVersionPlan::Kind::blocked, version->versionString.value_or("?"), *version->appStoreState};
  std::vector<std::string> existing;
  for (const AppStoreVersion* version : kept)
    if (version->versionString) existing.push_back(*version->versionString);
  return {IosDeliverVersionPlan::Kind::create, nextVersion(pubspecVersion, existing), {}};
}

}  // namespace IosAppStoreVersionGate

namespace IosVersionAdvice {

bool isLower(const std::string& a, const std::string& b) {
  const std::vector<std::string> left = dottedPieces(a, false);
  const std::vector<std::string> right = dottedPieces(b, false);
  for (std::size_t index = 0; index < std::max(left.size(), right.size()); ++index) {
    const std::int64_t x = index < left.size() ? decimalPiece(left[index]).value_or(0) : 0;
    const std::int64_t y = index < right.size() ? decimalPiece(right[index]).value_or(0) : 0;
    if (x != y) return x < y;
  }
  return false;
}

std::string versionString(const std::string& name, std::int64_t build) { return name + "+" + std::to_string(build); }

Result advise(const std::string& pv, std::int64_t pb, const std::optional<IosStoreState>& state) {
  Result result;
  if (!state) return result;
  if (state->fetchedAt && !state->appId && !state->error)
    result.pills.push_back({TW_L("no App Store Connect app yet", "iOS advice pill"), Tone::warn,
                            TW_L("Create the app record before uploading: register the bundle ID (Overview → iOS), then "
                                 "App Store Connect → Apps → + → New App. Refresh Store State afterwards.",
                                 "iOS advice help")});

  const IosDeliverVersionPlan deliverPlan = IosAppStoreVersionGate::plan(state->appStoreVersions, pv);
  std::optional<std::string> asc;
  std::optional<std::string> ascState;
  bool creating = false;
  std::string next;
  const auto fromFirstEntry = [&] {
    if (!state->appStoreVersions.empty() && state->appStoreVersions.front().versionString) {
      asc = state->appStoreVersions.front().versionString;
      ascState = state->appStoreVersions.front().appStoreState;
    }
  };
  switch (deliverPlan.kind) {
    case IosDeliverVersionPlan::Kind::useExisting:
    case IosDeliverVersionPlan::Kind::blocked:
      asc = deliverPlan.versionString;
      ascState = deliverPlan.state;
      break;
    case IosDeliverVersionPlan::Kind::create:
      creating = true;
      next = deliverPlan.versionString;
      fromFirstEntry();
      break;
    case IosDeliverVersionPlan::Kind::unresolved:
      fromFirstEntry();
      break;
  }
  if (asc)
    result.pills.push_back(
        {"ASC " + *asc + " · " + (ascState ? asciiLowerCased(*ascState) : std::string("?")), Tone::info,
         creating ? TW_L("The live App Store Connect version (cached store state) — it takes no new builds; the next "
                         "upload needs ",
                         "iOS advice help") +
                        next + TW_L(" or above", "iOS advice help")
                  : TW_L("The App Store Connect version the next upload attaches to (cached store state)", "iOS advice help")});

  std::optional<std::int64_t> maxTF;
  for (const TestFlightBuild& build : state->testflightBuilds)
    if (build.buildNumber)
      if (const auto number = signedDecimal(*build.buildNumber); number && (!maxTF || *number > *maxTF)) maxTF = number;
  if (maxTF)
    result.pills.push_back({TW_L("TestFlight max build ", "iOS advice pill") + std::to_string(*maxTF), Tone::muted,
                            TW_L("Highest build number App Store Connect has processed for this app", "iOS advice help")});

  const bool buildTaken = maxTF && *maxTF >= pb;
  const bool versionConflict = asc && (creating ? !isLower(*asc, pv) : isLower(pv, *asc));
  result.ascVersion = asc;
  result.maxTestFlightBuild = maxTF;
  if (!buildTaken && !versionConflict) return result;

  const std::string name = versionConflict ? (creating ? next : *asc) : pv;
  const std::int64_t highest = std::max(pb, maxTF.value_or(0));
  std::int64_t build = 0;
  // A build already at the top of the 64-bit range has no successor: no target to offer then.
  const bool hasTarget = !__builtin_add_overflow(highest, std::int64_t{1}, &build);
  const std::string target = hasTarget ? versionString(name, build) : std::string();

  std::string text = "pubspec " + pv + "+" + std::to_string(pb) + " ≠ ASC";
  if (asc) text += " " + *asc;
  if (maxTF) text += " (" + std::to_string(*maxTF) + ")";
  std::string help;
  if (creating && versionConflict) {
    help = TW_L("App Store Connect ", "iOS advice help") + *asc +
           TW_L(" is live and takes no new builds — pubspec's ", "iOS advice help") + pv +
           TW_L(" would be rejected at upload. Deploy with \"match ASC\" (", "iOS advice help") + target +
           TW_L(") or bump the version.", "iOS advice help");
  } else if (buildTaken) {
    help = TW_L("TestFlight already has build ", "iOS advice help") + std::to_string(*maxTF) +
           TW_L(" — a build numbered ", "iOS advice help") + std::to_string(pb) +
           TW_L(" cannot be attached. Deploy with \"match ASC\" (", "iOS advice help") + target +
           TW_L(") or bump.", "iOS advice help");
  } else {
    help = TW_L("pubspec's marketing version is below App Store Connect's ", "iOS advice help") + asc.value_or("") +
           TW_L(" — the upload would try to rename the version in flight. Deploy with \"match ASC\" (", "iOS advice help") +
           target + ").";
  }
  result.pills.push_back({text, Tone::warn, help});
  if (hasTarget) result.matchAsc = MatchTarget{name, build};
  return result;
}

}  // namespace IosVersionAdvice
}  // namespace tw
