#pragma once
// The skills shipped with the application: listing both skill roots, reading one skill's file
// for an agent, and writing the environment file the skills source.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw {

class SkillLibrary {
 public:
  enum class Origin { agent, pack };

  struct Entry {
    std::string name;
    std::string description;
    Origin origin = Origin::agent;
    std::filesystem::path folder;
    bool operator==(const Entry&) const = default;
    // Drives the person's browser: a "-browser" skill or one that names Claude in Chrome.
    bool needsBrowser() const;
  };

  struct Skill {
    Entry entry;
    std::string file;
    std::string text;
    std::vector<std::string> files;
    bool operator==(const Skill&) const = default;
  };

  struct FrontMatter {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::string body;
    bool operator==(const FrontMatter&) const = default;
  };

  static constexpr std::size_t maxReadBytes = 150000;
  static constexpr std::size_t maxListedFiles = 300;

  SkillLibrary(std::optional<std::filesystem::path> agentRoot, std::optional<std::filesystem::path> packRoot);
  // The application's resources folder: its "skills" and "TWSkills/skills".
  static SkillLibrary inResources(const std::filesystem::path& resourcesFolder);

  // Agent skills by name, then pack skills by name; a pack skill of an agent skill's name is hidden.
  std::vector<Entry> entries() const;
  std::optional<Entry> entry(const std::string& name) const;
  // SKILL.md, or another listed file of the skill. Throws AgentError (not_found, bad_input,
  // precondition_failed) or the file system's error.
  Skill read(const std::string& name, const std::optional<std::string>& file) const;

  static FrontMatter parseFrontMatter(const std::string& text);
  static std::string environmentFileText(const std::map<std::string, std::string>& variables);
  // Atomically, mode 0600. Throws the file system's error.
  static void writeEnvironment(const std::map<std::string, std::string>& variables, const std::filesystem::path& file);
  // The skill's regular files other than its top SKILL.md, hidden ones skipped, at most 300, sorted.
  static std::vector<std::string> fileList(const std::filesystem::path& folder);

 private:
  std::optional<std::filesystem::path> agentRoot_;
  std::optional<std::filesystem::path> packRoot_;
};

}  // namespace tw
