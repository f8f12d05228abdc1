#include "Tidewell/Window/Screens/Portfolio/AddAppChecks.hpp"

#include <regex>

#include "TWCore/Localization.hpp"
#include "TWDomain/PortfolioCreate.hpp"

namespace tw {

namespace {

std::string checksTrimmed(const std::string& text, const char* blanks) {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool checksStartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

AddAppChecks::AddAppChecks(std::optional<TWConfig> config, std::vector<AppSummary> apps)
    : config_(std::move(config)), apps_(std::move(apps)) {
  if (!config_) return;
  for (const auto& root : config_->portfolioRoots) {
    roots_.push_back({root.rootId(), root.label, root.path, TWConfig::canonicalPath(root.path)});
  }
}

std::string AddAppChecks::trimmedName(const std::string& name) { return checksTrimmed(name, " \t\r\n\v\f"); }
std::string AddAppChecks::spaceTrimmed(const std::string& text) { return checksTrimmed(text, " \t"); }

AddAppChecks::NameCheck AddAppChecks::nameCheck(const std::string& name) const {
  const std::string candidate = trimmedName(name);
  if (candidate.empty()) return {false, std::nullopt};
  static const std::regex pattern("^[a-z][a-z0-9_]{0,49}$");
  if (!std::regex_match(candidate, pattern)) {
    return {false, localized("lowercase letters, digits, and underscores only; must start with a letter")};
  }
  if (checksStartsWith(candidate, "flutter_") || candidate == "test" || checksStartsWith(candidate, "test_")) {
    return {false, localized("names starting with 'flutter_' or 'test' are reserved")};
  }
  try {
    PortfolioCreate::validateName(candidate);
  } catch (const PortfolioCreate::CreateError& error) {
    return {false, error.detail()};
  } catch (...) {  // only the refusal counts; anything else lets the check go on
  }
  for (const AppSummary& app : apps_) {
    if (app.id != candidate) continue;
    for (const Root& root : roots_) {
      if (app.rootId && *app.rootId == root.id) {
        return {false, "'" + candidate + "' " +
                           localized("is already an app in") + " " + root.label + " — " +
                           localized("folder names must be unique across roots")};
      }
    }
    return {false, "'" + candidate + "' " + localized("is already an app in another root — folder names must be unique across roots")};
  }
  return {true, std::nullopt};
}

bool AddAppChecks::orgNeeded() const {
  if (!config_) return true;
  const std::string& saved = config_->flutter.org;
  return saved.empty() || PortfolioCreate::validateOrg(saved).has_value();
}

std::optional<std::string> AddAppChecks::orgError(const std::string& orgDraft) const {
  if (!orgNeeded()) return std::nullopt;
  const std::string draft = spaceTrimmed(orgDraft);
  if (draft.empty()) return std::string();
  return PortfolioCreate::validateOrg(draft);
}

std::string AddAppChecks::effectiveOrg(const std::string& orgDraft) const {
  if (orgNeeded()) return spaceTrimmed(orgDraft);
  return config_ ? config_->flutter.org : std::string();
}

std::string AddAppChecks::orgHelp(const std::string& orgDraft) const {
  const auto error = orgError(orgDraft);
  if (error && !error->empty()) return *error;
  std::string help = localized(
      "The app ID prefix starts every new app's ID: com.yourname → com.yourname.my_app. Use a domain you own "
      "written backwards, or com.<yourname>. It's saved for your next apps too, and an app's ID can't change once "
      "it's published.");
  if (config_ && !config_->flutter.org.empty()) {
    help = localized("Your saved prefix “") + config_->flutter.org + localized("” can't be used.") + " " + help;
  }
  return help;
}

std::optional<AddAppChecks::Root> AddAppChecks::selectedRoot(const std::optional<std::string>& rootId) const {
  if (roots_.empty()) return std::nullopt;
  for (const Root& root : roots_) {
    if (rootId && root.id == *rootId) return root;
  }
  return roots_.front();
}

std::string AddAppChecks::pathPreview(const std::string& name, const std::optional<std::string>& rootId) const {
  const auto root = selectedRoot(rootId);
  const std::string candidate = trimmedName(name);
  return (root ? root->canonicalPath : std::string("<portfolio-root>")) + "/" +
         (candidate.empty() ? std::string("<name>") : candidate);
}

std::string AddAppChecks::appIdPreview(const std::string& name, const std::string& orgDraft) const {
  const std::string org = effectiveOrg(orgDraft);
  const std::string candidate = trimmedName(name);
  return (org.empty() ? std::string("<app ID prefix>") : org) + "." + (candidate.empty() ? std::string("<name>") : candidate);
}

bool AddAppChecks::canCreate(const std::string& name, const std::string& orgDraft) const {
  return nameCheck(name).ok && !orgError(orgDraft).has_value();
}

std::string AddAppChecks::agentName() const {
  return config_ && config_->effectiveCodingAgent() == "codex" ? "Codex" : "Claude Code";
}

}  // namespace tw
