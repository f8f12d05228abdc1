// Writing ios/fastlane/Appfile: values are inserted into Ruby strings unescaped, so each is
// validated to hold nothing that could end, escape or interpolate into them.
#include <system_error>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Appfile.hpp"
#include "TWDomain/ProjectText.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

const Regex& appfileTeamIdPattern() {
  static const Regex pattern("^[A-Z0-9]{10}$");
  return pattern;
}
const Regex& appfileAppleIdPattern() {
  static const Regex pattern(R"(^[^@\s"'`\\#${}]+@[^@\s"'`\\#${}]+\.[^@\s"'`\\#${}]+$)");
  return pattern;
}
const Regex& appfileBundleIdPattern() {
  static const Regex pattern(R"(^[A-Za-z0-9][A-Za-z0-9.\-]+[A-Za-z0-9]$)");
  return pattern;
}

// The patterns anchor with ^ and $, and $ also matches before a final line feed.
bool wholeMatch(const Regex& pattern, const std::string& value) {
  return value.find('\n') == std::string::npos && pattern.matches(value);
}

fs::path appfilePath(const fs::path& projectRoot) { return projectRoot / "ios" / "fastlane" / "Appfile"; }

}  // namespace

void Appfile::validate(const IosAppIdentity& identity) {
  if (!wholeMatch(appfileTeamIdPattern(), identity.teamId))
    throw ValidationError(TW_L("team_id must be 10 uppercase alphanumerics, got ", "Appfile rule") + "'" +
                          identity.teamId + "'");
  if (identity.itcTeamId && !wholeMatch(appfileTeamIdPattern(), *identity.itcTeamId))
    throw ValidationError(TW_L("itc_team_id must be 10 uppercase alphanumerics, got ", "Appfile rule") + "'" +
                          *identity.itcTeamId + "'");
  if (!wholeMatch(appfileAppleIdPattern(), identity.appleId))
    throw ValidationError(TW_L("apple_id must look like an email, got ", "Appfile rule") + "'" + identity.appleId + "'");
  if (!wholeMatch(appfileBundleIdPattern(), identity.appIdentifier))
    throw ValidationError(TW_L("app_identifier looks malformed: ", "Appfile rule") + "'" + identity.appIdentifier + "'");
}

std::string Appfile::render(const IosAppIdentity& identity) {
  return "app_identifier(\"" + identity.appIdentifier + "\")\napple_id(\"" + identity.appleId + "\")\nteam_id(\"" +
         identity.teamId + "\")\nitc_team_id(\"" + identity.itcTeamId.value_or(identity.teamId) + "\")\n";
}

fs::path Appfile::write(const fs::path& projectRoot, const IosAppIdentity& identity, bool allowOverwrite) {
  validate(identity);
  const fs::path target = appfilePath(projectRoot);
  const std::string proposed = render(identity);
  std::error_code error;
  if (fs::exists(fs::symlink_status(target, error))) {
    if (ProjectText::readText(target).value_or("") == proposed) return target;
    if (!allowOverwrite)
      throw AppfileConflict(fs::absolute(target).string() +
                            TW_L(" already exists with different content; pass allow_overwrite=True to replace.",
                                 "Appfile conflict"));
  }
  AtomicFile::writeString(proposed, target);
  return target;
}

std::optional<std::pair<std::string, std::string>> Appfile::conflict(const fs::path& projectRoot,
                                                                     const IosAppIdentity& identity) {
  const fs::path target = appfilePath(projectRoot);
  std::error_code error;
  if (!fs::exists(fs::symlink_status(target, error))) return std::nullopt;
  const std::string current = ProjectText::readText(target).value_or("");
  const std::string proposed = render(identity);
  if (current == proposed) return std::nullopt;
  return std::make_pair(current, proposed);
}

}  // namespace tw
