#include "TWDomain/Publishing/GitHubPagesPublisher.hpp"

#include "TWCore/Regex.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// The path with "." and ".." removed, links left as they are.
fs::path standardised(const fs::path& path) {
  fs::path normal = fs::absolute(path).lexically_normal();
  std::string text = normal.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string canonicalAppRoot(const fs::path& projectFolder) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(projectFolder), error);
  return standardised(error ? projectFolder : resolved).string();
}

}  // namespace

int PublishError::httpStatus(std::string_view code) {
  if (code == "no_repo" || code == "not_a_git_repo" || code == "no_remote" || code == "no_default_branch") return 503;
  if (code == "invalid_slug") return 400;
  if (code == "slug_collision" || code == "dirty_tree" || code == "rebase_conflict") return 409;
  if (code == "push_failed" || code == "git_fetch_failed") return 502;
  return 500;
}

bool GitHubPagesPublisher::isValidSlug(std::string_view slug) {
  static const Regex rule(R"(^[A-Za-z0-9][A-Za-z0-9_\-]{0,79}$)");
  return slug.find('\n') == std::string_view::npos && rule.matches(slug);
}

PublishResult GitHubPagesPublisher::publish(const fs::path& repo, const std::string& baseURL, const std::string& slug,
                                            const std::string& appName, const fs::path& projectFolder,
                                            const std::string& markdown, bool dryRun) {
  std::promise<void> finished;
  std::shared_future<void> previous;
  Transaction transaction;
  {
    std::lock_guard executor(executor_);
    if (!isValidSlug(slug))
      throw PublishError("invalid_slug", "app id '" + slug +
                                             "' is not safe for a URL path; expected alphanumeric / underscore / "
                                             "hyphen, \u226480 chars");
    std::error_code error;
    if (!fs::exists(fs::symlink_status(repo, error)))
      throw PublishError("no_repo", "github pages repo not found at " + repo.string());
    if (!fs::exists(fs::symlink_status(repo / ".git", error)))
      throw PublishError("not_a_git_repo", repo.string() + " is not a git repository (no .git directory)");

    transaction.repo = repo;
    transaction.url = baseURL + "/apps/" + slug + "/privacy-policy/";
    transaction.htmlPath = "apps/" + slug + "/privacy-policy/index.html";
    transaction.pageFile = repo / transaction.htmlPath;
    transaction.indexPath = "apps/index.html";
    transaction.indexFile = repo / transaction.indexPath;
    transaction.slug = slug;
    transaction.projectFolder = projectFolder;
    transaction.appRoot = canonicalAppRoot(projectFolder);
    const std::string body = sanitizeHTML(renderMarkdown(markdown));
    transaction.page = policyPage(slug, transaction.appRoot, transaction.url, appName.empty() ? slug : appName, body);

    if (const std::optional<std::string> recorded = recordedAppRoot(transaction.pageFile);
        recorded && *recorded != transaction.appRoot)
      throw PublishError("slug_collision", transaction.htmlPath + " already exists for a different project (" +
                                               *recorded +
                                               "). Rename one of the project directories so they don't share an id.");
    if (dryRun) return PublishResult{transaction.url, transaction.htmlPath, true, std::nullopt, {}, true, transaction.page};

    // Publishes to one repository run one after another in the order they got here.
    std::shared_future<void>& tail = repoTails_[standardised(repo).string()];
    previous = tail;
    tail = finished.get_future().share();
  }
  struct MarkFinished {
    std::promise<void>& promise;
    ~MarkFinished() { promise.set_value(); }
  } markFinished{finished};
  if (previous.valid()) previous.wait();
  return commitAndPush(transaction);
}

}  // namespace tw
