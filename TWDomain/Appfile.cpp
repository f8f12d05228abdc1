#include "TWDomain/Appfile.hpp"

#include <map>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/DomainText.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

std::string IosAppIdentity::shown(const std::string& key, const std::string& text) const {
  auto variable = fromEnvironment.find(key);
  if (variable == fromEnvironment.end()) return text;
  return DomainText::fill(TW_L("from the environment (%@)", "Appfile value fastlane reads from a variable"),
                          {variable->second});
}

std::optional<std::pair<std::string, std::string>> Appfile::environmentLine(std::string_view line) {
  static const Regex pattern(
      R"re(^\s*(\w+)\s*\(?\s*ENV(?:\[\s*["'](\w+)["']\s*\]|\.fetch\(\s*["'](\w+)["'][^)]*\)))re");
  auto match = ProjectReader::firstMatch(pattern, line);
  if (!match) return std::nullopt;
  auto variable = match->group(line, 2);
  if (!variable) variable = match->group(line, 3);
  if (!variable) return std::nullopt;
  return std::pair{std::string(*match->group(line, 1)), std::string(*variable)};
}

std::optional<IosAppIdentity> Appfile::parse(const std::filesystem::path& projectRoot) {
  auto text = ProjectText::readText(projectRoot / "ios/fastlane/Appfile");
  if (!text) return std::nullopt;
  static const Regex linePattern(R"re(^\s*(\w+)\s*\(\s*"([^"]*)"\s*\))re");
  std::map<std::string, std::string> values;
  std::map<std::string, std::string> fromEnvironment;
  std::string_view rest = *text;
  while (true) {
    std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    if (auto match = ProjectReader::firstMatch(linePattern, line)) {
      std::string key(*match->group(line, 1));
      values[key] = std::string(match->group(line, 2).value_or(""));
      fromEnvironment.erase(key);
    } else if (auto variable = environmentLine(line)) {
      values[variable->first] = "";
      fromEnvironment[variable->first] = variable->second;
    }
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
  return IosAppIdentity{*app, *apple, *team, itc, std::move(fromEnvironment)};
}

}  // namespace tw
