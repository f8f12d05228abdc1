#include "TWDomain/Handoffs/QuestionnaireFillPrompt.hpp"

#include "TWCore/Brand.hpp"
#include "TWCore/TextTrim.hpp"

namespace tw {

std::string QuestionnaireFillPrompt::build(std::string_view projectRoot, std::string_view platform,
                                           std::string_view answersPath, std::string_view appName,
                                           const std::optional<std::string>& preferredGoogleAccount) {
  const bool appStore = platform == "ios";
  const std::string skill = appStore ? "kel-asc-questionnaires-browser" : "kel-play-questionnaires-browser";
  const std::string store = appStore ? "App Store Connect" : "Google Play Console";
  const int sections = appStore ? 4 : 8;

  std::string accountLine;
  if (!appStore && preferredGoogleAccount) {
    const std::string account = trimmingWhitespaceAndNewlines(*preferredGoogleAccount);
    if (!account.empty()) accountLine = "Preferred Google account: " + account + "\n";
  }

  std::string prompt = "You're picking up where " + std::string(Brand::displayName) +
                       " left off — a Flutter app's questionnaires are ready to push into " + store + ".\n\n";
  prompt += "App: " + std::string(appName) + "\n";
  prompt += "Project root: " + std::string(projectRoot) + "\n";
  prompt += "Platform: " + std::string(platform) + "\n";
  prompt += "Answers file: " + std::string(answersPath) + "\n";
  prompt += accountLine;
  prompt += "\n";
  prompt += "Use the " + skill + " skill to fill every one of the " + std::to_string(sections) +
            " sections and click Save (draft) on each. NEVER click \"Submit for review\" — leave that for me to click "
            "manually after I review each section in the browser.\n";
  return prompt;
}

}  // namespace tw
