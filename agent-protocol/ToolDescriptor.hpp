#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "agent-protocol/JSONSchema.hpp"

namespace tw {

// What kind of action a tool is.
struct ToolTraits {
  bool readOnly = false;
  bool destructive = false;
  bool idempotent = false;
  bool openWorld = false;
  bool returnsJob = false;
  bool handoff = false;
  std::optional<std::string> jobKind;
  std::vector<std::string> phases;
  std::optional<std::string> mutation;
  std::vector<std::string> secretParams;
  bool longPoll = false;
  bool allowedBeforeReady = false;

  // "R", else "D", else "W"; then I, O, J, H as they apply; joined by single spaces.
  std::string letters() const;
  bool isSecret(std::string_view parameter) const;

  bool operator==(const ToolTraits&) const = default;
};

// Which connection profiles are offered a tool.
enum class ToolProfile { core, full, coreHelper };
std::string toString(ToolProfile profile);
// Exactly "core", "full" or "coreHelper".
std::optional<ToolProfile> toolProfileFromString(std::string_view text);

// A tool's command-line form: tw GROUP [VERB] [POSITIONALS...].
struct CLIForm {
  std::string group;
  std::optional<std::string> verb;
  std::vector<std::string> positionals;

  // "tw", the group and the verb when present, joined by single spaces.
  std::string commandText() const;
  bool operator==(const CLIForm&) const = default;
};

struct ToolAnnotations {
  bool readOnlyHint = false;
  bool destructiveHint = false;
  bool idempotentHint = false;
  bool openWorldHint = false;
  JSONValue jsonValue() const;
  bool operator==(const ToolAnnotations&) const = default;
};

struct ToolDescriptor {
  std::string name;
  std::string title;
  std::string description;
  JSONSchema inputSchema;
  ToolTraits traits;
  ToolProfile profile = ToolProfile::full;
  CLIForm cli;

  ToolAnnotations annotations() const;
  // The MCP tool object of tools/list.
  JSONValue mcpJSON() const;
  // The fuller entry of `describe` and of the catalogue hash.
  JSONValue listingEntry() const;

  // A descriptor read back from a tools/list tool object. What that object does not carry is
  // filled the way the catalogue fills it by default: the form follows from the name, a required
  // "appId" is the one positional, the profile is full, and no parameter is marked secret.
  static std::optional<ToolDescriptor> fromMCPJSON(const JSONValue& tool);

  bool operator==(const ToolDescriptor&) const = default;
};

}  // namespace tw
