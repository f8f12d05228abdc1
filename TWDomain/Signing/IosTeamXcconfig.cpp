// The developer team in ios/Flutter/{Debug,Release}.xcconfig: written only where the Xcode
// project names no team, so a team set in Xcode itself is never shadowed.
#include "TWDomain/Signing/IosTeamXcconfig.hpp"

#include <vector>

#include "TWCore/AtomicFile.hpp"
#include "TWDomain/IosSetupReadiness.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

std::string trimmedTeamText(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

bool isTeamLine(const std::string& line) {
  const std::size_t equals = line.find('=');
  const std::string key = trimmedTeamText(line.substr(0, equals));
  return key == "DEVELOPMENT_TEAM" || (key.empty() && equals != std::string::npos &&
                                        trimmedTeamText(line.substr(equals + 1)) == "DEVELOPMENT_TEAM");
}

}  // namespace

std::optional<std::string> IosTeamXcconfig::parseTeamLine(std::string_view line) {
  return IosSetupReadiness::parseTeamLine(line);
}

std::optional<std::string> IosTeamXcconfig::read(const fs::path& projectRoot) {
  return IosSetupReadiness::xcconfigTeam(projectRoot);
}

bool IosTeamXcconfig::write(const std::string& teamId, const fs::path& projectRoot,
                            const std::optional<std::string>& xcodeProjectTeam) {
  std::string team = trimmedTeamText(teamId);
  for (char& c : team)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const std::string newLine = "DEVELOPMENT_TEAM = " + team;
  if (parseTeamLine(newLine) != team) return false;
  if (xcodeProjectTeam && !xcodeProjectTeam->empty()) return false;

  bool wrote = false;
  for (const char* name : {"Debug.xcconfig", "Release.xcconfig"}) {
    const fs::path file = projectRoot / "ios" / "Flutter" / name;
    const std::optional<std::string> text = ProjectText::readText(file);
    if (!text) continue;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
      const std::size_t end = text->find('\n', start);
      lines.push_back(text->substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    bool replaced = false;
    bool unchanged = false;
    for (std::string& line : lines) {
      if (!isTeamLine(line)) continue;
      if (parseTeamLine(line) == team) {
        unchanged = true;
      } else {
        line = newLine;
        replaced = true;
      }
      break;
    }
    if (unchanged) continue;
    if (!replaced) {
      if (!lines.empty() && lines.back().empty()) lines.pop_back();
      lines.push_back(newLine);
      lines.push_back("");
    }
    std::string joined;
    for (std::size_t index = 0; index < lines.size(); ++index) joined += (index ? "\n" : "") + lines[index];
    AtomicFile::writeString(joined, file);
    wrote = true;
  }
  return wrote;
}

}  // namespace tw
