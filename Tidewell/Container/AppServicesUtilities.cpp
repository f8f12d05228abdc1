// Small shared operations: child environments, executable search, the portfolio-roots test,
// the running-work list of the quit confirmation and the hand-off takeover question.
#include <unistd.h>

#include <cstdlib>

#include "TWCore/CurrentEnvironment.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "TWDomain/Release/ShipIosPipeline.hpp"

namespace tw {

namespace fs = std::filesystem;

// ---- Paths and environment ----

std::map<std::string, std::string> AppServices::environmentPrependingPath(const std::optional<std::string>& extra) {
  std::map<std::string, std::string> environment = currentEnvironment();
  if (!extra || extra->empty()) return environment;
  auto current = environment.find("PATH");
  if (current == environment.end() || current->second.empty()) {
    environment["PATH"] = *extra;
  } else {
    current->second = *extra + ":" + current->second;
  }
  return environment;
}

std::optional<std::string> AppServices::executablePath(const std::string& name, const std::optional<std::string>& searchList) {
  if (!searchList || searchList->empty()) return std::nullopt;
  std::string_view list(*searchList);
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t colon = list.find(':', start);
    if (colon == std::string_view::npos) colon = list.size();
    std::string_view directory = list.substr(start, colon - start);
    if (!directory.empty()) {
      const std::string candidate = (fs::path(std::string(directory)) / name).string();
      std::error_code ec;
      if (!fs::is_directory(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = colon + 1;
  }
  return std::nullopt;
}

bool AppServices::isInsidePortfolioRoots(const fs::path& folder, const std::vector<TWConfig::PortfolioRoot>& roots) {
  if (roots.empty()) return false;
  const std::string target = TWConfig::canonicalPath(folder.string());
  for (const auto& root : roots) {
    const std::string base = TWConfig::canonicalPath(root.path);
    if (target == base) return true;
    // A root of "/" holds everything; its prefix is "/" itself, not "//".
    const std::string prefix = base.ends_with('/') ? base : base + "/";
    if (target.starts_with(prefix)) return true;
  }
  return false;
}

// ---- Running work ----

std::vector<std::string> AppServices::runningWork() const {
  return main->sync([&] {
    static const std::string separator = " \u00b7 ";
    std::map<std::string, std::string> names;
    if (scan_)
      for (const auto& app : scan_->apps) names[app.id] = app.name;
    auto nameOf = [&](const std::string& appId) {
      auto it = names.find(appId);
      return it != names.end() ? it->second : appId;
    };

    std::vector<std::string> lines;
    std::set<std::string> shipIosJobApps;
    for (const auto& job : jobs->summaries()) {
      std::string line = jobKindTitle(job.kind);
      auto appId = job.meta.find("appId");
      if (appId != job.meta.end()) line += separator + nameOf(appId->second);
      auto lane = job.meta.find("lane");
      if (lane != job.meta.end()) line += separator + "(" + lane->second + ")";
      lines.push_back(std::move(line));
      if (job.kind == "ship_ios" && appId != job.meta.end()) shipIosJobApps.insert(appId->second);
    }
    for (const auto& appId : shipIosRuns->inFlightApps())
      if (!shipIosJobApps.contains(appId)) lines.push_back(jobKindTitle("ship_ios") + separator + nameOf(appId));
    for (const auto& activity : gitActivities_)
      lines.push_back("git " + activity.label + separator + nameOf(activity.appId));
    const std::pair<const pending::AgentSessionRegistry*, const char*> registries[] = {
        {claudeRegistry.get(), "Claude"}, {codexRegistry.get(), "Codex"}};
    for (const auto& [registry, word] : registries) {
      for (const auto& status : registry->allStatuses()) {
        if (!status.running || !status.idleSeconds || *status.idleSeconds >= 60) continue;
        lines.push_back(std::string(word) + " session working" + separator + nameOf(status.appID));
      }
    }
    return lines;
  });
}

// ---- Hand-off takeover ----

AppServices::HandoffTakeoverDeclined::HandoffTakeoverDeclined(std::string feature)
    : feature_(std::move(feature)),
      message_(TW_L("Kept the ", "Hand-off kept; the feature key and the rest of the sentence follow") + feature_ +
               TW_L(" handoff that was already running.", "Hand-off kept, end of the sentence")) {}

std::string AppServices::handoffTakeoverMessage(const std::string& feature) {
  return TW_L("A ", "Hand-off takeover question; the feature key follows") + feature +
         TW_L(" handoff is already running", "Hand-off takeover question, end");
}

std::string AppServices::handoffTakeoverInformative(const std::optional<std::string>& startedBy,
                                                    const std::optional<std::string>& relativeStart) {
  std::string sentence;
  if (startedBy && relativeStart) {
    sentence = TW_L("Started by ", "Who started the hand-off") + *startedBy + " " + *relativeStart + ".";
  } else if (startedBy) {
    sentence = TW_L("Started by ", "Who started the hand-off") + *startedBy + ".";
  } else if (relativeStart) {
    sentence = TW_L("Started ", "When the hand-off started") + *relativeStart + ".";
  } else {
    sentence = TW_L("Started.", "Hand-off start, nothing more known");
  }
  return sentence + " " +
         TW_L("Taking over replaces its staged input and pastes a new prompt; whoever started it will read your "
              "result instead of theirs.",
              "Hand-off takeover question");
}

bool AppServices::confirmHandoffTakeover(const std::string& feature, const std::optional<std::string>& startedBy,
                                         const std::optional<Instant>& startedAt) const {
  if (environment_.confirmHandoffTakeover) return environment_.confirmHandoffTakeover(feature, startedBy, startedAt);
  // No window, no one to answer: "Keep It", the default button, is the answer.
  log->info("{}: kept (no window to ask; started by {})", handoffTakeoverMessage(feature), startedBy.value_or("?"));
  return false;
}

}  // namespace tw
