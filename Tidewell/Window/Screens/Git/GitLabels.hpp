#pragma once
// The words the Git tab uses for git's change kinds and for a changed path's staging state.
// Localized when asked for; pure, any thread.
#include <string>

#include "TWDomain/Developer/GitWorkingState.hpp"

namespace tw::GitLabels {

// "modified", "type changed", ...
std::string kindLabel(GitFileChange::Kind kind);
// "modified · staged", "renamed · staged + unstaged edits", "conflicted — both modified".
std::string statusSummary(const GitFileChange& change);

}  // namespace tw::GitLabels
