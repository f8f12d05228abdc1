#include "TWDomain/Developer/GitWorkingState.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "TWCore/Localization.hpp"
#include "TWCore/SecretsRedactor.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Developer/GitText.hpp"

namespace tw {

namespace {

constexpr std::array<std::pair<GitFileChange::Kind, const char*>, 8> kKindNames{{
    {GitFileChange::Kind::modified, "modified"},
    {GitFileChange::Kind::added, "added"},
    {GitFileChange::Kind::deleted, "deleted"},
    {GitFileChange::Kind::renamed, "renamed"},
    {GitFileChange::Kind::copied, "copied"},
    {GitFileChange::Kind::typeChanged, "typeChanged"},
    {GitFileChange::Kind::untracked, "untracked"},
    {GitFileChange::Kind::conflicted, "conflicted"},
}};

constexpr std::array<std::pair<GitRepoOperation, const char*>, 4> kOperationNames{{
    {GitRepoOperation::merge, "merge"},
    {GitRepoOperation::rebase, "rebase"},
    {GitRepoOperation::cherryPick, "cherryPick"},
    {GitRepoOperation::revert, "revert"},
}};

template <class Table, class Value>
std::string nameIn(const Table& table, Value value) {
  for (const auto& [candidate, name] : table) {
    if (candidate == value) return name;
  }
  return "";
}

template <class Value, class Table>
std::optional<Value> valueNamed(const Table& table, const std::string& text) {
  for (const auto& [candidate, name] : table) {
    if (text == name) return candidate;
  }
  return std::nullopt;
}

constexpr std::size_t kDetailLimit = 1500;
constexpr std::size_t kDetailHead = 400;
constexpr std::size_t kDetailTail = 1100;

// Cut at character (code point) boundaries, as the Git tab counts them.
std::size_t byteOffsetOfCharacter(std::string_view text, std::size_t characters) {
  std::size_t offset = 0;
  while (offset < text.size() && characters > 0) {
    ++offset;
    while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    --characters;
  }
  return offset;
}

std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string boundedDetail(std::string detail) {
  const auto count = characterCount(detail);
  if (count <= kDetailLimit) return detail;
  auto head = detail.substr(0, byteOffsetOfCharacter(detail, kDetailHead));
  auto tail = detail.substr(byteOffsetOfCharacter(detail, count - kDetailTail));
  return head + "\n…\n" + tail;
}

std::string lowercasedASCII(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

std::string toString(GitFileChange::Kind kind) { return nameIn(kKindNames, kind); }
std::optional<GitFileChange::Kind> gitFileChangeKindFromString(const std::string& text) {
  return valueNamed<GitFileChange::Kind>(kKindNames, text);
}
std::string toString(GitRepoOperation operation) { return nameIn(kOperationNames, operation); }
std::optional<GitRepoOperation> gitRepoOperationFromString(const std::string& text) {
  return valueNamed<GitRepoOperation>(kOperationNames, text);
}

std::string displayName(GitRepoOperation operation) {
  switch (operation) {
    case GitRepoOperation::merge: return TW_L("merge", "Git operation in progress (noun)");
    case GitRepoOperation::rebase: return TW_L("rebase", "Git operation in progress (noun)");
    case GitRepoOperation::cherryPick: return TW_L("cherry-pick", "Git operation in progress (noun)");
    case GitRepoOperation::revert: return TW_L("revert", "Git operation in progress (noun)");
  }
  return "";
}

std::string commandWord(GitRepoOperation operation) {
  return operation == GitRepoOperation::cherryPick ? "cherry-pick" : toString(operation);
}

std::string toString(GitUpdateStrategy strategy) { return strategy == GitUpdateStrategy::rebase ? "rebase" : "merge"; }
std::optional<GitUpdateStrategy> gitUpdateStrategyFromString(const std::string& text) {
  if (text == "rebase") return GitUpdateStrategy::rebase;
  if (text == "merge") return GitUpdateStrategy::merge;
  return std::nullopt;
}

GitFileChange::Kind GitFileChange::kindFor(char x, char y) {
  if (x == 'R' || y == 'R') return Kind::renamed;
  if (x == 'C' || y == 'C') return Kind::copied;
  if (y == 'D' || (x == 'D' && y == '.')) return Kind::deleted;
  if (x == 'A' || y == 'A') return Kind::added;
  if (x == 'T' || y == 'T') return Kind::typeChanged;
  return Kind::modified;
}

std::string GitBranch::localName() const {
  if (!isRemote) return name;
  auto slash = name.find('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::optional<GitLogEntry> GitLogEntry::fromRecord(std::string_view line) {
  auto parts = gittext::splitKeepingEmpty(line, '\x1f');
  if (parts.size() != 6 || parts[0].empty()) return std::nullopt;
  GitLogEntry entry;
  entry.sha = std::string(parts[0]);
  entry.shortSha = std::string(parts[1]);
  entry.author = std::string(parts[2]);
  entry.iso = std::string(parts[3]);
  entry.date = ISODate::parse(entry.iso);
  entry.subject = std::string(parts[4]);
  for (auto piece : gittext::splitDroppingEmpty(parts[5], ",")) {
    auto ref = trimmingWhitespace(piece);
    if (!ref.empty()) entry.refs.push_back(ref);
  }
  return entry;
}

std::optional<std::string> GitWorkingState::pushRemote() const {
  if (std::find(remotes.begin(), remotes.end(), "origin") != remotes.end()) return "origin";
  if (remotes.empty()) return std::nullopt;
  return remotes.front();
}

GitOpFailure::GitOpFailure(std::string operation, std::int32_t rc, std::string detail, bool timedOut)
    : operation(std::move(operation)), rc(rc), detail(std::move(detail)), timedOut(timedOut) {
  if (this->timedOut) {
    message_ = "git " + this->operation + " " + TW_L("timed out", "git command stopped at its time limit");
  } else if (auto summary = summaryLine(this->detail)) {
    message_ = "git " + this->operation + " " + TW_L("failed: ", "git command failed") + *summary;
  } else {
    message_ = "git " + this->operation + " " + TW_L("failed: exit ", "git command failed") + std::to_string(rc);
  }
}

GitOpFailure GitOpFailure::fromRun(const std::string& operation, const GitStatusReader::Run& run) {
  auto detail = trimmingWhitespaceAndNewlines(run.stderrText);
  if (detail.empty()) detail = SecretsRedactor::redact(trimmingWhitespaceAndNewlines(run.stdoutText));
  return GitOpFailure(operation, run.rc, boundedDetail(std::move(detail)), run.rc == 124);
}

std::optional<std::string> GitOpFailure::summaryLine(const std::string& detail) {
  std::vector<std::string> lines;
  for (auto piece : gittext::splitKeepingEmpty(detail, '\n')) {
    auto line = trimmingWhitespace(piece);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  if (lines.empty()) return std::nullopt;
  static constexpr std::array<std::string_view, 5> kTelling{"fatal:", "error:", "! [", "![", "conflict"};
  for (const auto& line : lines) {
    auto lower = lowercasedASCII(line);
    for (auto prefix : kTelling) {
      if (lower.starts_with(prefix)) return line;
    }
  }
  return lines.front();
}

bool operator==(const GitOpFailure& a, const GitOpFailure& b) {
  return a.operation == b.operation && a.rc == b.rc && a.detail == b.detail && a.timedOut == b.timedOut;
}

GitWorkbenchError::GitWorkbenchError(Case errorCase) : errorCase(errorCase) { buildMessage(); }

GitWorkbenchError GitWorkbenchError::detachedHead(std::string operation) {
  GitWorkbenchError error(Case::noRemote);
  error.errorCase = Case::detachedHead;
  error.operationText = std::move(operation);
  error.buildMessage();
  return error;
}

GitWorkbenchError GitWorkbenchError::duringOperation(Case errorCase, GitRepoOperation operation) {
  GitWorkbenchError error(Case::noRemote);
  error.errorCase = errorCase;
  error.repoOperation = operation;
  error.buildMessage();
  return error;
}

GitWorkbenchError GitWorkbenchError::unresolvedMarkers(std::vector<std::string> paths) {
  GitWorkbenchError error(Case::noRemote);
  error.errorCase = Case::unresolvedMarkers;
  error.paths = std::move(paths);
  error.buildMessage();
  return error;
}

void GitWorkbenchError::buildMessage() {
  const std::string operationName = repoOperation ? displayName(*repoOperation) : "";
  switch (errorCase) {
    case Case::detachedHead:
      if (operationText == "updating") {
        message_ = TW_L("HEAD is detached — check out a branch before updating", "git refusal");
      } else if (operationText == "pushing") {
        message_ = TW_L("HEAD is detached — check out a branch before pushing", "git refusal");
      } else {
        message_ = TW_L("HEAD is detached — check out a branch before ", "git refusal") + operationText;
      }
      return;
    case Case::partialCommitDuringOperation:
      message_ = TW_L("git refuses a partial commit during a ", "git refusal") + operationName +
                 TW_L(" — select all files, or abort the ", "git refusal") + operationName;
      return;
    case Case::amendDuringOperation:
      message_ = TW_L("Can't amend while a ", "git refusal") + operationName + TW_L(" is in progress", "git refusal");
      return;
    case Case::unresolvedMarkers: {
      const auto n = static_cast<long long>(paths.size());
      message_ = n == 1 ? localizedFormat("%lld file still contain conflict markers: ", {n})
                        : localizedFormat("%lld files still contain conflict markers: ", {n});
      for (std::size_t i = 0; i < paths.size() && i < 3; ++i) message_ += (i > 0 ? ", " : "") + paths[i];
      if (n >= 4) message_ += localizedFormat(" (+%lld more)", {n - 3});
      return;
    }
    case Case::noRemote:
      message_ = TW_L("No git remote is configured — add one with `git remote add origin <url>`", "git refusal");
      return;
    case Case::noUpstream:
      message_ = TW_L("The current branch has no upstream — push it first to create one", "git refusal");
      return;
    case Case::noCommits: message_ = TW_L("The repository has no commits yet — commit first", "git refusal"); return;
    case Case::discardConflicted:
      message_ = TW_L("Conflicted files can't be discarded — resolve them or abort the operation", "git refusal");
      return;
    case Case::nothingSelected: message_ = TW_L("No files selected", "git refusal"); return;
    case Case::emptyMessage: message_ = TW_L("Commit message is empty", "git refusal"); return;
    case Case::noConflictsSelected: message_ = TW_L("None of the selected files is conflicted", "git refusal"); return;
  }
}

bool operator==(const GitWorkbenchError& a, const GitWorkbenchError& b) {
  return a.errorCase == b.errorCase && a.operationText == b.operationText && a.repoOperation == b.repoOperation &&
         a.paths == b.paths;
}

}  // namespace tw
