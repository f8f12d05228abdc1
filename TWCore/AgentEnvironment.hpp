#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "TWCore/TWConfig.hpp"

namespace tw {

// Variable name -> value; a variable without a value is left out, never stored empty.
using EnvironmentSet = std::map<std::string, std::string>;

// Names that concern agent sessions and the `tw` helper.
namespace AgentEnvironment {
inline constexpr std::string_view socket = "TW_SOCKET";
inline constexpr std::string_view sessionKind = "TW_SESSION_KIND";
inline constexpr std::string_view sessionApp = "TW_SESSION_APP";
inline constexpr std::string_view origin = "TW_ORIGIN";
inline constexpr std::string_view profile = "TW_PROFILE";
inline constexpr std::string_view noAutoLaunch = "TW_NO_AUTOLAUNCH";
}  // namespace AgentEnvironment

// Names that concern skills, and the builder of the skill set.
namespace SkillEnvironment {
inline constexpr std::string_view skillsDir = "TW_SKILLS_DIR";
inline constexpr std::string_view cli = "TW_CLI";
inline constexpr std::string_view developerName = "TW_DEVELOPER_NAME";
inline constexpr std::string_view developerEmail = "TW_DEVELOPER_EMAIL";
inline constexpr std::string_view supportUrl = "TW_SUPPORT_URL";
inline constexpr std::string_view marketingUrl = "TW_MARKETING_URL";
inline constexpr std::string_view reviewContactFirstName = "TW_REVIEW_CONTACT_FIRST_NAME";
inline constexpr std::string_view reviewContactLastName = "TW_REVIEW_CONTACT_LAST_NAME";
inline constexpr std::string_view reviewContactPhone = "TW_REVIEW_CONTACT_PHONE";
inline constexpr std::string_view reviewContactEmail = "TW_REVIEW_CONTACT_EMAIL";
inline constexpr std::string_view appleTeamId = "TW_APPLE_TEAM_ID";
inline constexpr std::string_view appleId = "TW_APPLE_ID";
inline constexpr std::string_view ascKeyGlob = "TW_ASC_KEY_GLOB";
inline constexpr std::string_view ascKeyDir = "TW_ASC_KEY_DIR";
inline constexpr std::string_view playServiceAccountGlob = "TW_PLAY_SERVICE_ACCOUNT_GLOB";
inline constexpr std::string_view playServiceAccount = "TW_PLAY_SERVICE_ACCOUNT";
inline constexpr std::string_view keystoreDir = "TW_KEYSTORE_DIR";
inline constexpr std::string_view playKeyInbox = "TW_PLAY_KEY_INBOX";
inline constexpr std::string_view googleAccount = "TW_GOOGLE_ACCOUNT";
inline constexpr std::string_view markerDir = "TW_MARKER_DIR";
inline constexpr std::string_view stateFile = "TW_STATE_FILE";

// The skill set built from the configuration. Values are stored trimmed and only when something
// is left. Pure apart from the glob of the service-account pattern; cannot fail.
EnvironmentSet variables(const std::optional<TWConfig>& config,
                         const std::optional<std::string>& keystoreDirectory,
                         const std::optional<std::filesystem::path>& skillsDirectory,
                         const std::optional<std::filesystem::path>& cliExecutable);

// What the application adds to the skill set: the preferences' team id and Apple ID where the
// configuration gave none, then the Google Play key inbox, always.
void addApplicationValues(EnvironmentSet& set, const std::optional<std::string>& preferencesTeamId,
                          const std::optional<std::string>& preferencesAppleIdEmail,
                          const std::filesystem::path& googlePlayKeysDirectory);
}  // namespace SkillEnvironment

}  // namespace tw
