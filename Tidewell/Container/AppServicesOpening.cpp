// Handing project folders to other programs, showing the error journal, and finishing a prompt
// send into an agent session. Only folders are handed to the desktop's opener (a file could be
// something it runs); the one file shown, the journal, goes to the file manager to be selected.
#include <exception>

#include "TWCore/ErrorJournal.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// Runs one opener; its failure becomes one toast of the tone and title given.
void openOrToast(ToastPresenter& toasts, ToastTone tone, const std::string& title,
                 const std::function<void(const fs::path&)>& opener, const fs::path& target) {
  try {
    if (!opener) throw ServiceUnavailable(title);
    opener(target);
  } catch (const std::exception& error) {
    toasts.show(tone, title, std::string(error.what()));
  }
}

}  // namespace

void AppServices::revealInFinder(const std::string& path) {
  openOrToast(*toasts, ToastTone::err, TW_L("Reveal failed", "Toast title"), environment_.revealFolder, path);
}

void AppServices::openInTerminal(const std::string& path) {
  openOrToast(*toasts, ToastTone::err, TW_L("Open in Terminal failed", "Toast title"), environment_.openTerminal, path);
}

void AppServices::openInXcode(const std::string& projectPath) {
  const std::string title = TW_L("Open in Xcode failed", "Toast title");
  const fs::path workspace = fs::path(projectPath) / "ios" / "Runner.xcworkspace";
  std::error_code missing;
  if (!fs::exists(workspace, missing)) {
    toasts->show(ToastTone::err, title,
                 TW_L("no iOS workspace at ", "Open-in error; a path follows") + workspace.string());
    return;
  }
  openOrToast(*toasts, ToastTone::err, title, environment_.openXcode, workspace);
}

void AppServices::revealErrorJournal() {
  const fs::path logs = paths.logsDirectory();
  const fs::path file = logs / "errors.jsonl";
  // Every entry reported so far is on disk before it is shown.
  if (auto journal = ErrorJournal::shared()) journal->flush();
  std::error_code error;
  if (fs::is_regular_file(file, error)) {
    try {
      if (environment_.selectInFileManager) environment_.selectInFileManager(file);
    } catch (const std::exception& failure) {
      log->info("error journal not shown: {}", failure.what());
    }
    return;
  }
  fs::create_directories(logs, error);
  try {
    if (environment_.revealFolder) environment_.revealFolder(logs);
  } catch (const std::exception& failure) {
    log->info("logs folder not shown: {}", failure.what());
  }
  toasts->show(ToastTone::info, TW_L("No errors logged yet", "Toast title"), logs.string());
}

// ---- Prompt sends ----

bool AppServices::beginAgentSend(const std::string& key) {
  return main->sync([&] {
    if (!agentSendsInFlight_.insert(key).second) return false;
    notify(Property::agentSendsInFlight);
    return true;
  });
}

void AppServices::runAgentSend(const std::string& key, std::optional<std::uint64_t> progressToast,
                               const std::function<void()>& operation, const std::string& label,
                               const std::string& detail, const std::optional<std::string>& failureTitle) {
  std::optional<std::string> failure;
  try {
    operation();
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = TW_L("unknown error", "Prompt send failure without a description");
  }
  main->sync([&] {
    if (failure) {
      toasts->show(ToastTone::err,
                   failureTitle.value_or(label + TW_L(" inject failed", "Toast title after an agent's name")), *failure);
    } else {
      toasts->show(ToastTone::ok, TW_L("Sent to ", "Toast title; an agent's name follows") + label, detail);
    }
    if (agentSendsInFlight_.erase(key) > 0) notify(Property::agentSendsInFlight);
    if (progressToast) toasts->dismiss(*progressToast);
  });
}

}  // namespace tw
