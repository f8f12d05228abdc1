#pragma once
// The one-line texts of a folder's git status shown outside the Git tab (the overview card, the
// portfolio glance) and by the remote bar. Pure; any thread.
#include <chrono>
#include <string>

#include "TWDomain/Developer/GitStatus.hpp"

namespace tw::GitStatusTexts {

std::string summaryLine(const GitStatus& status);
// "2 staged · 1 untracked"; empty when nothing is counted.
std::string changeBreakdown(const GitStatus& status);
// "↑2 ↓3"; empty without an upstream or without commits to move.
std::string aheadBehindText(const GitStatus& status);
std::string glanceHelp(const GitStatus& status, std::chrono::system_clock::time_point now);
// Whether a status notice naming `repoRoot` (empty: every project) concerns the project folder.
bool concernsGitPath(const std::string& repoRoot, const std::string& projectPath);

}  // namespace tw::GitStatusTexts
