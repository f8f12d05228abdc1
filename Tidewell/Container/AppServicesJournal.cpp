// The error journal's installation, the crash-report intake, and what failed jobs journal.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <thread>

#include "TWCore/CrashReportScanner.hpp"
#include "TWCore/ErrorJournal.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"

namespace tw {

void AppServices::installErrorJournal() {
  main->sync([&] { installErrorJournalOnMain(); });
}

void AppServices::installErrorJournalOnMain() {
  if (errorJournalInstalled_) return;
  errorJournalInstalled_ = true;
  notify(Property::errorJournalInstalled);

  auto journal = std::make_shared<ErrorJournal>(paths.logsDirectory(), ErrorJournal::Policy::defaults(),
                                                ErrorJournal::makeLaunchID(),
                                                versionText(environment_.shortVersion, environment_.buildNumber));
  ErrorJournal::setShared(journal);
  jobs->addOutcomeObserver([](const JobOutcome& outcome, const JobEvent&) { journalJobOutcome(outcome); });

  std::thread([journal, directory = CrashReportScanner::defaultDirectory(paths),
               cursor = CrashReportScanner::defaultStateFile(paths)] {
    try {
      auto reports = CrashReportScanner::scan(directory, cursor, std::chrono::system_clock::now(),
                                              CrashReportScanner::defaultLimit, CrashReportScanner::defaultLookback);
      CrashReportScanner::record(reports, *journal);
    } catch (const std::exception& error) {
      TWLog::logger("app-services")->warn("crash report intake failed: {}", error.what());
    }
  }).detach();
}

std::string AppServices::jobKindTitle(const std::string& kind) {
  if (kind == "run") return "flutter run";
  if (kind == "deploy") return TW_L("Deploy", "Job kind");
  if (kind == "pull") return TW_L("Store pull", "Job kind");
  if (kind == "dsym-upload") return TW_L("dSYM upload", "Job kind");
  if (kind == "ship_ios") return TW_L("Ship to iOS", "Job kind");
  if (kind == "release_submit") return TW_L("Release submission", "Job kind");
  if (kind == "asc_reconcile") return TW_L("Sync from ASC", "Job kind");
  if (kind == "firebase_provision" || kind == "firebase_create" || kind == "firebase_add" ||
      kind == "flutterfire_reactivate")
    return TW_L("Firebase setup", "Job kind");
  if (kind == "app_create") return TW_L("Create app", "Job kind");
  if (kind == "sweep") return TW_L("Refresh-all sweep", "Job kind");
  return kind;
}

std::optional<AppServices::JobJournalEntry> AppServices::jobOutcomeEntry(const JobOutcome& outcome) {
  const bool failed = (outcome.exitCode && *outcome.exitCode != 0) || outcome.errorMessage.has_value();
  if (!failed) return std::nullopt;
  if (outcome.errorMessage) {
    std::string lowered = *outcome.errorMessage;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lowered.find("cancel") != std::string::npos) return std::nullopt;
  }
  const std::string& kind = outcome.summary.kind;
  std::optional<std::string> exitPart;
  if (outcome.exitCode) {
    const std::int32_t code = *outcome.exitCode;
    if (code == 130 || code == 143 || code == -2 || code == -9 || code == -15) return std::nullopt;
    if (code == 2 && (kind == "ship_ios" || kind == "release_submit")) return std::nullopt;
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, code);
    exitPart = "exit " + std::string(digits, ec == std::errc() ? end : digits);
  }
  std::string message;
  if (exitPart && outcome.errorMessage) {
    message = *exitPart + ": " + *outcome.errorMessage;
  } else if (exitPart) {
    message = *exitPart;
  } else {
    message = *outcome.errorMessage;
  }
  if (!outcome.errorTail.empty()) {
    message += "\n";
    for (std::size_t i = 0; i < outcome.errorTail.size(); ++i) {
      if (i > 0) message += "\n";
      message += outcome.errorTail[i];
    }
  }
  std::map<std::string, std::string> context{{"jobId", outcome.summary.id}};
  const auto& meta = outcome.summary.meta;
  auto origin = meta.find("origin");
  context["origin"] = origin != meta.end() ? origin->second : "gui";
  for (const char* key : {"appId", "lane"}) {
    auto it = meta.find(key);
    if (it != meta.end()) context[key] = it->second;
  }
  return JobJournalEntry{kind, std::move(message), std::move(context)};
}

void AppServices::journalJobOutcome(const JobOutcome& outcome) {
  if (auto entry = jobOutcomeEntry(outcome))
    ErrorJournal::report(ErrorJournal::Level::error, "job", entry->category, entry->message, entry->context);
}

}  // namespace tw
