#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/TextTrim.hpp"
#include "TWDomain/Developer/GitText.hpp"
#include "TWDomain/Developer/GitWorkbench.hpp"

namespace tw {

namespace {

// Splits `count - 1` fields off at single spaces; the rest, spaces and all, is the last field.
std::optional<std::vector<std::string_view>> porcelainFields(std::string_view record, std::size_t count) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (fields.size() + 1 < count) {
    auto space = record.find(' ', start);
    if (space == std::string_view::npos) return std::nullopt;
    fields.push_back(record.substr(start, space - start));
    start = space + 1;
  }
  fields.push_back(record.substr(start));
  return fields;
}

std::string composedForOrdering(const std::string& path) {
  const bool ascii = std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return path;
  UErrorCode error = U_ZERO_ERROR;
  const auto* nfc = icu::Normalizer2::getNFCInstance(error);
  if (U_FAILURE(error)) return path;
  auto composed = nfc->normalize(icu::UnicodeString::fromUTF8(path), error);
  if (U_FAILURE(error)) return path;
  std::string utf8;
  composed.toUTF8String(utf8);
  return utf8;
}

bool parseSignedCount(std::string_view digits, int& into) {
  if (digits.empty()) return false;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), into);
  return error == std::errc() && end == digits.data() + digits.size();
}

char statusLetter(std::string_view xy, std::size_t index) { return xy.size() > index ? xy[index] : '.'; }

GitFileChange trackedChange(std::string_view xy, std::string_view submodule, std::string_view path) {
  GitFileChange change;
  const char x = statusLetter(xy, 0);
  const char y = statusLetter(xy, 1);
  change.path = std::string(path);
  change.kind = GitFileChange::kindFor(x, y);
  change.staged = x != '.';
  change.unstaged = y != '.';
  change.notInHead = x == 'A' || y == 'A';
  change.isSubmodule = submodule.starts_with("S");
  return change;
}

bool isLineBreakAt(std::string_view text, std::size_t i, std::size_t& length) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c == '\n' || c == '\v' || c == '\f') return (length = 1), true;
  if (c == '\r') return (length = (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1), true;
  if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return (length = 2), true;
  if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
    return (length = 3), true;
  }
  return false;
}

bool isConflictMarkerLine(std::string_view line) {
  return line.starts_with("<<<<<<< ") || line.starts_with(">>>>>>> ") || line == "<<<<<<<" || line == ">>>>>>>";
}

// Cut at a character boundary; true when something was cut.
bool cutToCharacters(std::string& text, std::size_t characters) {
  std::size_t offset = 0;
  std::size_t counted = 0;
  while (offset < text.size()) {
    if ((static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80) {
      if (counted == characters) {
        text.resize(offset);
        return true;
      }
      ++counted;
    }
    ++offset;
  }
  return false;
}

bool mentionsBinary(std::string_view text) {
  for (auto line : gittext::lines(text)) {
    if (line.starts_with("Binary files ") && line.ends_with(" differ")) return true;
  }
  return false;
}

}  // namespace

GitWorkbench::PorcelainV2 GitWorkbench::PorcelainV2::parse(std::string_view output) {
  PorcelainV2 status;
  auto records = gittext::splitDroppingEmpty(output, std::string_view("\0", 1));
  std::vector<std::string_view> untrackedPaths;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto record = records[i];
    if (record.starts_with("# ")) {
      status.readHeader(record.substr(2));
      continue;
    }
    std::optional<GitFileChange> change;
    std::string_view xy;
    switch (record.front()) {
      case '1':
        if (auto fields = porcelainFields(record, 9)) {
          xy = (*fields)[1];
          change = trackedChange(xy, (*fields)[2], (*fields)[8]);
        }
        break;
      case '2':
        if (auto fields = porcelainFields(record, 10)) {
          xy = (*fields)[1];
          change = trackedChange(xy, (*fields)[2], (*fields)[9]);
          if (i + 1 < records.size()) change->origPath = std::string(records[++i]);
        }
        break;
      case 'u':
        if (auto fields = porcelainFields(record, 11)) {
          xy = (*fields)[1];
          change = trackedChange(xy, (*fields)[2], (*fields)[10]);
          change->kind = GitFileChange::Kind::conflicted;
          change->notInHead = false;
          change->conflictDetail = conflictDescription(statusLetter(xy, 0), statusLetter(xy, 1));
        }
        break;
      case '?':
        if (record.size() > 2) untrackedPaths.push_back(record.substr(2));
        break;
      default: break;
    }
    if (!change) continue;
    ++status.counts.total;
    if (statusLetter(xy, 0) != '.') ++status.counts.staged;
    if (statusLetter(xy, 1) != '.') ++status.counts.unstaged;
    status.changes.push_back(std::move(*change));
  }
  std::unordered_set<std::string> tracked;
  for (const auto& change : status.changes) tracked.insert(change.path);
  for (auto path : untrackedPaths) {
    if (tracked.count(std::string(path)) > 0) continue;
    GitFileChange change;
    change.path = std::string(path);
    change.kind = GitFileChange::Kind::untracked;
    change.notInHead = true;
    status.changes.push_back(std::move(change));
    ++status.counts.untracked;
    ++status.counts.total;
  }
  std::vector<std::pair<std::string, GitFileChange>> keyed;
  keyed.reserve(status.changes.size());
  for (auto& change : status.changes) keyed.emplace_back(composedForOrdering(change.path), std::move(change));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  status.changes.clear();
  for (auto& [key, change] : keyed) status.changes.push_back(std::move(change));
  return status;
}

void GitWorkbench::PorcelainV2::readHeader(std::string_view header) {
  if (header.starts_with("branch.oid ")) {
    unborn = header.substr(11) == "(initial)";
  } else if (header.starts_with("branch.head ")) {
    auto rest = header.substr(12);
    if (rest == "(detached)") {
      detached = true;
      branch.reset();
    } else {
      branch = std::string(rest);
    }
  } else if (header.starts_with("branch.upstream ")) {
    upstream = std::string(header.substr(16));
  } else if (header.starts_with("branch.ab ")) {
    for (auto part : gittext::splitDroppingEmpty(header.substr(10), " ")) {
      int value = 0;
      if (part.size() < 2 || !parseSignedCount(part.substr(1), value)) continue;
      if (part.front() == '+') ahead = value;
      if (part.front() == '-') behind = value;
    }
  }
}

std::string GitWorkbench::conflictDescription(char x, char y) {
  const std::string pair{x, y};
  if (pair == "DD") return TW_L("both deleted", "Git merge conflict kind");
  if (pair == "AU") return TW_L("added by us", "Git merge conflict kind");
  if (pair == "UD") return TW_L("deleted by them", "Git merge conflict kind");
  if (pair == "UA") return TW_L("added by them", "Git merge conflict kind");
  if (pair == "DU") return TW_L("deleted by us", "Git merge conflict kind");
  if (pair == "AA") return TW_L("both added", "Git merge conflict kind");
  return TW_L("both modified", "Git merge conflict kind");
}

std::optional<GitRepoOperation> GitWorkbench::operationInProgress(
    const std::string& gitFolder, const std::function<bool(const std::string&)>& fileExists) {
  auto has = [&](const char* name) { return fileExists(gitFolder + "/" + name); };
  if (has("rebase-merge") || has("rebase-apply")) return GitRepoOperation::rebase;
  if (has("MERGE_HEAD")) return GitRepoOperation::merge;
  if (has("CHERRY_PICK_HEAD")) return GitRepoOperation::cherryPick;
  if (has("REVERT_HEAD")) return GitRepoOperation::revert;
  return std::nullopt;
}

std::vector<GitLogEntry> GitWorkbench::log(const std::string& project, int limit, const Deps& deps) {
  auto run = deps.run(project, {"log", "-n", std::to_string(limit), "--format=%H\x1f%h\x1f%an\x1f%cI\x1f%s\x1f%D"},
                      localLimit, 0);
  std::vector<GitLogEntry> entries;
  if (run.rc != 0) return entries;
  for (auto line : gittext::lines(run.stdoutText)) {
    if (auto entry = GitLogEntry::fromRecord(line)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::vector<GitBranch> GitWorkbench::branches(const std::string& project, const Deps& deps) {
  std::vector<GitBranch> result;
  auto locals = deps.run(project, {"for-each-ref", "--format=%(refname:short)\x1f%(HEAD)\x1f%(upstream:short)", "refs/heads"},
                         localLimit, 0);
  if (locals.rc == 0) {
    for (auto line : gittext::lines(locals.stdoutText)) {
      auto parts = gittext::splitKeepingEmpty(line, '\x1f');
      if (parts.size() != 3 || parts[0].empty()) continue;
      GitBranch branch{std::string(parts[0]), parts[1] == "*", false, std::nullopt};
      if (!parts[2].empty()) branch.upstream = std::string(parts[2]);
      result.push_back(std::move(branch));
    }
  }
  auto remotes = deps.run(project, {"for-each-ref", "--format=%(refname:short)", "refs/remotes"}, localLimit, 0);
  if (remotes.rc == 0) {
    for (auto line : gittext::lines(remotes.stdoutText)) {
      auto name = trimmingWhitespace(line);
      if (name.find('/') == std::string::npos) continue;
      result.push_back(GitBranch{name, false, true, std::nullopt});
    }
  }
  return result;
}

GitDiff GitWorkbench::diff(const std::string& project, const GitFileChange& change, const Deps& deps) {
  // The cut is by characters; a UTF-8 character is at most four bytes, so git is stopped only
  // once its output is surely longer than what is shown.
  constexpr std::size_t byteCap = diffCharacterCap * 4 + 4;
  auto runDiff = [&](std::vector<std::string> arguments) {
    auto run = deps.run(project, arguments, localLimit, byteCap);
    if (run.rc > 1 && !run.outputCapped) throw GitOpFailure::fromRun("diff", run);
    return run;
  };
  const std::string literal = ":(literal)" + change.path;
  GitDiff result;
  bool capped = false;
  if (change.kind == GitFileChange::Kind::conflicted) {
    auto run = runDiff({"diff", "--no-color", "--", literal});
    result.text = run.stdoutText;
    capped = run.outputCapped;
  } else if (change.kind == GitFileChange::Kind::untracked) {
    if (change.path.ends_with("/")) return GitDiff{"", false, false, true};
    auto run = runDiff({"diff", "--no-color", "--no-index", "--", "/dev/null", change.path});
    result.text = run.stdoutText;
    capped = run.outputCapped;
  } else if (deps.run(project, {"rev-parse", "--verify", "-q", "HEAD"}, localLimit, 0).rc != 0) {
    auto staged = runDiff({"diff", "--no-color", "--cached", "--", literal});
    auto unstaged = runDiff({"diff", "--no-color", "--", literal});
    result.text = staged.stdoutText + unstaged.stdoutText;
    capped = staged.outputCapped || unstaged.outputCapped;
  } else {
    std::vector<std::string> arguments{"diff", "--no-color", "-M", "HEAD", "--", literal};
    if (change.origPath) arguments.push_back(":(literal)" + *change.origPath);
    auto run = runDiff(arguments);
    result.text = run.stdoutText;
    capped = run.outputCapped;
  }
  result.isBinary = mentionsBinary(result.text);
  result.truncated = cutToCharacters(result.text, diffCharacterCap) || capped;
  return result;
}

bool GitWorkbench::hasConflictMarkers(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    if (isLineBreakAt(text, i, length)) {
      if (isConflictMarkerLine(text.substr(start, i - start))) return true;
      i += length;
      start = i;
    } else {
      ++i;
    }
  }
  return isConflictMarkerLine(text.substr(start));
}

std::vector<std::string> GitWorkbench::filesWithConflictMarkers(const std::string& project,
                                                                const std::vector<std::string>& paths, const Deps& deps) {
  std::vector<std::string> marked;
  for (const auto& path : paths) {
    auto bytes = deps.readFile((std::filesystem::path(project) / path).string());
    if (!bytes || bytes->find('\0') != std::string::npos) continue;
    if (hasConflictMarkers(Regex::repairedUTF8(*bytes))) marked.push_back(path);
  }
  return marked;
}

std::string GitWorkbench::outcomeLine(std::string_view out, std::string_view err) {
  for (auto text : {out, err}) {
    std::string last;
    for (auto piece : gittext::lines(text)) {
      auto line = trimmingWhitespace(piece);
      if (!line.empty()) last = std::move(line);
    }
    if (!last.empty()) return last;
  }
  return "";
}

}  // namespace tw
