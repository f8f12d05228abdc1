#pragma once
// An app's competitor list for the window and the agent tools: reading it with the lookup
// defaults, and saving a new one once it is checked.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TWDomain/Competitors/CompetitorRecords.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

// A list refused before it is saved; each finding names the entry or key at fault.
class CompetitorListInvalid : public std::runtime_error {
 public:
  explicit CompetitorListInvalid(std::vector<AgentError::Finding> findings);
  std::vector<AgentError::Finding> findings;
};

struct CompetitorsService {
  struct Deps {
    std::function<std::string()> defaultCountry;  // "us" without a configuration
    std::function<std::string()> defaultLang;     // "en"
  };
  static constexpr std::size_t maxCompetitors = 100;

  Deps deps;

  std::pair<std::string, std::string> countryAndLang(const CompetitorConfig& config) const;
  CompetitorListResponse list(const std::string& appId, const std::filesystem::path& project) const;
  // Throws CompetitorListInvalid, CompetitorStore::UnreadableFile or the write's error; nothing is
  // written then.
  CompetitorListResponse save(const std::string& appId, const std::filesystem::path& project,
                              const SaveCompetitorsRequest& request) const;
  // The findings of a list that may not be saved: App Store ids are digits, Play ids package
  // names, country and language codes well formed, at most 100 entries.
  static std::vector<AgentError::Finding> findings(const SaveCompetitorsRequest& request);
};

}  // namespace tw
