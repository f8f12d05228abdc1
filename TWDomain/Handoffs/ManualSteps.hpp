#pragma once
// The store-account chores no store API can do: what the person has to do, what only they may do,
// links to the consoles, and the browser task an agent can take over in their Chrome.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWDomain/Handoffs/BrowserTask.hpp"

namespace tw {

struct ManualStep {
  enum class Kind { playDeveloperAccount, playApiAccess, playCreateApp, playRelease, appleDeveloperAccount, ascApiKey,
                    ascCreateApp };

  struct Link {
    std::string title;
    std::string url;
    bool operator==(const Link&) const = default;
  };

  Kind kind = Kind::playDeveloperAccount;
  std::string title;
  std::string summary;
  std::vector<std::string> steps;
  std::vector<std::string> personOnly;
  std::vector<Link> links;
  std::optional<std::string> note;
  std::optional<BrowserTask> browserTask;
  bool operator==(const ManualStep&) const = default;

  static const std::vector<Kind>& allKinds();
  static std::string_view rawValue(Kind kind);
  static std::optional<Kind> kindFromRawValue(std::string_view text);
};

struct ManualSteps {
  struct AppFacts {
    std::string name;
    std::string appId;
    std::optional<std::string> androidPackage;
    std::optional<std::string> iosBundleId;
  };

  static const std::string& playSignUpURL();
  static const std::string& playConsoleURL();
  static const std::string& cloudNewProjectURL();
  static const std::string& appleEnrollmentURL();
  static const std::string& ascKeysURL();
  static const std::string& ascAppsURL();
  static const std::string& ascAgreementsURL();

  // Texts are resolved in the current locale at the time of the call.
  static ManualStep playDeveloperAccount();
  static ManualStep playApiAccess();
  static ManualStep playCreateApp(const AppFacts& app);
  static ManualStep playRelease(const AppFacts& app);
  static ManualStep appleDeveloperAccount();
  static ManualStep ascApiKey();
  static ManualStep ascCreateApp(const AppFacts& app);
};

}  // namespace tw
