#pragma once
// The prompt that hands an app's answered store questionnaires to a browser skill, which carries
// them into the store's web console as drafts.
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct QuestionnaireFillPrompt {
  QuestionnaireFillPrompt() = delete;
  // "ios" selects App Store Connect; any other platform Google Play.
  static std::string build(std::string_view projectRoot, std::string_view platform, std::string_view answersPath,
                           std::string_view appName, const std::optional<std::string>& preferredGoogleAccount);
};

}  // namespace tw
