#include "TWDomain/Competitors/CompetitorsService.hpp"

#include "TWCore/Regex.hpp"
#include "TWDomain/Competitors/CompetitorStore.hpp"

namespace tw {

namespace {

bool matchesWhole(const Regex& pattern, const std::string& text) {
  try {
    return pattern.matches(text);
  } catch (const RegexError&) {
    return false;
  }
}

}  // namespace

CompetitorListInvalid::CompetitorListInvalid(std::vector<AgentError::Finding> findings)
    : std::runtime_error("the competitor list is not valid"), findings(std::move(findings)) {}

std::pair<std::string, std::string> CompetitorsService::countryAndLang(const CompetitorConfig& config) const {
  const std::string country = config.country && !config.country->empty()
                                  ? *config.country
                                  : (deps.defaultCountry ? deps.defaultCountry() : std::string("us"));
  const std::string lang =
      config.lang && !config.lang->empty() ? *config.lang : (deps.defaultLang ? deps.defaultLang() : std::string("en"));
  return {country, lang};
}

CompetitorListResponse CompetitorsService::list(const std::string& appId, const std::filesystem::path& project) const {
  const CompetitorConfig config = CompetitorStore::read(project);
  const auto [country, lang] = countryAndLang(config);
  return {appId, country, lang, config.category, config.competitors};
}

std::vector<AgentError::Finding> CompetitorsService::findings(const SaveCompetitorsRequest& request) {
  static const Regex appStoreId("^[0-9]{1,20}$");
  static const Regex packageName("^[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_]*)+$");
  static const Regex countryCode("^[A-Za-z]{2}$");
  static const Regex languageCode("^[A-Za-z]{2,3}([-_][A-Za-z0-9]{2,8})*$");
  std::vector<AgentError::Finding> found;
  if (request.competitors.size() > maxCompetitors)
    found.push_back({"competitors", "at most " + std::to_string(maxCompetitors) + " competitors", "blocker"});
  for (std::size_t i = 0; i < request.competitors.size(); ++i) {
    const CompetitorItem& item = request.competitors[i];
    const std::string field = "competitors[" + std::to_string(i) + "].id";
    if (item.store == CompetitorStoreKind::apple && !matchesWhole(appStoreId, item.id))
      found.push_back({field, "an App Store id is digits only", "blocker"});
    if (item.store == CompetitorStoreKind::play && (item.id.size() > 255 || !matchesWhole(packageName, item.id)))
      found.push_back({field, "a Google Play id is a package name such as com.example.app", "blocker"});
  }
  if (request.country && !request.country->empty() && !matchesWhole(countryCode, *request.country))
    found.push_back({"country", "a two-letter country code such as us", "blocker"});
  if (request.lang && !request.lang->empty() && !matchesWhole(languageCode, *request.lang))
    found.push_back({"lang", "a language code such as en or pt-BR", "blocker"});
  return found;
}

CompetitorListResponse CompetitorsService::save(const std::string& appId, const std::filesystem::path& project,
                                                const SaveCompetitorsRequest& request) const {
  if (auto problems = findings(request); !problems.empty()) throw CompetitorListInvalid(std::move(problems));
  CompetitorStore::readStrict(project);
  CompetitorStore::write(project, request);
  const auto [country, lang] = countryAndLang(request);
  return {appId, country, lang, request.category, request.competitors};
}

}  // namespace tw
