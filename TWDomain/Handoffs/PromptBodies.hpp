#pragma once
// The prompt texts of the hand-off features, by family. Each begins with the skill's slash
// command, a blank line and a context line naming the app; the texts are part of the contract
// with the skills (file names, the order result first and done marker last).
#include <optional>
#include <string>

#include "TWCore/JSONValue.hpp"

namespace tw::PromptBodies {

std::string packageShown(const std::string& package);
std::string localeShown(const std::optional<std::string>& locale);
// "App: <id>  (package=<pkg>)  locale=<locale>\n", "App: <id>  (package=<pkg>)\n" and
// "App: <id>  (bundle/package=<pkg>)\n".
std::string listingLine(const std::string& appId, const std::string& package, const std::optional<std::string>& locale);
std::string plainLine(const std::string& appId, const std::string& package);
std::string bundleLine(const std::string& appId, const std::string& package);

std::string generic(const std::string& command, const std::string& appId, const std::string& package);
std::string playListing(const std::string& feature, const std::string& appId, const std::string& package,
                        const std::optional<std::string>& locale);
std::string appStoreListing(const std::string& feature, const std::string& appId, const std::string& package,
                            const std::optional<std::string>& locale);
std::string privacyPolicy(const std::string& appId, const std::string& package);
std::string privacyPolicyAuto(const std::string& appId, const std::string& package,
                              const std::optional<std::string>& locale);
std::string playQuestionnaire(const std::string& feature, const std::string& appId, const std::string& package);
std::string appStoreQuestionnaire(const std::string& feature, const std::string& appId, const std::string& package);
std::string storeArt(const std::string& feature, const std::string& appId, const std::string& package);
// competitor_analysis, cs_crash_fix, cs_review_reply, cs_review_inbox, cs_feature_request_reply.
std::string support(const std::string& feature, const std::string& appId, const std::string& package);
std::string planThisWeek(const JSONValue& payload);
std::string weeklyDigest(const JSONValue& payload);

}  // namespace tw::PromptBodies
