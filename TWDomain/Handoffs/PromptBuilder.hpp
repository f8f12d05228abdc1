#pragma once
// Turns a hand-off feature key into the prompt that starts one of the shipped skills, with what a
// caller needs around it: the skill command, whether the skill is shipped, the files it writes and
// where a pasted result goes back. Holds no state beyond the skills folder; the tables are built
// once and only read afterwards.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

enum class PasteBackKind { text, json, url };
std::string_view toString(PasteBackKind kind);
std::optional<PasteBackKind> pasteBackKindFromString(std::string_view text);

struct PromptResponse {
  std::string feature;
  std::string cwd;
  std::string skillCommand;
  bool skillAvailable = false;
  std::string prompt;
  std::string instructions;
  std::vector<std::string> targetFiles;
  std::string pasteBackEndpoint;
  PasteBackKind pasteBackKind = PasteBackKind::text;
  std::optional<std::string> schemaSubkey;
  bool operator==(const PromptResponse&) const = default;
};

struct WriteBackPrompt {
  std::string skillCommand;
  std::string skillFolder;
  bool skillAvailable = false;
  std::string prompt;
  std::vector<std::string> targetFiles;
  std::string markerPath;
  bool operator==(const WriteBackPrompt&) const = default;
};

class PromptBuilderError : public std::runtime_error {
 public:
  // The last three refuse text that would change a prompt pasted into another agent's session, or
  // a path built from it: a malformed locale or package name, or a line break or control character.
  enum class Case { unknownFeature, unknownPortfolioFeature, invalidPlatform, unknownField, invalidLocale,
                    invalidPackage, invalidText };

  static PromptBuilderError unknownFeature(const std::string& feature);
  static PromptBuilderError unknownPortfolioFeature(const std::string& feature);
  static PromptBuilderError invalidPlatform(const std::string& platform);
  static PromptBuilderError unknownField(const std::string& platform, const std::string& scope);
  static PromptBuilderError invalidLocale(const std::string& locale);
  static PromptBuilderError invalidPackage(const std::string& package);
  // `field` names the input ("appId", "params.sku", ...).
  static PromptBuilderError invalidText(const std::string& field);

  Case which;
  std::string field;  // the input at fault for the last three cases

 private:
  PromptBuilderError(Case which, const std::string& message, std::string field = {});
};

class PromptBuilder {
 public:
  // (app id, package name or "", locale or none) -> the prompt text; free of side effects.
  using PromptBody =
      std::function<std::string(const std::string& appId, const std::string& package, const std::optional<std::string>& locale)>;
  using PortfolioBody = std::function<std::string(const JSONValue& payload)>;

  struct FeatureSpec {
    std::string feature;
    std::string skillCommand;
    std::string skillFolder;
    std::string pasteBackEndpoint;
    PasteBackKind pasteBackKind = PasteBackKind::text;
    std::vector<std::string> targetFiles;
    PromptBody promptBody;
    std::optional<std::string> schemaSubkey;
  };

  struct PortfolioFeatureSpec {
    std::string feature;
    std::string skillCommand;
    std::string skillFolder;
    PortfolioBody promptBody;
  };

  struct WriteBackField {
    std::string key;
    std::string target;
    int limit = 0;
    std::string label;
  };

  struct SkillAnswer {
    bool available = false;
    std::string command;
    bool operator==(const SkillAnswer&) const = default;
  };

  static constexpr std::string_view unavailableCommand = "(unavailable)";
  static constexpr std::string_view defaultLocale = "en-US";

  // The shipped skills folder of the application's resources ("TWSkills/skills"), or none.
  static std::optional<std::filesystem::path> defaultSkillsRoot();

  PromptBuilder() : PromptBuilder(defaultSkillsRoot()) {}
  explicit PromptBuilder(std::optional<std::filesystem::path> skillsRoot) : skillsRoot_(std::move(skillsRoot)) {}
  const std::optional<std::filesystem::path>& skillsRoot() const { return skillsRoot_; }

  static const std::vector<FeatureSpec>& featureTable();
  static const FeatureSpec* featureSpec(std::string_view feature);
  static const std::vector<std::string>& featureKeys();
  static const std::vector<PortfolioFeatureSpec>& portfolioTable();
  static const PortfolioFeatureSpec* portfolioSpec(std::string_view feature);
  static const std::set<std::string, std::less<>>& portfolioFeatures();
  static const std::set<std::string, std::less<>>& ascLocaleFeatures();
  static const std::vector<WriteBackField>& iosWriteBackFields();
  static const std::vector<WriteBackField>& androidWriteBackFields();
  static const WriteBackField* writeBackField(const std::vector<WriteBackField>& table, std::string_view key);

  bool isSkillAvailable(std::string_view skillFolder) const;
  // None when no skill is known for the key.
  std::optional<SkillAnswer> skillFor(std::string_view feature,
                                      const std::optional<std::string>& platform = std::nullopt) const;

  // Throws PromptBuilderError (unknownFeature, invalidLocale, invalidPackage, invalidText).
  PromptResponse build(const std::string& appId, const std::string& feature, const std::filesystem::path& projectFolder,
                       const std::optional<std::string>& package = std::nullopt,
                       const std::optional<std::string>& locale = std::nullopt) const;
  // Throws PromptBuilderError::unknownPortfolioFeature.
  PromptResponse portfolioPrompt(const std::string& feature, const JSONValue& payload) const;
  // Throws PromptBuilderError (invalidPlatform, invalidLocale, unknownField, invalidPackage, invalidText).
  WriteBackPrompt writeBackPrompt(const std::string& appId, const std::string& platform, const std::string& locale,
                                  const std::string& scope,
                                  const std::optional<std::string>& package = std::nullopt) const;

  static std::string missingSkillPrompt(std::string_view skillCommand, std::string_view skillFolder);
  static std::string missingSkillInstructions(std::string_view skillFolder);
  // Indented JSON text with sorted keys and no final line feed.
  static std::string renderJSON(const JSONValue& value, int indentLevel = 0);
  static std::string languageName(const std::optional<std::string>& locale);
  // The prompt, then the user's trimmed context block between a header and a footer that make its
  // values the answers to the skill's questions; the prompt unchanged when the block is blank.
  static std::string appendingContextBlock(const std::string& prompt, std::string_view block);

  // What may enter a prompt or a path: a locale of the marker pattern, a package or bundle id of
  // letters, digits, dots, underscores and hyphens, and text without line breaks or control
  // characters. Each throws the matching PromptBuilderError.
  static void checkLocale(const std::string& locale);
  static void checkPackage(const std::string& package);
  static void checkSingleLine(std::string_view text, const std::string& field);
  // Line feeds and tabs pass (a block of the user's own notes); other control characters do not.
  static void checkBlock(std::string_view text, const std::string& field);

 private:
  std::optional<std::filesystem::path> skillsRoot_;
};

}  // namespace tw
