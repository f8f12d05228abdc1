#pragma once
// Keeps the application's skill pack installed in the Codex skills folder: installs missing
// skills, reinstalls changed ones, removes ones it installed that are no longer shipped, and never
// touches a folder the user made. Its own folders carry a marker holding the digest of the shipped
// content they were installed from.
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw {

class CodexSkillSync {
 public:
  static constexpr const char* markerFileName = ".tidewell-skill";
  // A skill is a few text files; a walk that goes past these is not walking a skill.
  static constexpr std::size_t maxFilesPerSkill = 4096;
  static constexpr std::size_t maxBytesPerSkill = 64 * 1024 * 1024;
  static constexpr std::size_t maxMarkerBytes = 4096;

  struct Report {
    std::vector<std::string> installed;
    std::vector<std::string> updated;
    std::vector<std::string> unchanged;
    std::vector<std::string> removed;
    std::vector<std::string> skippedUserOwned;
    std::map<std::string, std::string> failed;
    bool operator==(const Report&) const = default;
    bool changed() const { return !installed.empty() || !updated.empty() || !removed.empty(); }
  };

  CodexSkillSync(std::filesystem::path source, std::filesystem::path destination);
  static std::filesystem::path defaultDestination(const std::filesystem::path& home);

  // Never throws: every failure lands in `failed`. Blocks on file-system work.
  Report sync() const;

  void install(const std::filesystem::path& shipped, const std::filesystem::path& installed,
               const std::string& digest) const;
  // Symbolic links and other non-regular files are passed over; throws past the caps.
  static std::string folderDigest(const std::filesystem::path& folder);
  static std::optional<std::string> readMarker(const std::filesystem::path& folder);

 private:
  std::filesystem::path source_;
  std::filesystem::path destination_;
};

}  // namespace tw
