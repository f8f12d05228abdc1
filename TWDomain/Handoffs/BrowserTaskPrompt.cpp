#include "TWDomain/Handoffs/BrowserTaskPrompt.hpp"

#include <utility>
#include <vector>

#include "TWCore/Brand.hpp"
#include "TWCore/TextTrim.hpp"

namespace tw {

namespace {

using Fact = std::pair<const char*, std::optional<std::string>>;

std::optional<std::string> browserParamOf(const BrowserTaskPrompt::Context& context, const std::string& key) {
  const auto found = context.params.find(key);
  if (found == context.params.end()) return std::nullopt;
  return found->second;
}

std::string situationOf(BrowserTask task) {
  const std::string product(Brand::displayName);
  switch (task) {
    case BrowserTask::playApiAccess:
      return "Google Play needs API access so " + product + " can upload builds, listings and screenshots and read reviews.";
    case BrowserTask::playCreateApp:
      return "this app isn't on Google Play yet. Google has no API for creating an app, so it has to be created in Play "
             "Console and its first build uploaded there.";
    case BrowserTask::playRelease: return "this app's Google Play release still has steps that only exist in Play Console.";
    case BrowserTask::ascApiKey:
      return product + " needs an App Store Connect API key to register bundle ids, upload builds and listings, and read reviews.";
    case BrowserTask::ascCreateApp: break;
  }
  return "this app has no App Store Connect record yet. Apple has no API for creating one, so it is created on the App "
         "Store Connect website.";
}

std::vector<Fact> factsOf(BrowserTask task, const BrowserTaskPrompt::Context& context) {
  switch (task) {
    case BrowserTask::playApiAccess:
      return {{"Preferred Google account", context.googleAccount}, {"Cloud project to reuse", browserParamOf(context, "projectId")}};
    case BrowserTask::playCreateApp:
      return {{"App", context.appName},
              {"App id", context.appId},
              {"Project root", context.projectRoot},
              {"Android package", context.androidPackage},
              {"Preferred Google account", context.googleAccount},
              {"AAB to upload", browserParamOf(context, "aabPath")},
              {"Default language", browserParamOf(context, "defaultLanguage")}};
    case BrowserTask::playRelease: {
      const std::string goal = browserParamOf(context, "goal") == "closed_testing" ? "closed_testing" : "production";
      return {{"App", context.appName},
              {"App id", context.appId},
              {"Project root", context.projectRoot},
              {"Android package", context.androidPackage},
              {"Preferred Google account", context.googleAccount},
              {"Goal", goal}};
    }
    case BrowserTask::ascApiKey: return {};
    case BrowserTask::ascCreateApp: break;
  }
  const auto sku = context.params.count("sku") ? browserParamOf(context, "sku") : context.appId;
  return {{"App", context.appName},
          {"App id", context.appId},
          {"Project root", context.projectRoot},
          {"Bundle id", context.iosBundleId},
          {"SKU", sku},
          {"Primary language", browserParamOf(context, "primaryLanguage")}};
}

std::string browserInstructionOf(BrowserTask task) {
  const std::string product(Brand::displayName);
  switch (task) {
    case BrowserTask::playApiAccess:
      return " skill to set it up in Chrome: a Google Cloud project with the Google Play Android Developer API enabled, a "
             "service account with a JSON key (moved into $TW_PLAY_KEY_INBOX \u2014 " +
             product +
             " asks me before using it), and that service account invited in Play Console \u2192 Users and permissions "
             "with the account-wide permissions the skill lists.";
    case BrowserTask::playCreateApp:
      return " skill: make sure release signing is wired and build the release AAB if none is given, create the app in "
             "Play Console (free app), add me as an internal tester, upload the AAB to Internal testing (keep "
             "Google-generated app signing) and start the internal-testing rollout. Then verify with " +
             product + " that Google Play now has the app.";
    case BrowserTask::playRelease:
      return " skill to finish what Play Console still lists for this app (app content tasks from the saved answers, "
             "countries, closed testing, production access). Save drafts as you go. Never click \"Send for review\", "
             "\"Start rollout to Production\" or \"Apply for production\" until I say yes in this chat to the summary "
             "you show me.";
    case BrowserTask::ascApiKey:
      return " skill: in App Store Connect \u2192 Users and Access \u2192 Integrations \u2192 Team Keys, generate a key named "
             "Tidewell with the Admin role, download its .p8 once, and save it into " +
             product +
             " with \"$TW_CLI\" signing asc-key-write (key id + issuer id). Never print the key's contents.";
    case BrowserTask::ascCreateApp: break;
  }
  return " skill: make sure the bundle id is registered (\"$TW_CLI\" signing ios-register-bundle), then create the New "
         "App record in App Store Connect (iOS, the app's name \u2014 ask me for another if it's taken \u2014 the "
         "language, this bundle id and SKU, Full access) and verify with " +
         product + " that the record exists.";
}

}  // namespace

std::string BrowserTaskPrompt::build(BrowserTask task, const Context& context) {
  std::string prompt =
      "You're picking up where " + std::string(Brand::displayName) + " left off \u2014 " + situationOf(task) + "\n\n";
  for (const auto& [label, value] : factsOf(task, context)) {
    if (!value) continue;
    const std::string trimmed = trimmingWhitespaceAndNewlines(*value);
    if (!trimmed.empty()) prompt += std::string(label) + ": " + trimmed + "\n";
  }
  prompt += "\nUse the " + std::string(BrowserTasks::skill(task)) + browserInstructionOf(task) + "\n";
  prompt +=
      "\nIf a page asks for a password, a 2-step verification code, a payment, identity verification, or accepting an "
      "agreement or terms, stop and ask me to do that part myself in Chrome, then continue once I say it's done.\n";
  return prompt;
}

}  // namespace tw
