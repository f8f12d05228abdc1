#pragma once
// Store-image prompts: the eight slots an image model can be asked for, the split of a choice of
// slots into batches with the text the user copies to GPT Image 2, and the one prompt that has
// Codex make the images and write them straight into the project's store-assets folders.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Assets/AssetSlots.hpp"

namespace tw {

struct LocaleMetadata;

struct PromptAssetOption {
  enum class Kind { icon, feature, screenshots };

  std::string id{};  // "ios.appStoreIcon1024"
  Platform platform = Platform::android;
  std::string slot{};
  std::string label{};
  std::string shortLabel{};
  Kind kind = Kind::icon;
  std::optional<std::int64_t> fixedCount{};  // none for screenshots: their count follows the attachments
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string sourceDir{};  // under store-assets/
  std::int64_t maxFiles = 1;
  bool singleFile = false;
  std::string inputHint{};

  bool operator==(const PromptAssetOption&) const = default;
};

std::string_view toString(PromptAssetOption::Kind kind);
std::optional<PromptAssetOption::Kind> promptAssetKindFromString(std::string_view raw);

struct PromptBatch {
  std::string label{};
  std::string outputLabel{};
  std::string text{};
  std::vector<PromptAssetOption> options{};
  bool operator==(const PromptBatch&) const = default;
};

struct CodexReferenceGroup {
  std::string label{};
  std::string slot{};
  std::vector<std::string> paths{};  // absolute paths of staged copies
  bool operator==(const CodexReferenceGroup&) const = default;
};

struct CodexAssetPromptOptions {
  std::optional<std::string> extraPrompt{};
  std::vector<CodexReferenceGroup> references{};
  bool operator==(const CodexAssetPromptOptions&) const = default;
};

struct GptImage2Prompt {
  GptImage2Prompt() = delete;

  static const std::vector<std::string>& iosOptionIDs();
  static const std::vector<std::string>& androidOptionIDs();

  // The eight options in table order; rows whose slot is in `specs` take its sizes and folders.
  static std::vector<PromptAssetOption> options(const std::map<std::string, SlotSpec>& specs);
  // The ids of the platform's options, narrowed to `slots` when that list is given and not empty.
  static std::set<std::string> selectedIDs(Platform platform, const std::vector<PromptAssetOption>& options,
                                           const std::optional<std::vector<std::string>>& slots);

  static std::vector<PromptBatch> batches(const AppSummary& app, const std::vector<PromptAssetOption>& options,
                                          std::string_view locale, std::string_view about);
  static std::string batchPrompt(const AppSummary& app, const std::vector<PromptAssetOption>& options,
                                 std::string_view locale, std::int64_t batch, std::int64_t batchCount,
                                 std::string_view about);
  static std::string optionLine(const PromptAssetOption& option);
  static std::string optionOutputLabel(const PromptAssetOption& option);
  static std::string batchOutputLabel(std::int64_t fixedOutputs, bool screenshots);

  // The default "About this app" text from the listing of the locale shown, else the app's own
  // description; empty when there is none.
  static std::string listingContext(const AppSummary& app, Platform platform, const LocaleMetadata* listing);
  // Asks a coding agent to write that description from the project instead.
  static std::string contextPrompt(const AppSummary& app, Platform platform, std::string_view locale);

  // The file a single-file slot is written to.
  static std::string outputFileName(const PromptAssetOption& option);
  static std::string codexPrompt(const AppSummary& app, const std::vector<PromptAssetOption>& options,
                                 std::string_view locale, std::string_view context, std::string_view brief,
                                 const CodexAssetPromptOptions& extras);
};

}  // namespace tw
