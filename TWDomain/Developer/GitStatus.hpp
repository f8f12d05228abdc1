#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/ISODate.hpp"

namespace tw {

// The last commit of the current branch.
struct GitCommit {
  std::string shortSha;
  std::string author;
  std::string subject;  // untrimmed, as git prints it
  std::string iso;      // committer date, strict ISO 8601
  std::optional<Instant> date;
  bool operator==(const GitCommit&) const = default;
};

// The summary of one folder's repository, shown by the cards, the Git tab and the agent tools.
struct GitStatus {
  enum class State { unavailable, notARepo, ok };

  State state = State::notARepo;
  std::string unavailableReason;  // only with State::unavailable
  std::optional<std::string> repoRoot;
  std::optional<std::string> branch;
  bool detached = false;
  int staged = 0;
  int unstaged = 0;
  int untracked = 0;
  int dirtyCount = 0;
  bool hasUpstream = false;
  int ahead = 0;
  int behind = 0;
  std::optional<GitCommit> lastCommit;

  bool isClean() const { return dirtyCount == 0; }
  static GitStatus notARepo() { return {}; }
  static GitStatus unavailable(std::string reason);
  bool operator==(const GitStatus&) const = default;
};

// Stateless, blocking reads of a repository's summary; nothing here throws.
struct GitStatusReader {
  GitStatusReader() = delete;

  // The outcome of one git child: 127 when it did not start, 124 when stopped at its limit.
  struct Run {
    std::int32_t rc = 0;
    std::string stdoutText;  // never redacted
    std::string stderrText;  // redacted; ends with the time-out line after a time-out
    // Standard output went past the caller's cap and git was stopped; the text is cut there.
    bool outputCapped = false;
    bool operator==(const Run&) const = default;
  };

  static constexpr const char* gitExecutable = "/usr/bin/git";
  static constexpr double timeLimit = 30;
  static constexpr double toolsCacheSeconds = 300;

  // One git child for the status, one more for the last commit unless this process has read
  // that commit before; none for a folder no repository can hold.
  static GitStatus read(const std::string& folder);
  static Run run(const std::vector<std::string>& arguments, const std::string& folder);
  // `outputCap` 0 keeps all of standard output.
  static Run execute(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment, double timeLimit,
                     double terminateGrace = 0.25, std::size_t outputCap = 0);
  // Whether git is installed and runs; the answer is kept for 300 seconds.
  static bool gitInstalled(Instant now);
  static void forgetToolsCheck();
  // Forgets the last commits read so far.
  static void forgetLastCommits();

  static std::string firstLine(std::string_view text);
  struct ChangeCounts {
    int staged = 0, unstaged = 0, untracked = 0, dirty = 0;
    bool operator==(const ChangeCounts&) const = default;
  };
  static ChangeCounts countChanges(std::string_view porcelainV1);
  static std::pair<int, int> parseAheadBehind(std::string_view text);
  static std::optional<GitCommit> parseLastCommit(std::string_view text);
  // False only when git could find no repository from `folder`: it is a folder, and neither it
  // nor any folder above it holds a ".git" entry or a "HEAD" (a bare repository).
  static bool mayHoldRepository(const std::string& folder);

  // What "status --porcelain=v2 --branch" tells beside the changes.
  struct BranchStatus {
    std::optional<std::string> headCommit;  // full id; none on an unborn branch
    std::optional<std::string> branch;
    bool detached = false;
    bool hasUpstream = false;  // an upstream git could compare with
    int ahead = 0;
    int behind = 0;
    ChangeCounts counts;
    bool operator==(const BranchStatus&) const = default;
  };
  static BranchStatus parseStatusV2(std::string_view porcelainV2);
  // The work tree git's setup reported on standard error (GIT_TRACE_SETUP), and that standard
  // error without the trace lines.
  static std::optional<std::string> takeTracedWorkTree(std::string& standardError);

  // Exit status 128 with git's own "not a git repository" text; 128 for anything else (a
  // repository owned by another user, for one) is a failure to show, not an absent repository.
  static bool saysNotARepository(const Run& run);
  // The placeholders %h %an %cI %s joined by U+001F.
  static std::string lastCommitFormat();
};

}  // namespace tw

namespace tw {
class JSONValue;
// The status as agents read it: "state" is "ok", "notARepo" or {"unavailable": message}.
JSONValue gitStatusJSON(const GitStatus& status);
}  // namespace tw
