#pragma once
// The state behind an app's crash card: the crash service's last answer (or the text of the last
// fetch that failed), whether the list shows all crashes or the first five, the crash whose detail
// is open, and the hand-off of the crash-fixing skill to the app's embedded agent. Of fetches
// that overlap, only the newest one's result is applied.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Analytics/CrashesService.hpp"
#include "TWDomain/Handoffs/HandoffService.hpp"
#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Screens/Insights/InsightModelBase.hpp"

namespace tw {

class AppServices;

// A crash's timestamp: ISO 8601, else a positive number of seconds since 1970; none otherwise.
std::optional<std::chrono::system_clock::time_point> crashDate(const std::string& text);
// The "latest" column: "just now", "5m ago", "3h ago", "yesterday", "4d ago", or the date part
// from 30 days on; "—" for none; a text that is no time as it is.
std::string crashAgeLabel(const std::optional<std::string>& text, std::chrono::system_clock::time_point now);
// A crash's first/latest time in full: "2024-05-01 12:34:56 UTC"; "—" for none.
std::string crashTimestampText(const std::optional<std::string>& text);
bool crashIsAndroid(const std::string& platform);

class CrashSectionModel final : public InsightModelBase {
 public:
  static constexpr std::int64_t days = 7;
  static constexpr std::size_t collapsedRows = 5;
  static constexpr const char* feature = "firebase_crashlytics_fixes";

  struct Deps {
    // Blocking; throws what went wrong.
    std::function<CrashesResponse(const std::string&, const std::filesystem::path&, std::int64_t)> fetch;
    std::function<void()> clearCache;
    // Starts the crash-fixing skill's hand-off to the app's agent; reports by toast.
    std::function<void(const AppSummary&)> diagnose;
    // Whether a hand-off under the key is in flight, and the agent's name ("Claude"/"Codex").
    std::function<bool(const std::string&)> inFlight;
    std::function<std::string()> agentName;
    // Blocking: starts a hand-off as the window (asking before taking over a running one); throws
    // AppServices::HandoffTakeoverDeclined when the running one is kept, or the service's error.
    std::function<HandoffService::Started(HandoffService::Request, const AppSummary&, const std::filesystem::path&)>
        startHandoff;
    std::function<void(const std::string& title)> toastOk;
    OffGui offGui;
  };
  static Deps liveDeps(const std::shared_ptr<AppServices>& services, OffGui offGui);

  CrashSectionModel(Deps deps, AppSummary app);

  const AppSummary& app() const { return app_; }
  const std::optional<CrashesResponse>& data() const { return data_; }
  const std::optional<std::string>& loadError() const { return loadError_; }
  bool expanded() const { return expanded_; }
  const std::optional<CrashItem>& selected() const { return selected_; }
  std::string sendKey() const { return app_.id + "/" + feature; }
  bool diagnoseInFlight() const { return deps_.inFlight && deps_.inFlight(sendKey()); }
  std::string agentName() const { return deps_.agentName ? deps_.agentName() : "Claude"; }
  // The rows on show: all when expanded or five or fewer, else the first five.
  std::vector<CrashItem> visibleCrashes() const;
  std::size_t totalCrashes() const;

  void appeared();
  void load();
  void refresh();
  void setExpanded(bool expanded);
  void select(std::optional<CrashItem> crash);
  void diagnose();
  const Deps& deps() const { return deps_; }
  // Runs blocking work off the GUI thread; the continuation it returns runs back on it.
  void offGui(std::function<std::function<void()>(std::stop_token)> work) { runOffGui(std::move(work)); }

 private:
  void start(bool clearFirst);

  struct Outcome {
    std::optional<CrashesResponse> answer;
    std::optional<std::string> error;
  };

  Deps deps_;
  AppSummary app_;
  std::optional<CrashesResponse> data_;
  std::optional<std::string> loadError_;
  bool expanded_ = false;
  std::optional<CrashItem> selected_;
};

}  // namespace tw
