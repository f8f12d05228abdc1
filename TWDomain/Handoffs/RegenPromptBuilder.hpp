#pragma once
// The prompts that ask a coding agent to run the shipped store-art skill: the full asset set, a
// subset of slots re-rendered from the saved design, or one target image; and the block of the
// user's own answers that any skill prompt may end with.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWDomain/AppSummary.hpp"

namespace tw {

struct RegenPromptBuilder {
  RegenPromptBuilder() = delete;

  enum class TargetStore { playStore, appStore, both };

  struct Target {
    // One slot, or the same screenshot index across several device slots.
    struct Slot {
      bool multi = false;
      std::vector<std::string> names{};
      static Slot single(std::string name) { return {false, {std::move(name)}}; }
      static Slot multiple(std::vector<std::string> names) { return {true, std::move(names)}; }
      bool operator==(const Slot&) const = default;
    };

    Slot slot;
    std::optional<std::int64_t> index{};  // 1-based
    std::optional<std::string> locale{};
    std::optional<std::string> filename{};
    std::optional<std::string> sourceDir{};  // under store-assets/, no trailing slash
    bool operator==(const Target&) const = default;
  };

  static std::string_view rawValue(TargetStore store);
  // Exactly "playStore", "appStore" or "both".
  static std::optional<TargetStore> targetStoreFromRaw(std::string_view raw);
  static const std::vector<TargetStore>& allTargetStores();
  static std::string_view pickerLabel(TargetStore store);
  static std::string_view promptPhrase(TargetStore store);
  static std::string_view outputFolders(TargetStore store);

  static const std::vector<std::string>& playSlots();
  static const std::vector<std::string>& androidDeviceSlots();
  static const std::vector<std::string>& iosDeviceSlots();
  static const std::map<std::string, std::string>& iosToPlaySlot();
  static const std::map<std::string, std::string>& slotDisplayNames();
  static const std::map<std::string, std::string>& deviceLabels();
  static const std::map<std::string, std::string>& sourceFolders();

  // Whether the skill can render the slot at all.
  static bool supportsSlot(std::string_view slot);

  // Without slots the full interactive set; with a list (even an empty one) that subset.
  static std::string assetSetPrompt(const AppSummary& app, TargetStore store,
                                    const std::optional<std::vector<std::string>>& slots);
  static std::string targetPrompt(const AppSummary& app, const Target& target, TargetStore store);
};

}  // namespace tw
