#pragma once
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The two stores' locale vocabularies: Google Play codes ("ko-KR") against App Store Connect
// codes ("ko"), and the migration of a project's iOS folders to App Store Connect names.
struct LocaleMap {
  LocaleMap() = delete;

  static const std::set<std::string, std::less<>>& ascLocales();
  static const std::map<std::string, std::string, std::less<>>& playToAsc();
  static const std::map<std::string, std::string, std::less<>>& ascToPlay();

  static std::string ascLocale(std::string_view code);
  static std::string canonical(std::string_view code) { return ascLocale(code); }
  static bool isAscLocale(std::string_view code);
  static bool sameLocale(std::string_view a, std::string_view b);
  static std::vector<std::string> normalizedList(const std::vector<std::string>& codes, bool canonicalize);

  // Renames (or merges) the Play-style locale folders under ios/fastlane/metadata and
  // ios/fastlane/screenshots to their App Store Connect names; never overwrites or deletes a
  // file. Returns old name -> new name. Never throws.
  static std::map<std::string, std::string> migrateIosFolders(const std::filesystem::path& projectRoot);
};

}  // namespace tw
