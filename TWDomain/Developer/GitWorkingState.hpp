#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TWDomain/Developer/GitStatus.hpp"

namespace tw {

// One changed path of the working tree or the index.
struct GitFileChange {
  enum class Kind { modified, added, deleted, renamed, copied, typeChanged, untracked, conflicted };

  std::string path;  // relative to the top-level folder, as git prints it
  std::optional<std::string> origPath;
  Kind kind = Kind::modified;
  bool staged = false;
  bool unstaged = false;
  bool notInHead = false;
  bool isSubmodule = false;
  std::optional<std::string> conflictDetail;

  // From the two porcelain status letters ("." is unchanged).
  static Kind kindFor(char x, char y);
  bool operator==(const GitFileChange&) const = default;
};

std::string toString(GitFileChange::Kind kind);
std::optional<GitFileChange::Kind> gitFileChangeKindFromString(const std::string& text);

// A multi-step operation in progress.
enum class GitRepoOperation { merge, rebase, cherryPick, revert };
std::string toString(GitRepoOperation operation);
std::optional<GitRepoOperation> gitRepoOperationFromString(const std::string& text);
std::string displayName(GitRepoOperation operation);
std::string commandWord(GitRepoOperation operation);

enum class GitUpdateStrategy { rebase, merge };
std::string toString(GitUpdateStrategy strategy);
std::optional<GitUpdateStrategy> gitUpdateStrategyFromString(const std::string& text);

struct GitBranch {
  std::string name;  // local name, or remote/branch
  bool isCurrent = false;
  bool isRemote = false;
  std::optional<std::string> upstream;

  std::string id() const { return (isRemote ? "remote:" : "local:") + name; }
  // The local name a remote-tracking branch is switched to.
  std::string localName() const;
  bool operator==(const GitBranch&) const = default;
};

struct GitLogEntry {
  std::string sha;
  std::string shortSha;
  std::string author;
  std::string iso;
  std::optional<Instant> date;
  std::string subject;
  std::vector<std::string> refs;

  // One log line of six U+001F-separated fields.
  static std::optional<GitLogEntry> fromRecord(std::string_view line);
  bool operator==(const GitLogEntry&) const = default;
};

struct GitDiff {
  std::string text;
  bool truncated = false;
  bool isBinary = false;
  bool isDirectory = false;
  bool operator==(const GitDiff&) const = default;
};

// The Git tab's picture of one repository.
struct GitWorkingState {
  GitStatus status;
  std::vector<GitFileChange> changes;
  std::optional<GitRepoOperation> operation;
  std::vector<std::string> remotes;
  std::optional<std::string> upstream;
  std::optional<std::string> detachedShortSha;
  bool unborn = false;
  std::optional<Instant> lastFetchedAt;

  // "origin" when listed, else the first remote.
  std::optional<std::string> pushRemote() const;
  bool operator==(const GitWorkingState&) const = default;
};

// A git command that ran and failed.
class GitOpFailure : public std::exception {
 public:
  GitOpFailure(std::string operation, std::int32_t rc, std::string detail, bool timedOut);
  // From a finished run: the detail is its trimmed standard error (or redacted output), bounded.
  static GitOpFailure fromRun(const std::string& operation, const GitStatusReader::Run& run);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  // The line of the detail that says what went wrong, if any line is left.
  static std::optional<std::string> summaryLine(const std::string& detail);

  std::string operation;
  std::int32_t rc = 0;
  std::string detail;
  bool timedOut = false;

 private:
  std::string message_;
};

bool operator==(const GitOpFailure& a, const GitOpFailure& b);

// A refusal of the workbench before git runs.
class GitWorkbenchError : public std::exception {
 public:
  enum class Case {
    detachedHead,
    partialCommitDuringOperation,
    amendDuringOperation,
    unresolvedMarkers,
    noRemote,
    noUpstream,
    noCommits,
    discardConflicted,
    nothingSelected,
    emptyMessage,
    noConflictsSelected,
  };

  explicit GitWorkbenchError(Case errorCase);
  static GitWorkbenchError detachedHead(std::string operation);
  static GitWorkbenchError duringOperation(Case errorCase, GitRepoOperation operation);
  static GitWorkbenchError unresolvedMarkers(std::vector<std::string> paths);

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }

  Case errorCase;
  std::string operationText;                      // detachedHead
  std::optional<GitRepoOperation> repoOperation;  // the two "during operation" cases
  std::vector<std::string> paths;                 // unresolvedMarkers

 private:
  void buildMessage();
  std::string message_;
};

bool operator==(const GitWorkbenchError& a, const GitWorkbenchError& b);

}  // namespace tw
