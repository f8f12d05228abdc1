#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "TWCore/TWConfig.hpp"
#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Handoffs/ManualSteps.hpp"
#include "TWDomain/PlayKeyInbox.hpp"
#include "TWDomain/StoreSync/StoreStateRefreshFlow.hpp"

namespace tw {

class AppServices;

// One store set-up step shown for one app (or for the account, without an app).
struct ManualStepPresentation {
  ManualStep step;
  std::optional<AppSummary> app;
  std::map<std::string, std::string> params;

  static ManualStepPresentation make(ManualStep::Kind kind, const std::optional<AppSummary>& app);
  // "<kind>|<app id>", nothing after the bar without an app.
  std::string id() const;
};

// Whether a step is done, why not, or a downloaded Play key waiting to be used.
struct ManualStepCheck {
  enum class Kind { done, notYet, keyWaiting };
  Kind kind = Kind::notYet;
  std::string message;
  std::string path;   // keyWaiting
  std::string email;  // keyWaiting
  bool operator==(const ManualStepCheck&) const = default;

  static ManualStepCheck done(std::string message) { return {Kind::done, std::move(message), {}, {}}; }
  static ManualStepCheck notYet(std::string message) { return {Kind::notYet, std::move(message), {}, {}}; }
  static ManualStepCheck keyWaiting(std::string path, std::string email) {
    return {Kind::keyWaiting, {}, std::move(path), std::move(email)};
  }
};

// The checks of a manual step against the configuration, the Play keys folder and the live store
// state. Every function here blocks: call it off the GUI thread.
namespace ManualStepChecks {

struct Deps {
  // None when config.json cannot be loaded.
  std::function<std::optional<TWConfig>()> config;
  std::function<std::optional<PlayKeyInbox::Waiting>(const std::optional<std::string>& excluding)> scanInbox;
  // Forced, without the debounce; throws on failure.
  std::function<StoreStateRefreshFlow::Outcome(const AppSummary& app, Platform platform)> refresh;
  std::function<std::optional<IosStoreState>(const std::string& bundleId)> ascCachedState;
  // The configured App Store Connect key's file.
  std::function<std::optional<std::string>(const TWConfig& config)> ascKeyPath;

  static Deps over(const std::shared_ptr<AppServices>& services);
};

// Never fails: every failure becomes a "not yet" message.
ManualStepCheck check(ManualStep::Kind kind, const std::optional<AppSummary>& app, const Deps& deps);

// "~" in place of a leading home folder.
std::string abbreviatedHome(const std::string& path, const std::string& home);

}  // namespace ManualStepChecks
}  // namespace tw
