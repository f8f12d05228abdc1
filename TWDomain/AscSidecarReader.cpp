#include "TWDomain/AscSidecarReader.hpp"

#include <algorithm>
#include <charconv>

#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace {

const JSONValue* member(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  return value && !value->isNull() ? value : nullptr;
}

std::optional<std::string> text(const JSONValue& json, std::string_view key) {
  const JSONValue* value = member(json, key);
  if (!value) return std::nullopt;
  if (auto s = value->stringValue()) return s;
  if (value->kind() == JSONValue::Kind::Int) {  // a build number written as a number
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *value->intValue());
    return std::string(buffer, end);
  }
  throw JSONDecodeError("expected a text for " + std::string(key));
}

template <class Element, class Read>
std::vector<Element> list(const JSONValue& json, std::string_view key, Read read) {
  std::vector<Element> out;
  const JSONValue* value = member(json, key);
  if (!value) return out;
  const auto* array = value->arrayValue();
  if (!array) throw JSONDecodeError("expected a list for " + std::string(key));
  for (const auto& element : *array) {
    if (!element.objectValue()) throw JSONDecodeError("expected an object in " + std::string(key));
    out.push_back(read(element));
  }
  return out;
}

bool isReviewState(const std::string& state) {
  const auto& states = AscSidecarReader::reviewStates();
  return std::find(states.begin(), states.end(), state) != states.end();
}

}  // namespace

const std::vector<std::string>& AscSidecarReader::reviewStates() {
  static const std::vector<std::string> states = {
      "WAITING_FOR_REVIEW", "IN_REVIEW", "PENDING_APPLE_RELEASE", "PENDING_DEVELOPER_RELEASE", "PROCESSING_FOR_APP_STORE",
      "WAITING_FOR_EXPORT_COMPLIANCE", "ACCEPTED", "READY_FOR_REVIEW", "PENDING_CONTRACT"};
  return states;
}

std::filesystem::path AscSidecarReader::sidecarURL(std::string_view identifier, const std::filesystem::path& folder) {
  std::string name(identifier);
  std::replace(name.begin(), name.end(), '/', '_');
  return folder / (name + ".json");
}

std::optional<AscSidecarReader::StoredState> AscSidecarReader::read(std::string_view identifier,
                                                                    const std::filesystem::path& folder) {
  auto bytes = ProjectText::readBytes(sidecarURL(identifier, folder), maxSidecarBytes);
  if (!bytes) return std::nullopt;
  try {
    JSONValue json = JSONValue::parse(*bytes);
    if (!json.objectValue()) return std::nullopt;
    StoredState state;
    state.error = text(json, "error");
    state.appStoreVersions = list<StoredState::AppStoreVersion>(json, "appStoreVersions", [](const JSONValue& v) {
      return StoredState::AppStoreVersion{text(v, "versionString"), text(v, "appStoreState")};
    });
    state.testflightBuilds = list<StoredState::TestFlightBuild>(json, "testflightBuilds", [](const JSONValue& b) {
      return StoredState::TestFlightBuild{text(b, "buildNumber"), text(b, "processingState")};
    });
    state.cachedFromDisk = true;
    return state;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

IosTrack AscSidecarReader::iosTrack(const std::optional<StoredState>& state) {
  if (!state || state->error) return IosTrack::unknown;
  bool review = false;
  for (const auto& version : state->appStoreVersions) {
    if (!version.appStoreState) continue;
    if (*version.appStoreState == "READY_FOR_SALE") return IosTrack::live;
    review = review || isReviewState(*version.appStoreState);
  }
  if (review) return IosTrack::review;
  for (const auto& build : state->testflightBuilds)
    if (build.processingState == "VALID") return IosTrack::testflight;
  return IosTrack::none;
}

std::optional<std::string> AscSidecarReader::trackDetail(const std::optional<StoredState>& state) {
  if (!state) return std::nullopt;
  std::optional<std::string> buildNumber;
  if (!state->testflightBuilds.empty()) buildNumber = state->testflightBuilds.front().buildNumber;
  switch (iosTrack(state)) {
    case IosTrack::testflight:
      if (buildNumber) return TW_L("testflight (build ", "iOS store state") + *buildNumber + ")";
      return TW_L("testflight", "iOS store state: a processed TestFlight build");
    case IosTrack::review: {
      std::vector<std::string> parts;
      for (const auto& version : state->appStoreVersions) {
        if (!isReviewState(version.appStoreState.value_or(""))) continue;
        if (version.versionString) parts.push_back(*version.versionString);
        break;
      }
      if (buildNumber) parts.push_back(TW_L("build ", "iOS build number") + *buildNumber);
      if (parts.empty()) return TW_L("in review", "iOS store state: waiting for or in App Review");
      std::string joined;
      for (const auto& part : parts) joined += (joined.empty() ? "" : " ") + part;
      return TW_L("in review (", "iOS store state: version and build in App Review") + joined + ")";
    }
    case IosTrack::live:
      return TW_L("live", "iOS store state: on the App Store");
    default:
      return std::nullopt;
  }
}

}  // namespace tw
