#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "agent-protocol/JSONSchema.hpp"
#include "agent-protocol/ToolDescriptor.hpp"

namespace tw {

// A long operation's job: its kind and its phases in order.
struct CatalogJob {
  std::string kind{};
  std::vector<std::string> phases{};
};

// The inputs of CommandCatalog::makeDescriptor that most tools leave at their defaults.
struct DescriptorExtras {
  // Absent: a required "appId" is the one positional, otherwise there are none.
  std::optional<std::vector<std::string>> positionals{};
  std::optional<CatalogJob> job{};
  std::optional<std::string> mutation{};
  std::vector<std::string> secretParams{};
  bool allowedBeforeReady = false;
};

// The one static catalogue of every agent tool. Every value is built once on first use (under
// the function-local static guard) and read-only afterwards, so it is safe from any thread.
struct CommandCatalog {
  using Job = CatalogJob;
  using Extras = DescriptorExtras;

  // Every descriptor in catalogue order.
  static const std::vector<ToolDescriptor>& all();
  // Exact lookup by name (case and every character count); nullptr when no tool has the name.
  static const ToolDescriptor* descriptor(std::string_view name);
  // What a client of the profile is offered: "core" sees the core tools plus describe and call,
  // anything else sees every tool but those two. A new list per call.
  static std::vector<ToolDescriptor> tools(std::string_view profile);
  // 64 lower-case hex digits: SHA-256 of the compact JSON array of every listing entry.
  static const std::string& catalogHash();
  static const std::vector<std::string>& destructiveToolNames();
  static const std::string& serverInstructions();

  // Trait letters: R readOnly, D destructive, I idempotent, O openWorld, J returnsJob, H handoff,
  // L longPoll, separated by blanks; W and any other piece set nothing.
  static ToolDescriptor makeDescriptor(std::string name, std::string title, std::string description,
                                       std::vector<SchemaProperty> properties, std::string_view traitLetters,
                                       ToolProfile profile, Extras extras = {});
  // The SHA-256 text the catalogue hash uses, over any list of descriptors.
  static std::string hashOf(const std::vector<ToolDescriptor>& descriptors);

  // Shared parameter definitions.
  static const SchemaProperty& appIdParam();
  static const SchemaProperty& portfolioAppIdParam();
  static const SchemaProperty& platformParam();
  static const SchemaProperty& platformOrBothParam();
  static const SchemaProperty& localeOrAllParam();
  static const SchemaProperty& localeParam();
  static const SchemaProperty& confirmParam();
  static const SchemaProperty& variantConfirmParam();
  static const SchemaProperty& dryRunParam();
  static const SchemaProperty& portfolioParam();
  static const SchemaProperty& agentKindParam();
  static const SchemaProperty& timeoutSecParam();
  // appId, platform, lane, bumpVersion, customVersion, iosVersionChoice, rolloutPct,
  // waitForProcessingSeconds, skipPreflight, uploadCategories, selection.
  static const std::vector<SchemaProperty>& deployParams();

  // Property makers for the recurring shapes.
  static SchemaProperty boolParam(std::string name, std::string description, bool required,
                                  std::optional<JSONValue> defaultValue);
  // An array of strings whose every item is one of the allowed values.
  static SchemaProperty choicesParam(std::string name, std::string description, bool required,
                                     std::vector<std::string> allowedValues);
  static SchemaProperty exampleParam(std::string name, std::string description, bool required,
                                     std::optional<JSONValue> example, SchemaType type);
  // "include": the description followed by " One of: a, b, c."
  static SchemaProperty includeParam(std::vector<std::string> allowedValues, std::string description);
};

}  // namespace tw
