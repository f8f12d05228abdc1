#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "TWDomain/Privacy/PrivacyService.hpp"
#include "Tidewell/Container/Toasts.hpp"
#include "Tidewell/Window/Kit/WindowScheduler.hpp"

namespace tw {

class AppServices;

// The language name shown for a locale code; "the active locale" for none or an empty one, the
// code itself for a code the table lacks.
std::string localeDisplayName(const std::optional<std::string>& code);
// A short label for the configured GitHub Pages address: its host, else the trimmed text, else
// "GitHub Pages".
std::string pagesHostLabel(const std::optional<std::string>& address);

// The privacy-policy modal of one app and locale: a policy from the built-in template, the
// coding agent or a paste, an editable copy whose preview is a dry-run publish, and the real
// publish. Lives on the GUI thread; every service call runs off it, and the waits of the agent
// road are GUI timers.
class PrivacyPolicyModalModel final {
 public:
  using Agent = HandoffService::Agent;
  using OffGui = std::function<void(std::function<std::function<void()>(std::stop_token)> work)>;
  struct SessionStatus {
    bool running = false;
    std::int64_t pendingRequests = 0;
  };
  struct Deps {
    // Blocking service calls; each throws what went wrong.
    std::function<PrivacyPolicyGenerateResult(const std::filesystem::path&, const std::string& appId,
                                              const PrivacyGenerateRequest&)>
        generate;
    std::function<PrivacyPublishOutcome(const std::filesystem::path&, const std::string& appId,
                                        const std::string& markdown, bool dryRun)>
        publish;
    // The policy the skill wrote (its markdown), none while there is no marker.
    std::function<std::optional<std::string>(const std::filesystem::path&)> readMarker;
    std::function<void(const std::filesystem::path&)> clearMarker;
    // Starts the hand-off and returns the agent it went to.
    std::function<Agent(const HandoffService::Request&, const AppSummary&, const std::filesystem::path&)> startHandoff;
    // When the last start of the policy hand-off of the project was recorded.
    std::function<std::optional<HandoffService::Clock::time_point>(const std::filesystem::path&)> recentStart;
    // The app's session with the agent; none when there is none.
    std::function<std::optional<SessionStatus>(Agent, const std::string& appId)> sessionStatus;
    std::function<void(ToastTone, const std::string& title, const std::optional<std::string>& detail)> toast;
    std::function<void()> rescan;
    OffGui offGui;
    WindowScheduler schedule;
    // A monotonic clock for the agent road's time limit.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    // The configured coding agent ("codex" picks Codex); none without a configuration.
    std::optional<std::string> codingAgent;
  };
  enum class Phase { idle, deterministicIntro, injecting, waiting, manual, ready, publishing, done, error };
  using Observer = std::function<void()>;

  static constexpr const char* feature = "privacy_policy_auto";
  static constexpr std::chrono::milliseconds pollInterval{1500};
  static constexpr std::chrono::seconds pollTimeout{900};
  static constexpr std::chrono::seconds sessionCheckInterval{3};
  static constexpr std::chrono::seconds tickInterval{1};
  static constexpr std::chrono::milliseconds rerenderPause{600};

  static Deps liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui, WindowScheduler schedule);
  // The text an error shows: the publish codes' own texts, else the error's description.
  static std::string errorText(const std::exception& error);

  PrivacyPolicyModalModel(Deps deps, AppSummary app, std::string locale);
  ~PrivacyPolicyModalModel();

  std::uint64_t addObserver(Observer observer);
  void removeObserver(std::uint64_t token);

  const AppSummary& app() const { return app_; }
  const std::string& locale() const { return locale_; }
  Phase phase() const { return phase_; }
  const std::string& intro() const { return intro_; }
  const std::string& manualText() const { return manualText_; }
  const std::string& capturedMarkdown() const { return capturedMarkdown_; }
  const std::string& editedMarkdown() const { return editedMarkdown_; }
  const std::optional<std::string>& previewHtml() const { return previewHtml_; }
  bool pagesUnavailable() const { return pagesUnavailable_; }
  bool previewDirty() const { return previewDirty_; }
  const std::optional<std::string>& publishedUrl() const { return publishedUrl_; }
  const std::optional<std::string>& errorText() const { return errorText_; }
  int elapsedSec() const { return elapsedSec_; }
  bool generating() const { return generating_; }
  bool publishing() const { return publishing_; }
  bool agentNeedsAnswer() const { return agentNeedsAnswer_; }
  Agent agent() const { return agent_; }
  bool closed() const { return closed_; }
  // The markdown a publish would use.
  std::string currentMarkdown() const;

  void setIntro(std::string intro);
  void setManualText(std::string text);
  void setEditedMarkdown(std::string markdown);

  void startAgent();
  void generateDeterministic();
  void useManualPaste();
  void previewManual();
  void backToStart();
  void scheduleRerender();
  void publish();
  void close();

 private:
  void acceptMarkdown(std::string markdown, std::function<void()> then = nullptr);
  void showError(std::string text);
  void startElapsedTimer();
  void startPolling();
  void startLivenessWatch();
  void tick(std::uint64_t generation, int value);
  void poll(std::uint64_t generation, std::chrono::steady_clock::time_point deadline);
  void checkSession(std::uint64_t generation, Agent agent, bool missedOnce);
  void setPhase(Phase phase);
  void notify();
  template <class Value>
  void set(Value& field, Value value) {
    if (field == value) return;
    field = std::move(value);
    notify();
  }

  Deps deps_;
  AppSummary app_;
  std::string locale_;
  std::filesystem::path root_;
  Phase phase_ = Phase::idle;
  std::string intro_;
  std::string manualText_;
  std::string capturedMarkdown_;
  std::string editedMarkdown_;
  std::optional<std::string> previewHtml_;
  bool pagesUnavailable_ = false;
  bool previewDirty_ = false;
  std::optional<std::string> publishedUrl_;
  std::optional<std::string> errorText_;
  int elapsedSec_ = 0;
  bool generating_ = false;
  bool publishing_ = false;
  bool agentNeedsAnswer_ = false;
  Agent agent_ = Agent::claude;
  bool closed_ = false;
  std::optional<HandoffService::Clock::time_point> myStart_;
  // Each watcher's generation: replacing or cancelling a watcher moves it on, and a step of an
  // older generation does nothing.
  std::uint64_t pollGeneration_ = 0;
  std::uint64_t livenessGeneration_ = 0;
  std::uint64_t tickGeneration_ = 0;
  std::uint64_t rerenderGeneration_ = 0;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::map<std::uint64_t, Observer> observers_;
  std::uint64_t nextObserver_ = 1;
};

}  // namespace tw
