#pragma once
// An app's competitor list for the window and the agent tools: reading it with the lookup
// defaults, and saving a new one once it is checked.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TWCore/ISODate.hpp"
#include "TWDomain/Competitors/CompetitorAggregate.hpp"
#include "TWDomain/Competitors/CompetitorClient.hpp"
#include "TWDomain/Competitors/CompetitorRecords.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {

// A list refused before it is saved; each finding names the entry or key at fault.
class CompetitorListInvalid : public std::runtime_error {
 public:
  explicit CompetitorListInvalid(std::vector<AgentError::Finding> findings);
  std::vector<AgentError::Finding> findings;
};

struct CompetitorMonitorResponse {
  std::string status;  // "ok", "no_competitors", "no_data" or "degraded"
  std::string appId;
  std::optional<std::string> asOf;
  std::vector<CompetitorListing> competitors;
  std::vector<CompetitorChange> changes;
  std::optional<std::string> detail;
  // The agents' form: every record keyed by its field names.
  JSONValue toJSON() const;
};

struct SuggestResponse {
  std::string status;  // "ok", "degraded" or "no_category"
  std::vector<CompetitorSuggestion> suggestions;
  std::optional<std::string> detail;
  JSONValue toJSON() const;
};

struct CompetitorMemoGenerateResponse {
  std::string feature;
  std::string prompt;
  bool skillAvailable = false;
  bool operator==(const CompetitorMemoGenerateResponse&) const = default;
};

struct CompetitorMemoGeneratedResponse {
  std::string status;  // "pending" or "ready"
  std::optional<std::string> markdown;
  JSONValue::Object metadata;
  bool operator==(const CompetitorMemoGeneratedResponse&) const = default;
};

struct CompetitorsService {
  struct PromptText {
    std::string prompt;
    bool skillAvailable = false;
  };
  struct Deps {
    std::shared_ptr<const CompetitorClient> client;
    std::function<std::string()> defaultCountry;  // "us" without a configuration
    std::function<std::string()> defaultLang;     // "en"
    std::function<std::optional<std::string>(const std::filesystem::path&)> readApplicationId;
    std::function<std::optional<std::string>(const std::filesystem::path&)> readIosBundleId;
    // Empty, or failing: an empty prompt and no skill.
    std::function<PromptText(const std::string& appId, const std::filesystem::path& project, const std::string& pkg)>
        buildPrompt;
    std::function<Instant()> now;
  };
  static constexpr std::size_t maxCompetitors = 100;
  static constexpr std::string_view memoFeature = "competitor_analysis";
  static constexpr std::int64_t maxDays = 3650;
  static constexpr std::int64_t suggestionLimit = 8;
  static bool isValidDays(std::int64_t days) { return days >= 1 && days <= maxDays; }

  Deps deps;

  std::pair<std::string, std::string> countryAndLang(const CompetitorConfig& config) const;
  // The reads below throw ProjectJSONFile::Unreadable for a list file that cannot be read.
  CompetitorListResponse list(const std::string& appId, const std::filesystem::path& project) const;
  // Throws CompetitorListInvalid, CompetitorStore::UnreadableFile, ProjectJSONFile::Unreadable or
  // the write's error; nothing is written then.
  CompetitorListResponse save(const std::string& appId, const std::filesystem::path& project,
                              const SaveCompetitorsRequest& request) const;
  // The findings of a list that may not be saved: App Store ids are digits, Play ids package
  // names, country and language codes well formed, at most 100 entries.
  static std::vector<AgentError::Finding> findings(const SaveCompetitorsRequest& request);

  // Store searches for the term, else the stored category, else the app's own App Store genre;
  // tracked competitors are left out. Fails only for a list file that cannot be read.
  SuggestResponse suggest(const std::string& appId, const std::filesystem::path& project,
                          const std::optional<std::string>& term) const;
  // The tracked competitors' listings (fetched when due, or always when refreshing) and their
  // changes over the last `days` days. Never fails.
  CompetitorMonitorResponse monitor(const std::string& appId, const std::filesystem::path& project,
                                    std::int64_t days) const;
  CompetitorMonitorResponse monitorRefreshing(const std::string& appId, const std::filesystem::path& project,
                                              std::int64_t days) const;
  // Newest first.
  std::vector<CompetitorChange> changes(const std::vector<CompetitorItem>& items, std::int64_t days) const;

  // The competitor-analysis hand-off: the cached listings and the window's changes staged for the
  // skill (an earlier memo is cleared first), the skill's prompt, and the memo it writes.
  void stageMemoInput(const std::string& appId, const std::filesystem::path& project, std::int64_t days) const;
  CompetitorMemoGenerateResponse memoPrompt(const std::string& appId, const std::filesystem::path& project) const;
  CompetitorMemoGenerateResponse memoGenerate(const std::string& appId, const std::filesystem::path& project,
                                              std::int64_t days) const;
  CompetitorMemoGeneratedResponse memoGenerated(const std::filesystem::path& project) const;
  void clearMemo(const std::filesystem::path& project) const;

 private:
  CompetitorMonitorResponse monitorForcing(const std::string& appId, const std::filesystem::path& project,
                                           std::int64_t days, bool force) const;
};

}  // namespace tw
