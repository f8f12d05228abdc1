#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent-protocol/MCP.hpp"

namespace tw {

// The MCP resources under "tw://": three guides, two live status documents and the shipped
// skills, with the one skill template.
struct ResourceCatalog {
  static constexpr std::string_view scheme = "tw://";
  static constexpr std::string_view getStartedURI = "tw://guide/get-started";
  static constexpr std::string_view firstAppURI = "tw://guide/first-app";
  static constexpr std::string_view extrasURI = "tw://guide/extras";
  static constexpr std::string_view setupStatusURI = "tw://setup/status";
  static constexpr std::string_view extrasStatusURI = "tw://setup/extras";
  static constexpr std::string_view skillsURI = "tw://skills";
  // The shipped skills that hold the get-started playbook and the optional-features guide.
  static constexpr std::string_view getStartedSkill = "kel-app-to-stores";
  static constexpr std::string_view extrasSkill = "kel-tidewell-extras";

  // What a resource URI names.
  struct Target {
    enum class Kind { getStarted, firstApp, extras, setupStatus, extrasStatus, skillsIndex, skill };
    Kind kind = Kind::getStarted;
    std::string skillName;  // only for `skill`

    // Empty when the URI names no resource. Exact comparison; nothing is decoded.
    static std::optional<Target> fromURI(std::string_view uri);
    static Target skill(std::string name) { return Target{Kind::skill, std::move(name)}; }
    bool operator==(const Target&) const = default;
  };

  static const std::vector<MCP::ResourceDescriptor>& resources();
  static const std::vector<MCP::ResourceTemplate>& templates();
  // "tw://skills/" followed by the name, unchecked.
  static std::string skillURI(std::string_view name);
};

}  // namespace tw
