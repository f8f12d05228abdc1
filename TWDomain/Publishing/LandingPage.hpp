#pragma once
// Whether an app's landing page in the GitHub Pages clone exists, is committed and is pushed.
// Read-only: only read-only git commands run.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw {

struct LandingPageStatus {
  enum class State { notConfigured, repoMissing, notCreated, notCommitted, notPushed, published, unverified };
  State state = State::notConfigured;
  std::optional<std::string> slug;
  std::optional<std::string> url;
  std::optional<std::string> repoPath;
  std::optional<std::string> folderPath;
  std::optional<std::string> pagePath;
  std::int64_t pendingChanges = 0;
  std::int64_t unpushedCommits = 0;
  std::optional<std::string> detail;
  bool existsLocally() const { return pagePath.has_value(); }
  bool isPublished() const { return state == State::published; }
  bool operator==(const LandingPageStatus&) const = default;
};

std::string_view toString(LandingPageStatus::State state);
std::optional<LandingPageStatus::State> landingPageStateFromString(std::string_view raw);

namespace LandingPage {

// One git run in the repository: (arguments) -> (exit status, standard output).
struct GitRun {
  int rc = 0;
  std::string stdoutText;
};
using GitRunner = std::function<GitRun(const std::string& repo, const std::vector<std::string>& arguments)>;

// git with the non-interactive environment and a 30-second bound.
GitRun runGit(const std::string& repo, const std::vector<std::string>& arguments);
// Whether git can be run at all on this machine.
bool gitAvailable();

LandingPageStatus status(const std::string& appId, const std::optional<std::string>& privacyPolicyURL,
                         const std::optional<std::string>& repoFolder, const std::string& baseURL);
LandingPageStatus evaluate(const std::string& appId, const std::optional<std::string>& privacyPolicyURL,
                           const std::optional<std::string>& repoFolder, const std::string& baseURL, bool canRunGit,
                           const GitRunner& git = runGit);
std::vector<std::string> slugCandidates(const std::string& appId, const std::optional<std::string>& privacyPolicyURL,
                                        const std::string& cleanedBaseURL);
std::optional<std::string> pageFile(const std::string& slug, const std::string& repoFolder);

}  // namespace LandingPage

}  // namespace tw
