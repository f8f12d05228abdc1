#pragma once
// The release wiring a newly created app gets without being asked: Android points at the shared
// upload key, iOS gets its Appfile, Xcode team and fastlane files. Never throws: each platform
// ends in an outcome with a short text.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Signing/SigningService.hpp"

namespace tw {

class AppServices;

struct NewAppReleaseSetup {
  struct Outcome {
    enum class Kind { done, skipped, failed };
    Kind kind = Kind::skipped;
    std::string text;  // skipped with no text: nothing to report
    bool operator==(const Outcome&) const = default;
  };
  Outcome androidSigning;
  Outcome iosSigning;
  bool operator==(const NewAppReleaseSetup&) const = default;

  // One line per platform; a skipped iOS side without text gives none.
  std::vector<std::string> summaryLines() const;
};

// Blocking (keytool, file writes, a rescan): callers stay off the window's thread. `keytool`
// builds the runner for a search path; none: the live one.
using KeytoolFactory = std::function<SigningService::KeytoolRunner(std::optional<std::string> searchPath)>;
NewAppReleaseSetup runNewAppReleaseSetup(AppServices& services, const std::string& appId, KeytoolFactory keytool = {});

}  // namespace tw
