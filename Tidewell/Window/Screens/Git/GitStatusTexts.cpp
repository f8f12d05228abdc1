#include "Tidewell/Window/Screens/Git/GitStatusTexts.hpp"

#include <ctime>
#include <vector>

#include "TWCore/TWFormatters.hpp"

namespace tw::GitStatusTexts {

std::string summaryLine(const GitStatus& status) {
  switch (status.state) {
    case GitStatus::State::ok:
      return status.dirtyCount != 0 ? std::to_string(status.dirtyCount) + " changed" : "clean";
    case GitStatus::State::unavailable: return "git unavailable";
    case GitStatus::State::notARepo: return "not a git repo";
  }
  return {};
}

std::string changeBreakdown(const GitStatus& status) {
  std::string text;
  const auto add = [&](int count, const char* word) {
    if (count < 1) return;
    if (!text.empty()) text += " · ";
    text += std::to_string(count) + " " + word;
  };
  add(status.staged, "staged");
  add(status.unstaged, "unstaged");
  add(status.untracked, "untracked");
  return text;
}

std::string aheadBehindText(const GitStatus& status) {
  if (!status.hasUpstream) return {};
  std::string text;
  if (status.ahead >= 1) text = "↑" + std::to_string(status.ahead);
  if (status.behind >= 1) text += (text.empty() ? "" : " ") + std::string("↓") + std::to_string(status.behind);
  return text;
}

std::string glanceHelp(const GitStatus& status, std::chrono::system_clock::time_point now) {
  if (status.state == GitStatus::State::notARepo) return "Not a git repository";
  if (status.state == GitStatus::State::unavailable) return "git unavailable: " + status.unavailableReason;
  std::vector<std::string> lines;
  lines.push_back(status.detached ? "detached HEAD" : status.branch.value_or("—"));
  const std::string breakdown = changeBreakdown(status);
  if (status.dirtyCount == 0) {
    lines.push_back("working tree clean");
  } else {
    lines.push_back(std::to_string(status.dirtyCount) + " changed" + (breakdown.empty() ? "" : " — " + breakdown));
  }
  if (status.hasUpstream) {
    const std::string moves = aheadBehindText(status);
    lines.push_back(moves.empty() ? "up to date with upstream" : moves + " vs upstream");
  } else {
    lines.push_back("no upstream set");
  }
  if (!status.lastCommit) {
    lines.push_back("no commits yet");
  } else {
    const GitCommit& commit = *status.lastCommit;
    lines.push_back("last commit " + TWFormatters::compactAgo(commit.date.value_or(now), now) + ": " + commit.subject);
    std::string when = commit.iso;
    if (commit.date) {
      const std::time_t seconds = std::chrono::system_clock::to_time_t(*commit.date);
      std::tm local{};
      ::localtime_r(&seconds, &local);
      char buffer[64];
      if (std::strftime(buffer, sizeof buffer, "%e %b %Y, %H:%M", &local) > 0) when = buffer;
    }
    lines.push_back("  " + commit.shortSha + " · " + commit.author + " · " + when);
  }
  std::string help;
  for (const auto& line : lines) help += (help.empty() ? "" : "\n") + line;
  return help;
}

bool concernsGitPath(const std::string& repoRoot, const std::string& projectPath) {
  if (repoRoot.empty() || repoRoot == projectPath) return true;
  const std::string prefix = repoRoot.back() == '/' ? repoRoot : repoRoot + "/";
  return projectPath.starts_with(prefix);
}

}  // namespace tw::GitStatusTexts
