#pragma once
// The hand-off prompts of the store-art and questionnaire features, built from the parameters an
// agent or the window passes: every value is checked before it enters a prompt that another
// agent will act on.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "TWCore/JSONValue.hpp"
#include "TWDomain/AppSummary.hpp"

namespace tw {

struct AssetHandoffPrompts {
  AssetHandoffPrompts() = delete;
  using Params = JSONValue::Object;

  struct Built {
    std::string text{};
    std::string skillCommand{};
    bool operator==(const Built&) const = default;
  };

  // questionnaire_fill_chrome: `platform` (default android when the app has it, else ios).
  static Built questionnaireFill(const AppSummary& app, const std::filesystem::path& cwd, const Params& params,
                                 const std::optional<std::string>& googleAccount);
  // regen_assets: `targetStore`, `platform`, and either `target` {slot|slots, index, locale,
  // filename, sourceDir} or `slots`.
  static Built regenAssets(const AppSummary& app, const Params& params);
  // gpt_image2: `platform`, `optionIds`, `referenceImages` [{label, slot, paths}], `locale`,
  // `contextBlock` or `context`, `text` (the brief) and `extraPrompt`.
  static Built gptImage2(const AppSummary& app, const Params& params);

  // Throw bad_input naming `field`: a one-line value may hold no control character at all, a
  // block no control character but tab and line breaks.
  static void checkSingleLine(std::string_view text, std::string_view field);
  static void checkBlock(std::string_view text, std::string_view field);
};

}  // namespace tw
