#pragma once
// Builds the prompt a hand-off pastes into an agent session: decides which builder a feature goes
// to, what it is given, which parameters it needs, and which skill command and follow-ups the
// prompt carries. Each feature with a path of its own is one entry of `featurePaths`; every other
// feature of the prompt builder's table takes the standard path.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "TWDomain/Handoffs/PromptBuilder.hpp"

namespace tw {

class HandoffPrompts {
 public:
  using Params = HandoffService::Params;
  using Prompt = HandoffService::Prompt;

  struct TourRun {
    std::string timestamp;
    std::vector<std::string> pngPaths;
  };

  struct Deps {
    PromptBuilder builder;
    std::function<std::optional<std::string>()> googleEmail;
    std::function<JSONValue()> rankedApps;
    std::function<JSONValue()> digestSummary;
    // Writes the whole ranked list (an array) to a file the agent can read and answers its path;
    // nothing when it could not be written.
    std::function<std::optional<std::string>(const JSONValue& rankedApps)> stageRankedApps;
    // The competitor memo prompt of the competitors service for (app id, project): its text and
    // whether its skill is shipped.
    std::function<std::pair<std::string, bool>(const std::string& appId, const std::filesystem::path& project)>
        competitorPrompt;
    // The feature-tour screenshot runs of a project, newest first.
    std::function<std::vector<TourRun>(const std::filesystem::path& project)> featureTourRuns;
  };

  struct Request {
    const std::string& feature;
    const std::optional<AppSummary>& app;
    const std::filesystem::path& cwd;
    const Params& params;
  };

  // One feature's own path; the app is present unless the path says otherwise.
  using Path = std::function<Prompt(const HandoffPrompts&, const Request&)>;
  static const std::map<std::string, Path, std::less<>>& featurePaths();

  // The weekly plan types its list into the agent's terminal: past this many apps the rest is
  // staged as a file the prompt names.
  static constexpr std::size_t rankedAppsInPrompt = 25;

  explicit HandoffPrompts(Deps deps) : deps_(std::move(deps)) {}
  const Deps& deps() const { return deps_; }

  // Throws AgentError; builder errors about the input come back as bad_input.
  Prompt build(const std::string& feature, const std::optional<AppSummary>& app, const std::filesystem::path& cwd,
               const Params& params) const;

  // Parameter readers: only JSON strings count as text, only string items of an array count.
  static std::optional<std::string> text(const Params& params, std::string_view key);
  static std::optional<std::vector<std::string>> list(const Params& params, std::string_view key);
  // The prompt with the user's context block appended (a blank block adds nothing).
  static std::string withContextBlock(const std::string& prompt, const Params& params);
  // The standard path: the builder's table row for the app, with the locale parameter.
  Prompt standard(const Request& request) const;

 private:
  Prompt browserTask(const Request& request) const;
  Prompt portfolio(const Request& request) const;
  // Cuts the payload's ranked list to the top entries; the note that says so, when it was cut.
  std::optional<std::string> keepTopRankedApps(JSONValue& payload) const;

  Deps deps_;
};

}  // namespace tw
