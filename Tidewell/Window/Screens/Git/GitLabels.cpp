#include "Tidewell/Window/Screens/Git/GitLabels.hpp"

#include "TWCore/Localization.hpp"

namespace tw::GitLabels {

std::string kindLabel(GitFileChange::Kind kind) {
  using Kind = GitFileChange::Kind;
  switch (kind) {
    case Kind::modified: return TW_L("modified", "Git file change kind");
    case Kind::added: return TW_L("added", "Git file change kind");
    case Kind::deleted: return TW_L("deleted", "Git file change kind");
    case Kind::renamed: return TW_L("renamed", "Git file change kind");
    case Kind::copied: return TW_L("copied", "Git file change kind");
    case Kind::typeChanged: return TW_L("type changed", "Git file change kind");
    case Kind::untracked: return TW_L("untracked", "Git file change kind");
    case Kind::conflicted: return TW_L("conflicted", "Git file change kind");
  }
  return {};
}

std::string statusSummary(const GitFileChange& change) {
  if (change.kind == GitFileChange::Kind::conflicted) {
    std::string text = localized("conflicted — %@");
    const std::string detail = change.conflictDetail.value_or(localized("unmerged"));
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, detail);
    return text;
  }
  std::string summary = kindLabel(change.kind);
  if (change.staged) {
    summary += " · ";
    summary += change.unstaged ? localized("staged + unstaged edits") : TW_L("staged", "Git: the change is in the index");
  }
  return summary;
}

}  // namespace tw::GitLabels
