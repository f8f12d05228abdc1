// The repository transaction of a publish: checks that the Pages clone is safe to write, syncs
// it with the remote, writes the page and the index, commits, pushes, and writes the address
// files of the project's Android listings.
#include <cmath>
#include <cstdlib>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/Digest.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Publishing/GitHubPagesPublisher.hpp"
#include "TWExecution/BoundedProcess.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCompareReadLimit = 16 * 1024 * 1024;

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool hasPathComponent(std::string_view path, std::string_view component) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    if (path.substr(start, end - start) == component) return true;
    start = end + 1;
  }
  return false;
}

std::map<std::string, std::string> gitEnvironment() {
  std::string path = environmentValue("PATH");
  if (path.empty()) path = "/usr/bin:/bin";
  const bool hasLocal = hasPathComponent(path, "/usr/local/bin");
  const bool hasHomebrew = hasPathComponent(path, "/opt/homebrew/bin");
  if (!hasLocal) path += ":/usr/local/bin";
  if (!hasHomebrew) path += ":/opt/homebrew/bin";
  std::map<std::string, std::string> environment{{"GIT_TERMINAL_PROMPT", "0"},
                                                 {"GIT_ASKPASS", "/bin/true"},
                                                 {"SSH_ASKPASS", "/bin/true"},
                                                 {"PATH", path},
                                                 {"HOME", environmentValue("HOME")}};
  if (const std::string agent = environmentValue("SSH_AUTH_SOCK"); !agent.empty()) environment["SSH_AUTH_SOCK"] = agent;
  return environment;
}

std::string timeoutText(double timeout) {
  if (timeout >= 1) return std::to_string(static_cast<long long>(std::round(timeout)));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", timeout);
  return buffer;
}

std::string trimmed(std::string_view text) { return trimmingWhitespaceAndNewlines(text); }

std::string firstCharacters(std::string_view text, std::size_t count) {
  return std::string(leadingCodePoints(text, count));
}

std::string gitErrorExcerpt(const GitHubPagesPublisher::GitResult& result) {
  return firstCharacters(trimmed(result.stderrText), 400);
}

// The file's text as far as comparisons go: unreadable or not UTF-8 is the empty text.
std::string comparableText(const fs::path& file) {
  try {
    std::string bytes = BoundedFileRead::read(file, kCompareReadLimit, false);
    return Regex::isValidUTF8(bytes) ? bytes : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

bool sameText(const fs::path& file, const std::string& text) { return sha256Hex(comparableText(file)) == sha256Hex(text); }

std::string quotedPathList(const std::vector<std::string>& paths) {
  std::string list = "[";
  for (std::size_t i = 0; i < paths.size() && i < 5; ++i) {
    if (i) list += ", ";
    list += '"';
    for (char c : paths[i]) {
      if (c == '"' || c == '\\') list += '\\';
      list += c;
    }
    list += '"';
  }
  return list + "]";
}

std::optional<std::string> headCommit(const fs::path& repo) {
  const std::string sha = trimmed(GitHubPagesPublisher::runGit(repo, {"rev-parse", "HEAD"}).stdoutText);
  return sha.empty() ? std::nullopt : std::optional<std::string>(sha);
}

std::optional<long long> wholeNumber(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  try {
    return std::stoll(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

GitHubPagesPublisher::GitResult GitHubPagesPublisher::runGit(const fs::path& repo, const std::vector<std::string>& arguments,
                                                             const std::string& gitExecutable, double timeout,
                                                             double grace) {
  std::vector<std::string> argv{gitExecutable, "-C", repo.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  GitResult result;
  BoundedProcess::Result run;
  try {
    run = BoundedProcess::run(argv, std::nullopt, gitEnvironment(), timeout, grace, 1.0);
  } catch (const std::exception& error) {
    result.rc = 127;
    result.stderrText = error.what();
    return result;
  }
  result.stdoutText = Regex::repairedUTF8(run.stdoutData);
  result.stderrText = SecretsRedactor::redactForLog(Regex::repairedUTF8(run.stderrData), 8192);
  result.timedOut = run.timedOut;
  result.rc = run.exitCode;
  if (run.timedOut) {
    if (!result.stderrText.empty() && result.stderrText.back() != '\n') result.stderrText += '\n';
    result.stderrText += "git timed out after " + timeoutText(timeout) + "s";
    result.rc = 124;
  }
  return result;
}

void GitHubPagesPublisher::verifyOrigin(const fs::path& repo) {
  const GitResult remote = runGit(repo, {"remote", "get-url", "origin"});
  if (remote.rc != 0)
    throw PublishError("no_remote", "github pages repo has no usable 'origin' remote: " + trimmed(remote.stderrText));
  const std::string url = trimmed(remote.stdoutText);
  if (url.empty()) throw PublishError("no_remote", "github pages repo's 'origin' remote is empty");
  for (const char* accepted : {"git@", "ssh://", "file://", "/", "https://"})
    if (url.starts_with(accepted)) return;
  // The address may carry credentials; the message names the remote without them.
  throw PublishError("unknown_remote_protocol", "unrecognised remote URL: " + SecretsRedactor::redact(url));
}

std::string GitHubPagesPublisher::defaultBranch(const fs::path& repo) {
  if (const GitResult head = runGit(repo, {"symbolic-ref", "refs/remotes/origin/HEAD"}); head.rc == 0) {
    const std::string ref = trimmed(head.stdoutText);
    const std::string last = ref.substr(ref.rfind('/') == std::string::npos ? 0 : ref.rfind('/') + 1);
    if (!last.empty()) return last;
  }
  if (runGit(repo, {"rev-parse", "--verify", "-q", "HEAD"}).rc != 0) {
    const GitResult unborn = runGit(repo, {"symbolic-ref", "--short", "HEAD"});
    if (unborn.rc == 0 && !trimmed(unborn.stdoutText).empty()) return trimmed(unborn.stdoutText);
  }
  if (const GitResult configured = runGit(repo, {"config", "init.defaultBranch"});
      configured.rc == 0 && !trimmed(configured.stdoutText).empty())
    return trimmed(configured.stdoutText);
  if (runGit(repo, {"rev-parse", "--verify", "master"}).rc == 0) return "master";
  if (runGit(repo, {"rev-parse", "--verify", "main"}).rc == 0) return "main";
  throw PublishError("no_default_branch", "could not resolve a default branch in the github pages repo");
}

void GitHubPagesPublisher::pushWithRetry(const fs::path& repo, const std::string& branch) {
  std::string lastError;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const GitResult push = runGit(repo, {"push", "origin", branch});
    if (push.rc == 0) return;
    lastError = trimmed(push.stderrText);
    if (attempt == 1) break;
    const GitResult fetch = runGit(repo, {"fetch", "origin", branch});
    const GitResult rebase = runGit(repo, {"rebase", "origin/" + branch});
    if (fetch.rc != 0 || rebase.rc != 0) {
      runGit(repo, {"rebase", "--abort"});
      break;
    }
  }
  throw PublishError("push_failed", firstCharacters(lastError, 400));
}

std::vector<std::string> GitHubPagesPublisher::writePrivacyUrlFiles(const fs::path& projectFolder, const std::string& url) {
  const fs::path metadata = projectFolder / "android" / "fastlane" / "metadata" / "android";
  std::error_code error;
  if (!fs::is_directory(metadata, error)) return {};
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(metadata, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  if (error) return {};
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  std::vector<std::string> written;
  for (const fs::path& entry : entries) {
    // A link in the listing folder could send the write elsewhere: only real folders count.
    if (!fs::is_directory(fs::symlink_status(entry, error))) continue;
    try {
      AtomicFile::writeString(url + "\n", entry / "privacy_url.txt");
      written.push_back(entry.filename().string());
    } catch (const std::exception&) {
    }
  }
  return written;
}

PublishResult GitHubPagesPublisher::commitAndPush(const Transaction& t) {
  if (const std::optional<std::string> recorded = recordedAppRoot(t.pageFile); recorded && *recorded != t.appRoot)
    throw PublishError("slug_collision", t.htmlPath + " already exists for a different project (" + *recorded + ").");
  verifyOrigin(t.repo);
  const std::string branch = defaultBranch(t.repo);

  const GitResult current = runGit(t.repo, {"symbolic-ref", "--short", "HEAD"});
  const std::string currentBranch = trimmed(current.stdoutText);
  if (current.rc != 0 || currentBranch.empty())
    throw PublishError("detached_head", "the Pages repo is in a detached HEAD state \u2014 check out '" + branch +
                                            "' before publishing");
  if (currentBranch != branch)
    throw PublishError("wrong_branch", "the Pages repo is checked out on '" + currentBranch +
                                           "', not its default branch '" + branch + "' \u2014 switch back before publishing");

  const GitResult status = runGit(t.repo, {"status", "--porcelain=v1"});
  if (status.rc != 0) throw PublishError("git_status_failed", status.stderrText);
  std::vector<std::pair<std::string, std::string>> privacyEntries;
  std::vector<std::string> strays;
  std::size_t start = 0;
  const std::string& lines = status.stdoutText;
  while (start < lines.size()) {
    const std::size_t end = std::min(lines.find('\n', start), lines.size());
    const std::string line = lines.substr(start, end - start);
    start = end + 1;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    const std::string code = line.substr(0, 2);
    std::string path = line.size() > 3 ? line.substr(3) : "";
    path.erase(0, path.find_first_not_of(" \t"));
    path.erase(path.find_last_not_of(" \t") + 1);
    if (code == "??") continue;
    if (path == t.htmlPath || path == t.indexPath) privacyEntries.emplace_back(code, path);
    else strays.push_back(path);
  }
  if (!strays.empty())
    throw PublishError("dirty_tree",
                       "github pages working tree has uncommitted *tracked* changes outside the privacy files: " +
                           quotedPathList(strays));
  for (const auto& [code, path] : privacyEntries) {
    if (code.find('A') != std::string::npos) runGit(t.repo, {"rm", "--cached", "-q", "--", path});
    else runGit(t.repo, {"checkout", "HEAD", "--", path});
  }

  const auto unchangedResult = [&](bool changed, std::optional<std::string> commit) {
    PublishResult result{t.url, t.htmlPath, changed, std::move(commit), {}, false, std::nullopt};
    result.localesWritten = writePrivacyUrlFiles(t.projectFolder, t.url);
    return result;
  };

  if (runGit(t.repo, {"ls-remote", "--exit-code", "--heads", "origin", branch}).rc != 2) {
    const GitResult fetch = runGit(t.repo, {"fetch", "origin", branch});
    if (fetch.rc != 0)
      throw PublishError("git_fetch_failed", "git fetch origin " + branch + " failed: " + gitErrorExcerpt(fetch));
    const GitResult rebase = runGit(t.repo, {"rebase", "origin/" + branch});
    if (rebase.rc != 0) {
      runGit(t.repo, {"rebase", "--abort"});
      throw PublishError("rebase_conflict",
                         "git rebase against origin/" + branch + " failed: " + gitErrorExcerpt(rebase));
    }
    const GitResult ahead = runGit(t.repo, {"rev-list", "--count", "origin/" + branch + "..HEAD"});
    const std::optional<long long> count = ahead.rc == 0 ? wholeNumber(trimmed(ahead.stdoutText)) : std::nullopt;
    if (count && *count > 0) {
      pushWithRetry(t.repo, branch);
      if (sameText(t.pageFile, t.page)) return unchangedResult(true, headCommit(t.repo));
    }
  }

  std::error_code error;
  const bool pageExists = fs::exists(t.pageFile, error);
  if (pageExists && sameText(t.pageFile, t.page)) return unchangedResult(false, std::nullopt);
  const std::string verb = pageExists ? "update" : "add";
  AtomicFile::writeString(t.page, t.pageFile);
  const std::string index = appsIndexPage(t.repo);
  if (!sameText(t.indexFile, index)) AtomicFile::writeString(index, t.indexFile);

  const GitResult add = runGit(t.repo, {"add", t.htmlPath, t.indexPath});
  if (add.rc != 0) throw PublishError("git_add_failed", "git add failed: " + gitErrorExcerpt(add));
  const GitResult commit = runGit(t.repo, {"commit", "-m", verb + " privacy policy for " + t.slug});
  if (commit.rc == 0) {
    const std::optional<std::string> sha = headCommit(t.repo);
    pushWithRetry(t.repo, branch);
    return unchangedResult(true, sha);
  }
  std::string output = commit.stderrText + commit.stdoutText;
  std::transform(output.begin(), output.end(), output.begin(), [](unsigned char c) { return std::tolower(c); });
  if (output.find("nothing to commit") != std::string::npos) return unchangedResult(false, std::nullopt);
  throw PublishError("git_commit_failed", firstCharacters(commit.stderrText, 400) + commit.stdoutText);
}

}  // namespace tw
