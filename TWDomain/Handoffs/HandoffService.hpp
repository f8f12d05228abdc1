#pragma once
// Hands one window feature, or an agent's handoff_start, to an embedded coding-agent session as
// the prompt of a shipped skill, and reports where that hand-off stands from the marker files the
// skill leaves in the project.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/CSMarkerStore.hpp"
#include "TWDomain/Handoffs/PromptBuilder.hpp"

namespace tw {

class ProjectLanes;
struct AgentContext;

class HandoffService {
 public:
  enum class Agent { claude, codex };
  using Params = JSONValue::Object;
  using Clock = std::chrono::system_clock;

  static constexpr std::chrono::seconds pendingWindow{900};
  static constexpr std::size_t sessionCap = 8;
  static constexpr std::chrono::seconds laneWait{20};
  static constexpr std::chrono::milliseconds followUpGap{250};
  static constexpr std::string_view portfolioDisplayName = "portfolio";

  struct Request {
    std::optional<std::string> appId;
    bool portfolio = false;
    std::string feature;
    Params params;
    bool inject = true;
    std::optional<Agent> agent;
    std::optional<std::string> model;
    bool openPanel = false;
    bool restart = false;
    bool evict = false;
  };

  struct Prompt {
    std::string text;
    bool skillAvailable = false;
    std::optional<std::string> skillCommand;
    std::vector<std::string> followUps;
    bool operator==(const Prompt&) const = default;
  };

  struct Inject {
    Agent kind = Agent::claude;
    std::string appID;
    std::string displayName;
    std::filesystem::path cwd;
    std::optional<std::string> pkg;
    std::string text;
    bool openPanel = false;
    std::optional<std::string> model;
    bool isPortfolio = false;
    bool submit = true;
    std::optional<double> settle;
    std::vector<std::string> imagePaths;
  };

  struct InjectResult {
    std::vector<std::string> evicted;
    bool operator==(const InjectResult&) const = default;
  };

  struct Started {
    std::string feature;
    Agent agent = Agent::claude;
    std::string appId;
    Prompt prompt;
    bool injected = false;
    std::optional<std::string> markerKind;
    JSONValue staged;
    std::vector<std::string> evicted;
    JSONValue json() const;
  };

  struct Status {
    std::string feature;
    std::string status = "missing";
    JSONValue payload;
    std::optional<std::string> startedAt;
    bool operator==(const Status&) const = default;
    JSONValue json(Clock::time_point now = Clock::now()) const;
  };

  struct PrivacyResult {
    std::optional<std::string> writtenAt;
    std::optional<std::string> locale;
    std::int64_t bytes = 0;
    std::string markdown;
  };

  // Builds a feature's prompt: (feature, app, root, params). Throws AgentError.
  using PromptBuilderFn = std::function<Prompt(const std::string&, const std::optional<AppSummary>&,
                                               const std::filesystem::path&, const Params&)>;
  // Stages a skill's inputs; returns what was staged. Throws AgentError.
  using StagerFn = std::function<JSONValue(const std::string&, const std::optional<AppSummary>&,
                                           const std::filesystem::path&, const Params&)>;

  struct Deps {
    // The shipped skills' builder, for what a feature's skill is and whether it is there.
    PromptBuilder promptBuilder{std::nullopt};
    PromptBuilderFn buildPrompt;
    StagerFn stageInputs;
    ProjectLanes* lanes = nullptr;
    std::function<InjectResult(const Inject&)> inject;
    // The app ids of the open sessions of one agent kind.
    std::function<std::vector<std::string>(Agent)> sessions;
    std::function<std::optional<std::filesystem::path>()> portfolioRoot;
    std::function<bool(Agent)> agentInstalled;
    std::function<Agent()> preferredAgent;
    // The generated privacy policy of a project, none when absent; and its removal.
    std::function<std::optional<PrivacyResult>(const std::filesystem::path&)> readPrivacy;
    std::function<void(const std::filesystem::path&)> clearPrivacy;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
    // The pause between follow-ups; tests pass one that returns at once.
    std::function<void(std::chrono::milliseconds)> pause;
  };

  struct StartEntry {
    Clock::time_point startedAt;
    std::string startedBy;
    Agent agent = Agent::claude;
  };

  // The last start of each marker of each project, in memory only.
  class StartRegistry {
   public:
    void record(const std::filesystem::path& root, const std::optional<std::string>& kind, std::string startedBy,
                Agent agent, Clock::time_point now);
    std::optional<StartEntry> lookup(const std::filesystem::path& root, const std::optional<std::string>& kind) const;
    std::optional<Clock::time_point> recentStart(const std::filesystem::path& root,
                                                 const std::optional<std::string>& kind, Clock::time_point now) const;
    void forget(const std::filesystem::path& root, const std::optional<std::string>& kind);

   private:
    static std::string key(const std::filesystem::path& root, const std::string& kind);
    mutable std::mutex lock_;
    std::map<std::string, StartEntry> starts_;
  };

  explicit HandoffService(Deps deps);

  static bool usesPortfolioSession(std::string_view feature);
  static bool isImageFeature(std::string_view feature);
  static Agent effectiveAgent(std::string_view feature, Agent agent);
  static std::string_view agentName(Agent agent);
  static std::optional<Agent> agentFromString(std::string_view text);
  static const std::map<std::string, std::map<std::string, std::string>>& paramHints();
  static const std::map<std::string, CSMarkerKind, std::less<>>& markerKinds();
  static std::optional<std::string> markerKind(std::string_view feature, const Params& params);

  Agent defaultAgent(std::string_view feature) const;
  std::optional<StartEntry> recentStart(std::string_view feature, const Params& params,
                                        const std::filesystem::path& root) const;

  Started start(const Request& request, const std::optional<AppSummary>& app, const std::filesystem::path& root,
                const AgentContext& caller);
  Status status(const std::string& feature, const std::filesystem::path& root, const Params& params) const;
  bool isRecentlyPending(const std::string& feature, const std::filesystem::path& root, const Params& params) const;
  JSONValue clear(const std::string& feature, const std::filesystem::path& root, const Params& params);

  const Deps& deps() const { return deps_; }
  StartRegistry& starts() { return *starts_; }

 private:
  Started startHoldingLane(const Request& request, const std::optional<AppSummary>& app,
                           const std::filesystem::path& root, const AgentContext& caller, Agent agent,
                           const std::string& appId, bool portfolio, const std::optional<std::string>& marker);
  Prompt checkedPrompt(const std::string& feature, const std::optional<AppSummary>& app,
                       const std::filesystem::path& root, const Params& params) const;

  Deps deps_;
  std::shared_ptr<StartRegistry> starts_;
};

}  // namespace tw
