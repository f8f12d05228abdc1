// One project folder into one app summary.
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "TWDomain/AppIcon.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/AscSidecarReader.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/IosSetupReadiness.hpp"
#include "TWDomain/PlaySidecarReader.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace {

struct DeployNotes {
  std::optional<std::int64_t> versionCode;
  std::optional<Track> track;
  std::optional<std::string> lastDeploy;
};

DeployNotes readNotes(const ProjectReader::Dictionary& androidSection) {
  DeployNotes notes;
  auto found = androidSection.find("notes");
  if (found == androidSection.end() || !found->second.objectValue()) return notes;
  const JSONValue& object = found->second;
  if (const JSONValue* code = object["aab_version_code"]) {
    if (code->kind() == JSONValue::Kind::Int || code->kind() == JSONValue::Kind::Double) {
      if (auto value = code->intValue()) notes.versionCode = *value;
      else if (auto d = code->doubleValue(); d && *d > -9.2e18 && *d < 9.2e18) notes.versionCode = static_cast<std::int64_t>(*d);
    } else if (const std::string* text = code->stringPointer()) {
      if (auto value = DomainText::parseInteger(*text)) notes.versionCode = *value;
    }
  }
  if (const JSONValue* track = object["track"]) {
    if (const std::string* text = track->stringPointer()) {
      for (Track candidate : {Track::production, Track::beta, Track::alpha, Track::internal})
        if (*text == toString(candidate)) {
          notes.track = candidate;
          break;
        }
    }
  }
  if (const JSONValue* last = object["last_deploy"]) notes.lastDeploy = last->stringValue();
  return notes;
}

std::optional<double> modificationTime(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

}  // namespace

AppSummary ProjectReader::readSummary(const Path& project, const ScanContext& context) {
  AppSummary app;
  const std::string folderName = project.filename().string();

  auto pubspec = readPubspec(project);                       // 1
  auto applicationId = androidApplicationId(project);        // 2
  PubspecVersion version = pubspecVersion(project);          // 3
  app.androidLocales = androidMetadataLocales(project);      // 4
  app.iosLocales = iosMetadataLocales(project);
  std::set<std::string> allLocales(app.androidLocales.begin(), app.androidLocales.end());
  allLocales.insert(app.iosLocales.begin(), app.iosLocales.end());
  app.locales.assign(allLocales.begin(), allLocales.end());
  app.platforms = platforms(project);                        // 5
  const bool hasIos = std::find(app.platforms.begin(), app.platforms.end(), Platform::ios) != app.platforms.end();
  if (hasIos) {                                              // 6
    app.iosBundleId = pbxprojBundleId(project);
    std::tie(app.iosVersionName, app.iosBuildNumber) = iosVersion(project);
  }

  const Dictionary androidSection = androidProjectState(project);  // 7
  auto [androidQuestionnaires, androidAnswered] =
      questionnaireStatus(project, "answers.json", androidQuestionnaireKeys(), androidSection);
  auto [iosQuestionnaires, iosAnswered] =
      questionnaireStatus(project, "ios-answers.json", iosQuestionnaireKeys(), iosProjectState(project));

  SigningStatus androidSigning = androidSigningStatus(project);  // 8

  std::optional<IosSetupReadiness> readiness;  // 9
  std::optional<AscSidecarReader::StoredState> storeState;
  if (hasIos) {
    readiness = IosSetupReadiness::evaluate(project, context.ascApiKeyGlob);
    std::optional<std::string> storeIdentifier;
    if (app.iosBundleId && !app.iosBundleId->empty()) {
      storeIdentifier = app.iosBundleId;
    } else if (auto identity = Appfile::parse(project); identity && !identity->appIdentifier.empty()) {
      storeIdentifier = identity->appIdentifier;
    }
    if (storeIdentifier && context.ascCacheDir) storeState = AscSidecarReader::read(*storeIdentifier, *context.ascCacheDir);
  }

  app.privacyPolicyUrl = privacyPolicyUrl(project);  // 10, 17
  app.health.privacy = app.privacyPolicyUrl.has_value();

  PlatformHealth& android = app.health.android;  // 11
  android.fastlane = ProjectText::exists(project / "android/fastlane/Fastfile");
  android.signing = androidSigning.keyPropertiesPresent.value_or(false) &&
                    androidSigning.releaseSigningWired.value_or(false) &&
                    androidSigning.storeFileResolvable.value_or(false);
  android.firebase = androidFirebaseWired(pubspec, project);
  android.admob = androidAdmobWired(pubspec, project);
  android.questionnaires = androidQuestionnaires;
  android.questionnairesCount = androidAnswered;
  android.questionnairesTotal = static_cast<std::int64_t>(androidQuestionnaireKeys().size());

  PlatformHealth& ios = app.health.ios;  // 12
  if (readiness) {
    ios.fastlane = readiness->fastlaneOk();
    ios.signing = readiness->signingOk();
  }
  ios.firebase = iosFirebaseWired(pubspec, project);
  ios.admob = iosAdmobWired(pubspec, project);
  ios.questionnaires = iosQuestionnaires;
  ios.questionnairesCount = iosAnswered;
  ios.questionnairesTotal = static_cast<std::int64_t>(iosQuestionnaireKeys().size());

  DeployNotes notes = readNotes(androidSection);  // 13
  app.lastDeploy = notes.lastDeploy;

  std::optional<PlayState> playState;  // 14
  if (applicationId && !applicationId->empty() && context.playCacheDir)
    playState = PlaySidecarReader::read(*applicationId, *context.playCacheDir);
  app.playRelease = PlaySidecarReader::summary(playState);

  if (app.playRelease) {  // 15
    app.track = app.playRelease->track;
    app.trackSource = TrackSource::play;
  } else {
    app.track = notes.track.value_or(Track::unknown);
    app.trackSource = notes.track ? TrackSource::deployNotes : TrackSource::none;
  }

  std::optional<std::int64_t> highest = app.playRelease ? app.playRelease->highestVersionCode : std::nullopt;  // 16
  if (highest && notes.versionCode) app.versionPlay = std::max(*highest, *notes.versionCode);
  else app.versionPlay = highest ? highest : notes.versionCode;

  auto icon = AppIcon::iconURL(project);  // 17
  app.id = folderName;
  app.path = project.string();
  app.name = pubspec && pubspec->name && !pubspec->name->empty() ? *pubspec->name : folderName;
  app.description = pubspec ? pubspec->description : std::nullopt;
  app.androidApplicationId = applicationId;
  app.versionLocal = version.versionLocal;
  app.versionName = version.versionName;
  app.buildNumber = version.buildNumber;
  app.iosTrack = AscSidecarReader::iosTrack(storeState);

  app.glyph = AppIcon::glyph(app.name, app.description);  // 18
  app.iconTint = AppIcon::tint(applicationId && !applicationId->empty() ? *applicationId : folderName);

  if (icon) {  // 19
    app.iconPath = icon->string();
    app.iconMtime = modificationTime(*icon);
  }

  app.iosSetupLabel = readiness ? readiness->summaryLine() : std::string();  // 20
  app.iosSetupMissing = readiness ? readiness->setupMissing() : false;

  app.iosTrackDetail = AscSidecarReader::iosTrackDetail(storeState);  // 21
  app.trackDetail = PlaySidecarReader::trackAndDetail(app.track, app.trackSource, app.playRelease);
  return app;
}

}  // namespace tw
