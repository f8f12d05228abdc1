#include "TWDomain/Appfile.hpp"

#include <map>

#include "TWCore/Regex.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

std::optional<IosAppIdentity> Appfile::parse(const std::filesystem::path& projectRoot) {
  auto text = ProjectText::readText(projectRoot / "ios/fastlane/Appfile");
  if (!text) return std::nullopt;
  static const Regex linePattern(R"re(^\s*(\w+)\s*\(\s*"([^"]*)"\s*\))re");
  std::map<std::string, std::string> values;
  std::string_view rest = *text;
  while (true) {
    std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    if (auto match = ProjectReader::firstMatch(linePattern, line))
      values[std::string(*match->group(line, 1))] = std::string(match->group(line, 2).value_or(""));
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  auto get = [&](const char* key) -> std::optional<std::string> {
    auto found = values.find(key);
    return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  auto app = get("app_identifier"), apple = get("apple_id"), team = get("team_id");
  if (!app || !apple || !team) return std::nullopt;
  auto itc = get("itc_team_id");
  if (itc && itc->empty()) itc.reset();
  return IosAppIdentity{*app, *apple, *team, itc};
}

}  // namespace tw
