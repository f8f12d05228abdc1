// The deploy plan: version plan, iOS build identity, gates, the request and the plan's JSON.
#include "TWDomain/Deploy/DeployPlanner.hpp"

#include <algorithm>
#include <charconv>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Deploy/DeploySelectionSupport.hpp"
#include "TWDomain/Deploy/VersionBumper.hpp"

namespace tw::DeployPlanner {

namespace {

std::string blanksTrimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\v\f");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\v\f") - first + 1));
}

std::string blanksAndBreaksTrimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\v\f\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\v\f\r\n") - first + 1));
}

std::optional<std::int64_t> decimalNumber(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> plusOne(std::int64_t value) {
  std::int64_t next = 0;
  if (__builtin_add_overflow(value, std::int64_t{1}, &next)) return std::nullopt;
  return next;
}

// Whole-text matches: the patterns end with $, which also matches before a final line feed.
bool matchesWhole(const Regex& pattern, const std::string& text) {
  return text.find('\n') == std::string::npos && pattern.matches(text);
}

const Regex& typedVersionPattern() {
  static const Regex pattern(R"(^\d+\.\d+\.\d+(\+\d+)?$)");
  return pattern;
}

const Regex& pubspecVersionPattern() {
  static const Regex pattern(R"(^\d+\.\d+\.\d+\+\d+$)");
  return pattern;
}

std::string platformWord(Platform platform) { return platform == Platform::ios ? "ios" : "android"; }

}  // namespace

std::optional<PubspecVersion> PubspecVersion::parse(std::string_view text) {
  const std::string trimmed = blanksTrimmed(text);
  if (!matchesWhole(pubspecVersionPattern(), trimmed)) return std::nullopt;
  const std::size_t plus = trimmed.find('+');
  const std::optional<std::int64_t> build = decimalNumber(std::string_view(trimmed).substr(plus + 1));
  if (!build || *build <= 0) return std::nullopt;
  return PubspecVersion{trimmed.substr(0, plus), *build};
}

JSONValue VersionPlan::json() const {
  return JSONValue::object({{"from", before},
                            {"to", after},
                            {"autoBumped", autoBumped},
                            {"floorNotice", floorNotice ? JSONValue(*floorNotice) : JSONValue()},
                            {"isCustom", isCustom},
                            {"error", error ? JSONValue(*error) : JSONValue()},
                            {"minNewBuild", minNewBuild ? JSONValue(*minNewBuild) : JSONValue()}});
}

JSONValue Gate::json() const {
  return JSONValue::object({{"name", name}, {"ok", ok}, {"reason", reason ? JSONValue(*reason) : JSONValue()}});
}

VersionPlan versionPlan(const Input& input, const Context& context) {
  const PubspecVersion pubspec = context.pubspec.value_or(PubspecVersion{"", 0});
  VersionPlan result;
  result.before = pubspec.name + "+" + std::to_string(pubspec.build);
  if (context.playLiveVersionCode) {
    result.minNewBuild = plusOne(*context.playLiveVersionCode);
  } else if (context.testFlightMaxBuild) {
    result.minNewBuild = plusOne(*context.testFlightMaxBuild);
  }
  const std::int64_t nextBuild = plusOne(pubspec.build).value_or(pubspec.build);
  const std::int64_t autoBuild = result.minNewBuild && *result.minNewBuild > nextBuild ? *result.minNewBuild : nextBuild;
  const std::int64_t delta =
      input.platform == Platform::ios ? 1 : std::max<std::int64_t>(1, autoBuild - pubspec.build);
  result.autoBumped = VersionBumper::bumpPatch(pubspec.name, delta) + "+" + std::to_string(autoBuild);

  const std::string typed = blanksTrimmed(input.versionInput);
  const bool wellFormed = matchesWhole(typedVersionPattern(), typed);
  if (!input.bumps()) {
    result.after = result.before;
    return result;
  }
  result.isCustom = wellFormed && !typed.empty() && typed != result.autoBumped;
  const std::size_t plus = typed.find('+');
  const std::optional<std::int64_t> typedNumber =
      plus == std::string::npos ? std::nullopt : decimalNumber(std::string_view(typed).substr(plus + 1));
  if (!typed.empty() && !wellFormed) {
    result.error = TW_L("expected X.Y.Z or X.Y.Z+N", "version plan");
  } else if (context.pubspecUnreadable) {
    result.error = TW_L("pubspec.yaml could not be read — the version bump cannot run", "version plan");
  } else if (result.isCustom && result.minNewBuild) {
    const std::optional<std::int64_t> typedBuild = plus == std::string::npos ? std::optional(nextBuild) : typedNumber;
    if (typedBuild && *typedBuild < *result.minNewBuild)
      result.error = TW_L("build ", "version plan") + std::to_string(*typedBuild) +
                     (input.platform == Platform::android ? TW_L(" is below the Play-live floor ", "version plan")
                                                          : TW_L(" is below the TestFlight floor ", "version plan")) +
                     std::to_string(*result.minNewBuild);
  }
  if (typed.empty() || !wellFormed) {
    result.after = result.autoBumped;
  } else if (plus != std::string::npos) {
    result.after = typedNumber ? typed.substr(0, plus) + "+" + std::to_string(*typedNumber) : typed;
  } else {
    result.after = typed + "+" + std::to_string(nextBuild);
  }
  if (result.minNewBuild && nextBuild < *result.minNewBuild) {
    if (input.platform == Platform::android && context.playLiveVersionCode) {
      result.floorNotice = TW_L("Play already has build ", "version plan") + std::to_string(*context.playLiveVersionCode) +
                           TW_L(" — auto-bump floors to ", "version plan") + std::to_string(*result.minNewBuild) +
                           TW_L(" and the patch advances by the same delta (pubspec is ", "version plan") +
                           std::to_string(pubspec.build) + ").";
    } else if (context.testFlightMaxBuild) {
      result.floorNotice = TW_L("TestFlight already has build ", "version plan") +
                           std::to_string(*context.testFlightMaxBuild) +
                           TW_L(" — auto-bump floors the build to ", "version plan") + std::to_string(*result.minNewBuild) +
                           TW_L("; the marketing version still advances by one patch (pubspec is ", "version plan") +
                           std::to_string(pubspec.build) + ").";
    }
  }
  return result;
}

Plan plan(const Input& input, const Context& context) {
  Plan result;
  const DeployLane& lane = input.lane;
  const bool ios = input.platform == Platform::ios;
  const std::optional<std::string>& confirmSource =
      lane.id == "ios_promote_to_production" ? context.iosBundleId : context.androidApplicationId;
  result.confirmWord = confirmSource.value_or(context.appId);
  result.version = versionPlan(input, context);

  if (ios && lane.aabAvailable) {
    switch (input.iosChoice) {
      case IosVersionChoice::pubspec: break;
      case IosVersionChoice::matchAsc:
        if (context.iosAdvice && context.iosAdvice->matchAsc) {
          result.iosOverride = PubspecVersion{context.iosAdvice->matchAsc->name, context.iosAdvice->matchAsc->build};
        } else {
          result.iosChoiceError = TW_L("no App Store Connect mismatch to match — pick pubspec or custom", "iOS identity");
        }
        break;
      case IosVersionChoice::custom:
        result.iosOverride = PubspecVersion::parse(input.iosCustom);
        if (!result.iosOverride) result.iosChoiceError = TW_L("expected X.Y.Z+N", "iOS identity");
        break;
    }
  }

  result.contractSupported = context.contractSupported();
  result.wantsInventory = !ios || lane.id == "ios_metadata_only" || lane.id == "ios_app_store";
  if (lane.id == "ios_metadata_only") {
    if (!input.uploadMetadata && !input.uploadScreenshots) {
      result.nothingToUpload = true;
    } else if (result.contractSupported && input.selection) {
      UploadSelection effective = *input.selection;
      effective.iosMetadata = input.uploadMetadata;
      effective.iosScreenshots = input.uploadScreenshots;
      result.nothingToUpload = DeploySelectionSupport::nothingSelectedIos(effective);
    }
  }
  if (!ios) {
    if (lane.id == "production") {
      result.selectionBlocks = !context.inventory || !result.contractSupported || !input.selection ||
                               DeploySelectionSupport::nothingSelectedAndroid(*input.selection);
    } else if (result.contractSupported && input.selection) {
      result.selectionBlocks = DeploySelectionSupport::nothingSelectedAndroid(*input.selection);
    }
  }
  result.preflightFailing = context.preflightOk == std::optional<bool>(false);
  result.typedMatches = blanksAndBreaksTrimmed(input.typed.value_or("")) == result.confirmWord;

  // ---- Gates ----
  if (lane.destructive) {
    if (input.typed) {
      result.gates.push_back({"type_to_confirm", result.typedMatches,
                              result.typedMatches ? std::nullopt
                                                  : std::optional<std::string>("type " + result.confirmWord + " to confirm")});
    } else {
      result.gates.push_back({"confirm", true, "agent confirm: true stands in for typing " + result.confirmWord});
    }
  }
  result.gates.push_back({"version", result.iosOverride.has_value() || !result.version.error, result.version.error});
  if (ios && lane.aabAvailable) result.gates.push_back({"ios_build_identity", !result.iosChoiceError, result.iosChoiceError});
  if (lane.id == "ios_metadata_only")
    result.gates.push_back({"uploads", !result.nothingToUpload,
                            result.nothingToUpload ? std::optional<std::string>(
                                                         "nothing to upload — pick metadata and/or screenshots")
                                                   : std::nullopt});
  if (!ios) {
    std::optional<std::string> reason;
    if (result.selectionBlocks) {
      if (lane.id == "production" && !context.inventory) {
        reason = "production deploy selection not loaded";
      } else if (lane.id == "production" && !result.contractSupported) {
        reason = "production requires a supported fine-grained deploy contract";
      } else {
        reason = "nothing selected — pick at least one item (AAB, text, image, or changelog)";
      }
    }
    result.gates.push_back({"selection", !result.selectionBlocks, reason});
  }
  result.gates.push_back({"preflight_running", !context.preflightRunning,
                          context.preflightRunning ? std::optional<std::string>("preflight is still running") : std::nullopt});
  if (result.preflightFailing && !input.skipPreflight) {
    result.gates.push_back({"preflight", false, "preflight is failing — fix it or pass skipPreflight"});
  } else {
    result.gates.push_back(
        {"preflight", true, context.preflightOk ? std::nullopt : std::optional<std::string>("no preflight result yet")});
  }

  const bool laneAvailable = std::find(context.lanes.begin(), context.lanes.end(), lane.id) != context.lanes.end();
  result.preGates.push_back(
      {"lane_available", laneAvailable,
       laneAvailable ? std::nullopt
                     : std::optional<std::string>(lane.id + " not found in this app's " + platformWord(input.platform) +
                                                  " Fastfile")});
  if (context.lock) {
    result.preGates.push_back({"lock", false,
                               context.appName + " already has a " + platformWord(input.platform) + " deploy in flight (" +
                                   context.lock->lane.value_or("?") + ", job " + context.lock->jobId.value_or("?") + ")"});
  } else {
    result.preGates.push_back({"lock", true, std::nullopt});
  }

  // ---- Request ----
  DeployRequest& request = result.request;
  request.platform = platformWord(input.platform);
  request.lane = lane.id;
  request.bumpVersion = input.bumps() && lane.aabAvailable && !result.iosOverride;
  if (!result.iosOverride && result.version.isCustom) request.customVersion = blanksTrimmed(input.versionInput);
  if (lane.id == "production") request.rollout = input.rolloutPct / 100.0;
  request.skipPreflight = input.skipPreflight;
  if (!ios) {
    if (result.contractSupported) request.selection = input.selection;
  } else if (lane.id == "ios_metadata_only" || lane.id == "ios_app_store") {
    if (result.contractSupported && input.selection) {
      UploadSelection selection = *input.selection;
      selection.iosMetadata = input.uploadMetadata;
      selection.iosScreenshots = input.uploadScreenshots;
      request.selection = selection;
    } else if (!input.uploadMetadata || !input.uploadScreenshots) {
      UploadSelection coarse;
      coarse.iosMetadata = input.uploadMetadata;
      coarse.iosScreenshots = input.uploadScreenshots;
      request.selection = coarse;
    }
  }
  if (result.iosOverride) {
    request.iosBuildName = result.iosOverride->name;
    request.iosBuildNumber = result.iosOverride->build;
  }

  if (context.inventory && input.selection) {
    result.selectionSummary = ios ? DeploySelectionSupport::selectionSummaryIos(*input.selection, *context.inventory)
                                  : DeploySelectionSupport::selectionSummaryAndroid(*input.selection, *context.inventory);
    if (auto notice = DeploySelectionSupport::screenshotWidening(*input.selection, *context.inventory, !ios))
      result.wideningNotices.push_back(*notice);
    if (auto notice = DeploySelectionSupport::releaseNotesWidening(*input.selection, *context.inventory, !ios))
      result.wideningNotices.push_back(*notice);
  }
  return result;
}

bool Plan::gatesPass() const {
  return std::all_of(gates.begin(), gates.end(), [](const Gate& gate) { return gate.ok; });
}

std::vector<Gate> Plan::failingGates() const {
  std::vector<Gate> failing;
  for (const std::vector<Gate>* list : {&preGates, &gates})
    for (const Gate& gate : *list)
      if (!gate.ok) failing.push_back(gate);
  return failing;
}

JSONValue Plan::json() const {
  JSONValue versionJSON = version.json();
  if (iosOverride) versionJSON.set("to", iosOverride->name + "+" + std::to_string(iosOverride->build));

  const std::optional<DeployLane> lane = DeployLane::lane(request.lane);
  const bool ios = request.platform == "ios";
  bool aab = false, ipa = false, metadata = false, screenshots = false, changelog = false;
  if (lane) {
    const bool binary = lane->aabAvailable && (ios || !request.selection || request.selection->aab);
    aab = !ios && binary;
    ipa = ios && binary;
    if (lane->takesSelection()) {
      if (!request.selection) {
        metadata = screenshots = changelog = true;
      } else if (ios) {
        const UploadSelection& s = *request.selection;
        metadata = s.iosMetadata;
        screenshots = s.iosScreenshots;
        changelog = s.iosMetadata && (!s.iosText || std::any_of(s.iosText->begin(), s.iosText->end(),
                                                                [](const auto& entry) { return entry.second.releaseNotes; }));
      } else {
        const UploadSelection& s = *request.selection;
        metadata = !s.text || std::any_of(s.text->begin(), s.text->end(), [](const auto& entry) {
                     const LocaleTextSelection& t = entry.second;
                     return t.title || t.shortDescription || t.full || t.video || t.privacyUrl;
                   });
        screenshots = !s.images || std::any_of(s.images->begin(), s.images->end(), [](const auto& entry) {
                        const LocaleImagesSelection& i = entry.second;
                        const auto some = [](const FileNameList& list) { return !list || !list->empty(); };
                        return i.icon || i.featureGraphic || some(i.phoneScreenshots) || some(i.sevenInchScreenshots) ||
                               some(i.tenInchScreenshots);
                      });
        changelog = !s.text || std::any_of(s.text->begin(), s.text->end(), [](const auto& entry) {
                      return !entry.second.changelogs || !entry.second.changelogs->empty();
                    });
      }
    }
  }
  JSONValue::Array notices;
  for (const std::string& notice : wideningNotices) notices.push_back(notice);
  JSONValue::Array gateList;
  for (const Gate& gate : preGates) gateList.push_back(gate.json());
  for (const Gate& gate : gates) gateList.push_back(gate.json());
  return JSONValue::object(
      {{"lane", request.lane},
       {"platform", request.platform},
       {"versionPlan", versionJSON},
       {"iosOverride", iosOverride ? JSONValue::object({{"name", iosOverride->name}, {"build", iosOverride->build}}) : JSONValue()},
       {"uploads", JSONValue::object({{"aab", aab}, {"ipa", ipa}, {"metadata", metadata}, {"screenshots", screenshots},
                                      {"changelog", changelog}})},
       {"rollout", request.rollout ? JSONValue(*request.rollout) : JSONValue()},
       {"skipPreflight", request.skipPreflight},
       {"selectionSummary", selectionSummary},
       {"wideningNotices", JSONValue(std::move(notices))},
       {"confirmWord", confirmWord},
       {"gates", JSONValue(std::move(gateList))}});
}

}  // namespace tw::DeployPlanner
