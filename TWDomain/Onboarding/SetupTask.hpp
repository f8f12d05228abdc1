#pragma once
// The closed list of set-up tasks: from an empty machine to apps on both stores, then the
// optional features. Each has an id agents pass to setup_guide, a scope and where its done state
// lives in the status reports.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum class SetupTask {
  getStarted,
  developerTools,
  doctor,
  appsFolder,
  identity,
  playDeveloperAccount,
  playKey,
  appleDeveloperAccount,
  ascKey,
  appleIdentity,
  sharedUploadKey,
  firstApp,
  release,
  buildApp,
  androidPackage,
  androidSigning,
  playAppRecord,
  androidForms,
  playRelease,
  iosProject,
  iosBundle,
  iosSigning,
  iosStoreRecord,
  iosForms,
  iosRelease,
  privacyPolicy,
  reviewReplies,
  analytics,
  admobRevenue,
  crashReports,
  playReports,
  firebaseCli,
  landingPages,
  extras,
  ads,
  reviewPrompt,
  firebase,
};

namespace SetupTasks {

enum class Scope { account, app, accountOrApp };
std::string toString(Scope scope);

struct StatusSource {
  enum class Kind { account, appStep, extras, developerTools, app, checklist, allExtras, none };
  Kind kind = Kind::none;
  std::string id;  // account, appStep and extras only
  bool operator==(const StatusSource&) const = default;
};

// Which manual store step a task stands for.
enum class ManualStepKind { playDeveloperAccount, playApiAccess, playCreateApp, playRelease, appleDeveloperAccount,
                            ascApiKey, ascCreateApp };

const std::vector<SetupTask>& allCases();
std::string rawValue(SetupTask task);
// Exact id only.
std::optional<SetupTask> fromRawValue(std::string_view text);
// What agents send: trimmed, the ids, the two store-key aliases, any "tools." id, then any id
// ignoring letter case.
std::optional<SetupTask> fromTaskID(std::string_view text);
// A release checklist step kind by its name ("playAccess"); none for an unknown name.
std::optional<SetupTask> fromReleaseStep(std::string_view kind);
SetupTask fromManualStep(ManualStepKind kind);

Scope scope(SetupTask task);
bool needsApp(SetupTask task);
bool takesApp(SetupTask task);
StatusSource statusSource(SetupTask task);

struct PromptApp {
  std::string id;
  std::string name;
};
// The person's one-sentence request, localised; app tasks name the app ("my app" without one).
std::string askPrompt(SetupTask task, const std::optional<std::string>& appName);
// The request, a blank line and the pointer to setup_guide.
std::string agentPrompt(SetupTask task, const std::optional<PromptApp>& app);

}  // namespace SetupTasks
}  // namespace tw
