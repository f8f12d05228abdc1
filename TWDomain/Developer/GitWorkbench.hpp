#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Developer/GitWorkingState.hpp"

namespace tw {

// The Git tab's back end: stateless operations on one repository that run the git program and
// block until it ends. Refusals throw GitWorkbenchError before git runs; a failed command throws
// GitOpFailure.
struct GitWorkbench {
  GitWorkbench() = delete;

  static constexpr double localLimit = 45;
  static constexpr double remoteLimit = 300;
  static constexpr std::size_t diffCharacterCap = 400'000;
  static constexpr std::size_t showCharacterCap = 200'000;
  static constexpr std::size_t readFileCap = 1'500'000;

  // The collaborators, replaceable in tests. `run` takes the repository, the arguments, the time
  // limit and a cap on standard output in bytes (0: none).
  struct Deps {
    std::function<GitStatusReader::Run(const std::string&, const std::vector<std::string>&, double, std::size_t)> run;
    std::function<bool(const std::string&)> fileExists;
    std::function<std::optional<Instant>(const std::string&)> modificationDate;
    std::function<void(const std::filesystem::path&)> trash;
    std::function<std::optional<std::string>(const std::string&)> readFile;

    static Deps live();
  };

  // The parsed "status --porcelain=v2 --branch -z" stream.
  struct PorcelainV2 {
    struct Counts {
      int staged = 0, unstaged = 0, untracked = 0, total = 0;
      bool operator==(const Counts&) const = default;
    };
    std::optional<std::string> branch;
    bool detached = false;
    bool unborn = false;
    std::optional<std::string> upstream;
    int ahead = 0;
    int behind = 0;
    std::vector<GitFileChange> changes;
    Counts counts;

    static PorcelainV2 parse(std::string_view output);
    void readHeader(std::string_view header);
    bool operator==(const PorcelainV2&) const = default;
  };

  // Runner.
  static GitStatusReader::Run runGit(const std::string& project, const std::vector<std::string>& arguments,
                                     double limit, std::size_t outputCap = 0);
  static std::map<std::string, std::string> gitEnvironment();
  // Paths go to git through a temporary NUL-separated file of literal pathspecs.
  static GitStatusReader::Run runWithPathspecFile(const std::string& project, const std::vector<std::string>& base,
                                                  const std::vector<std::string>& paths, const Deps& deps,
                                                  double limit);

  // Parsers.
  static std::string conflictDescription(char x, char y);
  static std::optional<GitRepoOperation> operationInProgress(const std::string& gitFolder,
                                                             const std::function<bool(const std::string&)>& fileExists);
  static bool hasConflictMarkers(std::string_view text);
  static std::vector<std::string> filesWithConflictMarkers(const std::string& project, const std::vector<std::string>& paths,
                                                           const Deps& deps);
  static std::string outcomeLine(std::string_view out, std::string_view err);

  // Reads.
  static GitWorkingState workingState(const std::string& project, const Deps& deps = Deps::live());
  static std::vector<GitLogEntry> log(const std::string& project, int limit, const Deps& deps = Deps::live());
  static std::vector<GitBranch> branches(const std::string& project, const Deps& deps = Deps::live());
  static GitDiff diff(const std::string& project, const GitFileChange& change, const Deps& deps = Deps::live());
  static std::optional<std::string> lastCommitMessage(const std::string& project);
  static std::string showCommit(const std::string& project, const std::string& commitID);

  // Changes.
  static std::string fetch(const std::string& project, const GitWorkingState& state);
  static std::string update(const std::string& project, const GitWorkingState& state, GitUpdateStrategy strategy);
  static void switchBranch(const std::string& project, const std::string& name);
  static void createBranch(const std::string& project, const std::string& name);
  static void deleteBranch(const std::string& project, const std::string& name);
  static void abortOperation(const std::string& project, GitRepoOperation operation);
  static void continueOperation(const std::string& project, GitRepoOperation operation);
  static void initRepository(const std::string& project);

  static void commit(const std::string& project, const std::vector<GitFileChange>& selection, const std::string& message,
                     std::optional<GitRepoOperation> operation, bool includesEveryChange, bool amend,
                     const Deps& deps = Deps::live());
  static std::string push(const std::string& project, const GitWorkingState& state, const Deps& deps = Deps::live());
  static void discard(const std::string& project, const std::vector<GitFileChange>& selection,
                      const Deps& deps = Deps::live());
  static void markResolved(const std::string& project, const std::vector<GitFileChange>& selection,
                           const Deps& deps = Deps::live());
};

}  // namespace tw
