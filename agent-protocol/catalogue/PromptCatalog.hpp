#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "agent-protocol/MCP.hpp"

namespace tw {

// The MCP prompts offered to agents: four guide prompts, then one prompt per hand-off feature.
// Built once on first use and read-only afterwards.
struct PromptCatalog {
  struct Feature {
    std::string name;
    std::string description;
    std::string scope;  // "app" or "portfolio"
    bool operator==(const Feature&) const = default;
  };

  static const std::vector<Feature>& features();
  static const std::set<std::string, std::less<>>& featureNames();
  static const std::vector<MCP::PromptDescriptor>& guidePrompts();
  static const std::vector<MCP::PromptArgument>& featureArguments();
  static const std::vector<MCP::PromptDescriptor>& all();

  // The guide prompt of exactly that name; feature prompts are found through feature().
  static const MCP::PromptDescriptor* prompt(std::string_view name);
  // The first feature of exactly that name.
  static const Feature* feature(std::string_view name);
};

}  // namespace tw
