#include "TWDomain/Onboarding/SetupTask.hpp"

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Onboarding/SetupChecklist.hpp"

namespace tw::SetupTasks {

namespace {

struct TaskRow {
  SetupTask task;
  const char* id;
  Scope scope;
  StatusSource::Kind source;
  const char* request;
};

using K = StatusSource::Kind;

// The fixed table; the order is that of allCases and of the case-insensitive id search.
const std::vector<TaskRow>& taskRows() {
  static const std::vector<TaskRow> rows = {
      {SetupTask::getStarted, "get_started", Scope::account, K::checklist,
       "Set up everything I need to publish my apps on Google Play and the App Store."},
      {SetupTask::developerTools, "developer_tools", Scope::account, K::developerTools,
       SetupChecklist::onMac
           ? "Install the developer tools Tidewell needs on this Mac: Flutter, fastlane, Android Studio, Xcode and the "
             "rest."
           : "Install the developer tools Tidewell needs on this computer: Flutter, fastlane, Android Studio and the "
             "rest."},
      {SetupTask::doctor, "doctor", Scope::account, K::none,
       SetupChecklist::onMac ? "Fix the problems Tidewell's Doctor found on this Mac."
                             : "Fix the problems Tidewell's Doctor found on this computer."},
      {SetupTask::appsFolder, "apps_folder", Scope::account, K::account, "Set up the folder Tidewell keeps my apps in."},
      {SetupTask::identity, "identity", Scope::account, K::account,
       "Set my developer identity in Tidewell: the app ID prefix and the developer name."},
      {SetupTask::playDeveloperAccount, "play_developer_account", Scope::account, K::none,
       "Help me create my Google Play developer account."},
      {SetupTask::playKey, "play_key", Scope::account, K::account, "Connect Tidewell to Google Play for all my apps."},
      {SetupTask::appleDeveloperAccount, "apple_developer_account", Scope::account, K::none,
       "Help me join the Apple Developer Program."},
      {SetupTask::ascKey, "asc_key", Scope::account, K::account,
       "Connect Tidewell to App Store Connect for all my apps."},
      {SetupTask::appleIdentity, "apple_identity", Scope::account, K::account,
       "Set my Apple Team ID and Apple ID in Tidewell."},
      {SetupTask::sharedUploadKey, "shared_upload_key", Scope::account, K::account,
       "Set up the shared Android upload key that signs all my apps."},
      {SetupTask::firstApp, "first_app", Scope::account, K::none, "Help me make my first app with Tidewell."},
      {SetupTask::release, "release", Scope::app, K::app,
       "Get my app “<name>” ready to publish on Google Play and the App Store."},
      {SetupTask::buildApp, "buildApp", Scope::app, K::appStep, "Help me build the first version of my app “<name>”."},
      {SetupTask::androidPackage, "androidPackage", Scope::app, K::appStep,
       "Give my app “<name>” its own Android package name."},
      {SetupTask::androidSigning, "androidSigning", Scope::app, K::appStep,
       "Set up Android release signing for my app “<name>”."},
      {SetupTask::playAppRecord, "playAppRecord", Scope::app, K::appStep,
       "Create my app “<name>” on Google Play and upload its first build."},
      {SetupTask::androidForms, "androidForms", Scope::app, K::appStep,
       "Fill in the Google Play questionnaires for my app “<name>”."},
      {SetupTask::playRelease, "playRelease", Scope::app, K::appStep,
       "Finish the Google Play release of my app “<name>” in Play Console."},
      {SetupTask::iosProject, "iosProject", Scope::app, K::appStep, "Add the iOS app to my app “<name>”."},
      {SetupTask::iosBundle, "iosBundle", Scope::app, K::appStep, "Give my app “<name>” its own iOS bundle ID."},
      {SetupTask::iosSigning, "iosSigning", Scope::app, K::appStep, "Set up iOS signing for my app “<name>”."},
      {SetupTask::iosStoreRecord, "iosStoreRecord", Scope::app, K::appStep,
       "Create my app “<name>” in App Store Connect."},
      {SetupTask::iosForms, "iosForms", Scope::app, K::appStep,
       "Fill in the App Store questionnaires for my app “<name>”."},
      {SetupTask::iosRelease, "iosRelease", Scope::app, K::appStep,
       "Upload my app “<name>” to App Store Connect and submit it for review."},
      {SetupTask::privacyPolicy, "privacyPolicy", Scope::app, K::appStep,
       "Make and publish a privacy policy for my app “<name>”."},
      {SetupTask::reviewReplies, "review_replies", Scope::accountOrApp, K::extras,
       "Set up Tidewell's review inbox so I can reply to store reviews."},
      {SetupTask::analytics, "analytics", Scope::accountOrApp, K::extras, "Turn on daily users and retention in Tidewell."},
      {SetupTask::admobRevenue, "admob_revenue", Scope::accountOrApp, K::extras, "Show my AdMob ad revenue in Tidewell."},
      {SetupTask::crashReports, "crash_reports", Scope::accountOrApp, K::extras, "Turn on crash reports in Tidewell."},
      {SetupTask::playReports, "play_reports", Scope::accountOrApp, K::extras,
       "Turn on Play Console reports in Tidewell: installs, ratings and crash rate."},
      {SetupTask::firebaseCli, "firebase_cli", Scope::accountOrApp, K::extras,
       "Set up the Firebase CLI so Tidewell can create Firebase projects."},
      {SetupTask::landingPages, "landing_pages", Scope::accountOrApp, K::extras,
       "Set up GitHub Pages so Tidewell can publish privacy policies and landing pages."},
      {SetupTask::extras, "extras", Scope::account, K::allExtras,
       "Show me what else Tidewell can do for my apps, like daily users, ad revenue and crash reports, and help me "
       "turn on the ones I want."},
      {SetupTask::ads, "ads", Scope::app, K::none, "Add ads to my app “<name>”."},
      {SetupTask::reviewPrompt, "review_prompt", Scope::app, K::none, "Add an in-app review prompt to my app “<name>”."},
      {SetupTask::firebase, "firebase", Scope::app, K::none,
       "Add Firebase (analytics and crash reports) to my app “<name>”."},
  };
  return rows;
}

const TaskRow& rowOf(SetupTask task) { return taskRows()[static_cast<std::size_t>(task)]; }

std::string asciiLowercased(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

void replaceNamePlaceholder(std::string& text, const std::string& name) {
  const auto at = text.find("<name>");
  if (at != std::string::npos) text.replace(at, 6, name);
}

}  // namespace

std::string toString(Scope scope) {
  switch (scope) {
    case Scope::account: return "account";
    case Scope::app: return "app";
    case Scope::accountOrApp: break;
  }
  return "account_or_app";
}

const std::vector<SetupTask>& allCases() {
  static const std::vector<SetupTask> tasks = [] {
    std::vector<SetupTask> list;
    for (const TaskRow& row : taskRows()) list.push_back(row.task);
    return list;
  }();
  return tasks;
}

std::string rawValue(SetupTask task) { return rowOf(task).id; }

std::optional<SetupTask> fromRawValue(std::string_view text) {
  for (const TaskRow& row : taskRows())
    if (text == row.id) return row.task;
  return std::nullopt;
}

std::optional<SetupTask> fromTaskID(std::string_view text) {
  const std::string trimmed = trimmingWhitespaceAndNewlines(std::string(text));
  if (auto exact = fromRawValue(trimmed)) return exact;
  if (trimmed == "playAccess") return SetupTask::playKey;
  if (trimmed == "ascAccess") return SetupTask::ascKey;
  if (trimmed == "check_on_apps") return std::nullopt;
  if (trimmed.rfind("tools.", 0) == 0) return SetupTask::developerTools;
  const std::string lower = asciiLowercased(trimmed);
  for (const TaskRow& row : taskRows())
    if (asciiLowercased(row.id) == lower) return row.task;
  return std::nullopt;
}

std::optional<SetupTask> fromReleaseStep(std::string_view kind) {
  if (kind == "playAccess") return SetupTask::playKey;
  if (kind == "ascAccess") return SetupTask::ascKey;
  for (SetupTask task : {SetupTask::androidPackage, SetupTask::androidSigning, SetupTask::playAppRecord,
                         SetupTask::androidForms, SetupTask::playRelease, SetupTask::iosProject, SetupTask::iosBundle,
                         SetupTask::iosSigning, SetupTask::iosStoreRecord, SetupTask::iosForms,
                         SetupTask::privacyPolicy})
    if (kind == rowOf(task).id) return task;
  return std::nullopt;
}

SetupTask fromManualStep(ManualStepKind kind) {
  switch (kind) {
    case ManualStepKind::playDeveloperAccount: return SetupTask::playDeveloperAccount;
    case ManualStepKind::playApiAccess: return SetupTask::playKey;
    case ManualStepKind::playCreateApp: return SetupTask::playAppRecord;
    case ManualStepKind::playRelease: return SetupTask::playRelease;
    case ManualStepKind::appleDeveloperAccount: return SetupTask::appleDeveloperAccount;
    case ManualStepKind::ascApiKey: return SetupTask::ascKey;
    case ManualStepKind::ascCreateApp: break;
  }
  return SetupTask::iosStoreRecord;
}

Scope scope(SetupTask task) { return rowOf(task).scope; }
bool needsApp(SetupTask task) { return scope(task) == Scope::app; }
bool takesApp(SetupTask task) { return scope(task) != Scope::account; }

StatusSource statusSource(SetupTask task) {
  const TaskRow& row = rowOf(task);
  const bool carriesId = row.source == K::account || row.source == K::appStep || row.source == K::extras;
  return StatusSource{row.source, carriesId ? std::string(row.id) : std::string()};
}

std::string askPrompt(SetupTask task, const std::optional<std::string>& appName) {
  std::string request = localized(rowOf(task).request);
  replaceNamePlaceholder(request, appName ? *appName : localized("my app"));
  return request;
}

std::string agentPrompt(SetupTask task, const std::optional<PromptApp>& app) {
  const std::optional<PromptApp> taken = takesApp(task) ? app : std::nullopt;
  const std::string request = askPrompt(task, taken ? std::optional<std::string>(taken->name) : std::nullopt);
  std::string pointer = localized("Use Tidewell for this. First call its setup_guide tool with task ") + "\"" +
                        rawValue(task) + "\"";
  if (taken) pointer += localized(" and appId ") + "\"" + taken->id + "\"";
  pointer += localized(" — it has the exact steps. Then do as much as you can yourself, one step at a time, and tell "
                       "me exactly what to do whenever you need me.");
  return request + "\n\n" + pointer;
}

}  // namespace tw::SetupTasks
