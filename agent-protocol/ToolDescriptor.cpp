#include "agent-protocol/ToolDescriptor.hpp"

#include <algorithm>

#include "agent-protocol/CLIGrammar.hpp"

namespace tw {

namespace {

JSONValue stringArray(const std::vector<std::string>& values) {
  JSONValue::Array list;
  list.reserve(values.size());
  for (const auto& value : values) list.emplace_back(value);
  return JSONValue(std::move(list));
}

bool boolMember(const JSONValue* object, std::string_view key) {
  if (object == nullptr) return false;
  const JSONValue* member = (*object)[key];
  return member != nullptr && member->boolValue().value_or(false);
}

}  // namespace

std::string ToolTraits::letters() const {
  std::string out = readOnly ? "R" : destructive ? "D" : "W";
  if (idempotent) out += " I";
  if (openWorld) out += " O";
  if (returnsJob) out += " J";
  if (handoff) out += " H";
  return out;
}

bool ToolTraits::isSecret(std::string_view parameter) const {
  return std::find(secretParams.begin(), secretParams.end(), parameter) != secretParams.end();
}

std::string toString(ToolProfile profile) {
  switch (profile) {
    case ToolProfile::core: return "core";
    case ToolProfile::full: return "full";
    case ToolProfile::coreHelper: return "coreHelper";
  }
  return "full";
}

std::optional<ToolProfile> toolProfileFromString(std::string_view text) {
  if (text == "core") return ToolProfile::core;
  if (text == "full") return ToolProfile::full;
  if (text == "coreHelper") return ToolProfile::coreHelper;
  return std::nullopt;
}

std::string CLIForm::commandText() const {
  std::string out = "tw " + group;
  if (verb) out += " " + *verb;
  return out;
}

JSONValue ToolAnnotations::jsonValue() const {
  return JSONValue::object({{"readOnlyHint", JSONValue(readOnlyHint)},
                            {"destructiveHint", JSONValue(destructiveHint)},
                            {"idempotentHint", JSONValue(idempotentHint)},
                            {"openWorldHint", JSONValue(openWorldHint)}});
}

ToolAnnotations ToolDescriptor::annotations() const {
  return ToolAnnotations{traits.readOnly, traits.destructive, traits.idempotent, traits.openWorld};
}

JSONValue ToolDescriptor::mcpJSON() const {
  return JSONValue::object({{"name", JSONValue(name)},
                            {"title", JSONValue(title)},
                            {"description", JSONValue(description)},
                            {"inputSchema", inputSchema.jsonValue()},
                            {"annotations", annotations().jsonValue()}});
}

JSONValue ToolDescriptor::listingEntry() const {
  JSONValue entry = mcpJSON();
  entry.set("profile", JSONValue(toString(profile)));
  entry.set("hints", JSONValue(traits.letters()));
  entry.set("cli", JSONValue::object({{"command", JSONValue(cli.commandText())},
                                      {"positionals", stringArray(cli.positionals)}}));
  if (traits.jobKind) {
    entry.set("job", JSONValue::object({{"kind", JSONValue(*traits.jobKind)},
                                        {"phases", stringArray(traits.phases)}}));
  }
  if (traits.longPoll) entry.set("longPoll", JSONValue(true));
  if (!traits.secretParams.empty()) entry.set("secretParams", stringArray(traits.secretParams));
  return entry;
}

std::optional<ToolDescriptor> ToolDescriptor::fromMCPJSON(const JSONValue& tool) {
  const JSONValue* nameValue = tool["name"];
  auto name = nameValue ? nameValue->stringValue() : std::nullopt;
  if (!name || name->empty()) return std::nullopt;
  ToolDescriptor descriptor;
  descriptor.name = *name;
  if (const JSONValue* title = tool["title"]) descriptor.title = title->stringValue().value_or("");
  if (const JSONValue* description = tool["description"]) {
    descriptor.description = description->stringValue().value_or("");
  }
  if (const JSONValue* schema = tool["inputSchema"]) descriptor.inputSchema = JSONSchema::fromJSON(*schema);
  const JSONValue* annotations = tool["annotations"];
  descriptor.traits.readOnly = boolMember(annotations, "readOnlyHint");
  descriptor.traits.destructive = boolMember(annotations, "destructiveHint");
  descriptor.traits.idempotent = boolMember(annotations, "idempotentHint");
  descriptor.traits.openWorld = boolMember(annotations, "openWorldHint");
  auto [group, verb] = CLIGrammar::defaultForm(descriptor.name);
  descriptor.cli.group = std::move(group);
  descriptor.cli.verb = std::move(verb);
  const SchemaProperty* appId = descriptor.inputSchema.property("appId");
  if (appId != nullptr && appId->required) descriptor.cli.positionals = {"appId"};
  return descriptor;
}

}  // namespace tw
