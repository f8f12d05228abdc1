// Gathers the facts a deploy plan is computed from: the project's files and the cached store states.
#include <exception>

#include "TWDomain/Deploy/DeployPlanner.hpp"
#include "TWDomain/Deploy/DeployService.hpp"
#include "TWDomain/Deploy/VersionBumper.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

std::optional<IosVersionAdvice::Result> DeployService::iosVersionAdvice(const AppSummary& app,
                                                                        const std::filesystem::path& ascCacheFolder) {
  if (!app.iosBundleId || app.iosBundleId->empty()) return std::nullopt;
  std::string fileName = *app.iosBundleId;
  for (char& c : fileName)
    if (c == '/') c = '_';
  std::optional<IosStoreState> state;
  if (auto bytes = ProjectText::readBytes(ascCacheFolder / (fileName + ".json"))) {
    try {
      state = IosStoreState::decodeSidecar(*bytes);
      state->cachedFromDisk = true;
    } catch (const std::exception&) {
      state.reset();
    }
  }
  return IosVersionAdvice::advise(app.versionName, app.buildNumber, state);
}

namespace DeployPlanner {

namespace {

std::optional<PubspecVersion> pubspecVersionOf(const std::filesystem::path& project) {
  const auto text = ProjectText::readBytes(project / "pubspec.yaml");
  if (!text) return std::nullopt;
  try {
    const VersionBumper::ParsedVersion parsed = VersionBumper::parse(*text);
    return PubspecVersion{parsed.name, parsed.build};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

Context Context::load(const Sources& sources) {
  const bool ios = sources.platform == Platform::ios;
  const std::filesystem::path project = sources.app.path;
  const bool wantsInventory = !ios || sources.lane.takesSelection();

  Context context;
  context.appId = sources.app.id;
  context.appName = sources.app.name;
  context.androidApplicationId = sources.app.androidApplicationId;
  context.iosBundleId = sources.app.iosBundleId;
  context.pubspec = pubspecVersionOf(project);
  context.pubspecUnreadable = !context.pubspec;
  if (wantsInventory)
    context.inventory = DeployInventoryBuilder::build(sources.app.id, project, sources.platform, sources.iosDefaults);
  context.lanes = ProjectReader::fastlaneLanes(project, ios ? "ios" : "android");
  if (ios) {
    context.iosAdvice = DeployService::iosVersionAdvice(sources.app, sources.ascCacheFolder);
    if (context.iosAdvice) context.testFlightMaxBuild = context.iosAdvice->maxTestFlightBuild;
  } else {
    context.playLiveVersionCode = ProjectReader::highestPlayVersionCode(sources.playState);
  }
  if (sources.locks) context.lock = sources.locks->holder(sources.app.id, ios ? "ios" : "android");
  context.preflightOk = sources.preflightOk;
  context.preflightRunning = sources.preflightRunning;
  return context;
}

}  // namespace DeployPlanner
}  // namespace tw
