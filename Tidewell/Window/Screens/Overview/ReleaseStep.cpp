#include "Tidewell/Window/Screens/Overview/ReleaseStep.hpp"

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

bool isExample(const std::optional<std::string>& id) {
  if (!id) return false;
  std::string trimmed = *id;
  const auto first = trimmed.find_first_not_of(" \t\n");
  const auto last = trimmed.find_last_not_of(" \t\n");
  trimmed = first == std::string::npos ? std::string() : trimmed.substr(first, last - first + 1);
  for (auto& c : trimmed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return trimmed == "com.example" || trimmed.rfind("com.example.", 0) == 0;
}

std::string formsDetail(std::int64_t answered, std::int64_t total) {
  return std::to_string(answered) + localized(" of ") + std::to_string(total) +
         localized(" answered — content rating, data safety and the rest of the store's forms.");
}

}  // namespace

std::pair<std::string, std::string> ReleaseStep::texts(ReleaseSteps::Kind kind, const AppSummary& app,
                                                       PlayAppPresence playPresence) {
  using Kind = ReleaseSteps::Kind;
  switch (kind) {
    case Kind::androidPackage:
      return {localized("Use your own Android package name"),
              isExample(app.androidApplicationId)
                  ? localized("Google Play refuses app IDs under com.example — change applicationId (and namespace) in "
                              "android/app/build.gradle(.kts) to your own, e.g. com.yourname.app, before the first upload.")
                  : std::string()};
    case Kind::playAccess:
      return {localized("Connect Google Play"),
              localized("Once for all apps: the service-account key Tidewell uploads with. Your agent can set it up in "
                        "Chrome.")};
    case Kind::androidSigning:
      return {localized("Android signing + fastlane"),
              localized("The upload keystore and the fastlane files Google Play deploys need.")};
    case Kind::playAppRecord:
      return {localized("Create the app on Google Play"),
              playPresence == PlayAppPresence::missing
                  ? localized("Google Play doesn't have this app yet. Create it and upload its first build in Play "
                              "Console — your agent can do it in Chrome.")
                  : localized("Not seen on Google Play yet. Create it and upload its first build in Play Console — your "
                              "agent can do it in Chrome.")};
    case Kind::androidForms:
      return {localized("Play Console questionnaires"),
              formsDetail(app.health.android.questionnairesCount, app.health.android.questionnairesTotal)};
    case Kind::playRelease:
      return {localized("Finish the release in Play Console"),
              localized("App content, countries, closed testing and \"Send for review\" exist only in Play Console — "
                        "your agent can work through them in Chrome.")};
    case Kind::iosProject:
      return {localized("Add the iOS app"),
              localized("Ship to iOS adds the iOS project, signing and the App Store listing in one guided run. Not "
                        "shipping to iOS? Set Project → Ships to → Android only.")};
    case Kind::iosBundle:
      return {localized("Use your own iOS bundle ID"),
              isExample(app.iosBundleId)
                  ? localized("Apple refuses com.example bundle IDs — change it in Xcode (Runner → Signing & "
                              "Capabilities → Bundle Identifier) to your own, e.g. com.yourname.app.")
                  : std::string()};
    case Kind::ascAccess:
      return {localized("Connect App Store Connect"),
              localized("Once for all apps: the API key Tidewell registers bundle IDs and uploads with. Your agent can "
                        "create it in Chrome.")};
    case Kind::iosSigning: {
      const bool done = app.health.ios.fastlane && app.health.ios.signing;
      return {localized("iOS signing + fastlane"),
              !app.iosSetupLabel.empty() && !done
                  ? app.iosSetupLabel
                  : localized("The Appfile, bundle ID registration and the fastlane files App Store deploys need.")};
    }
    case Kind::iosStoreRecord:
      return {localized("App Store Connect app record"),
              localized("Register the bundle ID, then create the app in App Store Connect.")};
    case Kind::iosForms:
      return {localized("App Store questionnaires"),
              formsDetail(app.health.ios.questionnairesCount, app.health.ios.questionnairesTotal)};
    case Kind::privacyPolicy:
      return {localized("Privacy policy"),
              localized("Both stores require a privacy policy URL. Generate and publish one from Metadata.")};
  }
  return {};
}

ReleaseStep::Action ReleaseStep::actionOf(ReleaseSteps::Kind kind) {
  using Kind = ReleaseSteps::Kind;
  switch (kind) {
    case Kind::androidPackage:
    case Kind::iosBundle: return {ActionKind::revealProject, {}, {}};
    case Kind::playAccess: return {ActionKind::manual, {}, "playApiAccess"};
    case Kind::androidSigning: return {ActionKind::wireAndroidSigning, {}, {}};
    case Kind::playAppRecord: return {ActionKind::manual, {}, "playCreateApp"};
    case Kind::androidForms: return {ActionKind::questionnaires, Platform::android, {}};
    case Kind::playRelease: return {ActionKind::manual, {}, "playRelease"};
    case Kind::iosProject: return {ActionKind::shipToIos, {}, {}};
    case Kind::ascAccess: return {ActionKind::manual, {}, "ascApiKey"};
    case Kind::iosSigning: return {ActionKind::wireIosSigning, {}, {}};
    case Kind::iosStoreRecord: return {ActionKind::registerAsc, {}, {}};
    case Kind::iosForms: return {ActionKind::questionnaires, Platform::ios, {}};
    case Kind::privacyPolicy: return {ActionKind::metadata, {}, {}};
  }
  return {};
}

std::vector<ReleaseStep> ReleaseStep::steps(const AppSummary& app, StoreTargets targets, bool ascAppKnown,
                                            const StoreSetupAccess& access) {
  std::vector<ReleaseStep> result;
  for (const auto& step : ReleaseSteps::steps(app, targets, ascAppKnown, access)) {
    auto [title, detail] = texts(step.kind, app, access.playPresence);
    result.push_back({step.kind, step.store, std::move(title), std::move(detail), step.done, step.blocking,
                      actionOf(step.kind)});
  }
  return result;
}

std::vector<ReleaseStep> ReleaseStep::openSteps(const std::vector<ReleaseStep>& steps) {
  std::vector<ReleaseStep> open;
  for (const auto& step : steps) {
    if (!step.done && step.blocking) open.push_back(step);
  }
  for (const auto& step : steps) {
    if (!step.done && !step.blocking) open.push_back(step);
  }
  return open;
}

}  // namespace tw
