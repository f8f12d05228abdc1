#pragma once
#include <string>
#include <vector>

#include "agent-protocol/catalogue/CommandCatalog.hpp"

// What the catalogue tests share: tool names and traits as compact text, and short profile names.
namespace tw::catalogue_test {

using Names = std::vector<std::string>;

inline std::string joined(const Names& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
  return out;
}

// The traits in the compact form, with L for longPoll.
inline std::string traitText(const ToolTraits& traits) { return traits.letters() + (traits.longPoll ? " L" : ""); }

inline constexpr ToolProfile core = ToolProfile::core;
inline constexpr ToolProfile full = ToolProfile::full;

}  // namespace tw::catalogue_test
