#include "TWDomain/Publishing/LandingPage.hpp"

#include <unistd.h>

#include <filesystem>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Developer/GitWorkbench.hpp"
#include "TWDomain/Publishing/GitHubPagesPublisher.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLandingGit = "/usr/bin/git";
constexpr double kLandingGitTimeout = 30;

std::string capitalisedFirst(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return text;
}

std::int64_t countedLines(const std::string& text) {
  std::int64_t count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) ++count;
    start = end + 1;
  }
  return count;
}

}  // namespace

std::string_view toString(LandingPageStatus::State state) {
  using State = LandingPageStatus::State;
  switch (state) {
    case State::notConfigured: return "not_configured";
    case State::repoMissing: return "repo_missing";
    case State::notCreated: return "not_created";
    case State::notCommitted: return "not_committed";
    case State::notPushed: return "not_pushed";
    case State::published: return "published";
    case State::unverified: return "unverified";
  }
  return "not_configured";
}

std::optional<LandingPageStatus::State> landingPageStateFromString(std::string_view raw) {
  for (int i = 0; i <= static_cast<int>(LandingPageStatus::State::unverified); ++i) {
    const auto state = static_cast<LandingPageStatus::State>(i);
    if (toString(state) == raw) return state;
  }
  return std::nullopt;
}

namespace LandingPage {

GitRun runGit(const std::string& repo, const std::vector<std::string>& arguments) {
  const GitStatusReader::Run run = GitWorkbench::runGit(repo, arguments, kLandingGitTimeout);
  return {run.rc, Regex::repairedUTF8(run.stdoutText)};
}

bool gitAvailable() { return ::access(kLandingGit, X_OK) == 0; }

LandingPageStatus status(const std::string& appId, const std::optional<std::string>& privacyPolicyURL,
                         const std::optional<std::string>& repoFolder, const std::string& baseURL) {
  return evaluate(appId, privacyPolicyURL, repoFolder, baseURL, gitAvailable());
}

std::vector<std::string> slugCandidates(const std::string& appId, const std::optional<std::string>& privacyPolicyURL,
                                        const std::string& cleanedBaseURL) {
  std::vector<std::string> candidates;
  if (GitHubPagesPublisher::isValidSlug(appId)) candidates.push_back(appId);
  const std::string prefix = cleanedBaseURL + "/apps/";
  if (privacyPolicyURL && !cleanedBaseURL.empty() && privacyPolicyURL->starts_with(prefix)) {
    std::string_view rest = std::string_view(*privacyPolicyURL).substr(prefix.size());
    while (rest.starts_with("/")) rest.remove_prefix(1);
    const std::string first(rest.substr(0, rest.find('/')));
    if (!first.empty() && GitHubPagesPublisher::isValidSlug(first) &&
        std::find(candidates.begin(), candidates.end(), first) == candidates.end())
      candidates.push_back(first);
  }
  return candidates;
}

std::optional<std::string> pageFile(const std::string& slug, const std::string& repoFolder) {
  std::error_code error;
  for (const char* name : {"index.html", "index.md"}) {
    const std::string relative = "apps/" + slug + "/" + name;
    if (fs::exists(fs::path(repoFolder) / relative, error)) return relative;
  }
  return std::nullopt;
}

LandingPageStatus evaluate(const std::string& appId, const std::optional<std::string>& privacyPolicyURL,
                           const std::optional<std::string>& repoFolder, const std::string& baseURL, bool canRunGit,
                           const GitRunner& git) {
  using State = LandingPageStatus::State;
  LandingPageStatus result;
  const std::string repo = repoFolder ? trimmingWhitespace(*repoFolder) : std::string();
  if (repo.empty()) {
    result.detail = TW_L("Add your GitHub Pages repo in Settings to check for a landing page.", "");
    return result;
  }
  result.repoPath = repo;
  std::error_code error;
  if (!fs::is_directory(repo, error)) {
    result.state = State::repoMissing;
    result.detail = localized("The GitHub Pages repo folder doesn't exist: ") + repo;
    return result;
  }
  std::string base = trimmingWhitespace(baseURL);
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::vector<std::string> candidates = slugCandidates(appId, privacyPolicyURL, base);
  if (candidates.empty()) {
    result.state = State::notCreated;
    result.detail = localized("'") + appId +
                    localized("' can't be used as a site folder name (letters, digits, '-' and '_' only).");
    return result;
  }
  const bool isRepository = canRunGit && git(repo, {"rev-parse", "--is-inside-work-tree"}).rc == 0;
  const bool hasUpstream = isRepository && git(repo, {"rev-parse", "--abbrev-ref", "@{upstream}"}).rc == 0;
  const auto onUpstream = [&](const std::string& slug) {
    return git(repo, {"cat-file", "-e", "@{upstream}:./apps/" + slug + "/index.html"}).rc == 0 ||
           git(repo, {"cat-file", "-e", "@{upstream}:./apps/" + slug + "/index.md"}).rc == 0;
  };

  std::optional<std::string> chosen;
  std::optional<std::string> localPage;
  bool onlyUpstream = false;
  for (const std::string& candidate : candidates) {
    if ((localPage = pageFile(candidate, repo))) {
      chosen = candidate;
      break;
    }
    if (hasUpstream && onUpstream(candidate)) {
      chosen = candidate;
      onlyUpstream = true;
      break;
    }
  }
  const std::string slug = chosen.value_or(candidates.front());
  result.slug = slug;
  if (!base.empty()) result.url = base + "/apps/" + slug + "/";
  result.folderPath = (fs::path(repo) / "apps" / slug).string();
  if (localPage) result.pagePath = (fs::path(repo) / *localPage).string();
  const std::string noPage = localized("No apps/") + slug + localized("/index.html in the GitHub Pages repo.");

  if (!canRunGit) {
    result.state = localPage ? State::unverified : State::notCreated;
    result.detail = localPage ? TW_L("git isn't installed, so Tidewell can't check whether it's published \u2014 "
                                     "install the git package",
                                     "")
                              : noPage;
    return result;
  }
  if (!isRepository) {
    result.state = localPage ? State::unverified : State::repoMissing;
    result.detail = localPage ? TW_L("The GitHub Pages folder isn't a git repository, so Tidewell can't tell whether "
                                     "the page is published.",
                                     "")
                              : localized("The GitHub Pages folder isn't a git repository: ") + repo;
    return result;
  }
  const std::string folder = "apps/" + slug;
  if (const GitRun pending = git(repo, {"status", "--porcelain=v1", "--untracked-files=all", "--", folder}); pending.rc == 0)
    result.pendingChanges = countedLines(pending.stdoutText);
  if (hasUpstream) {
    const GitRun ahead = git(repo, {"rev-list", "--count", "@{upstream}..HEAD", "--", folder});
    const std::string count = trimmingWhitespaceAndNewlines(ahead.stdoutText);
    if (ahead.rc == 0 && !count.empty() && count.find_first_not_of("0123456789") == std::string::npos && count.size() < 18)
      result.unpushedCommits = std::stoll(count);
  }

  bool published = onlyUpstream;
  if (!published && localPage) {
    if (hasUpstream && onUpstream(slug)) {
      published = true;
    } else {
      const GitRun tracked = git(repo, {"ls-files", "--", *localPage});
      if (tracked.rc != 0 || !trimmingWhitespaceAndNewlines(tracked.stdoutText).empty()) {
        result.state = State::notPushed;
        result.detail = hasUpstream ? TW_L("Committed, but not pushed \u2014 the live site doesn't have it yet.", "")
                                    : TW_L("Committed, but the GitHub Pages repo's branch has no upstream to push to.", "");
      } else {
        result.state = State::notCommitted;
        result.detail = TW_L("The page is in the GitHub Pages repo but hasn't been committed.", "");
      }
      return result;
    }
  }
  if (!published) {
    result.state = State::notCreated;
    result.detail = noPage;
    return result;
  }
  result.state = State::published;
  std::vector<std::string> notes;
  if (onlyUpstream) notes.push_back(TW_L("not in your local checkout \u2014 pull the GitHub Pages repo", ""));
  if (result.unpushedCommits > 0)
    notes.push_back(result.unpushedCommits == 1
                        ? localizedFormat("%lld local commit not pushed yet", {result.unpushedCommits})
                        : localizedFormat("%lld local commits not pushed yet", {result.unpushedCommits}));
  if (result.pendingChanges > 0)
    notes.push_back(result.pendingChanges == 1 ? localizedFormat("%lld uncommitted change", {result.pendingChanges})
                                               : localizedFormat("%lld uncommitted changes", {result.pendingChanges}));
  if (!notes.empty()) {
    std::string joined;
    for (const std::string& note : notes) joined += (joined.empty() ? "" : "; ") + note;
    result.detail = capitalisedFirst(joined);
  }
  return result;
}

}  // namespace LandingPage

}  // namespace tw
