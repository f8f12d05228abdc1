#include <algorithm>

#include "agent-protocol/CLIGrammar.hpp"
#include "agent-protocol/NumberText.hpp"
#include "agent-protocol/UnicodeText.hpp"
#include "agent-protocol/WireJSON.hpp"

namespace tw {

namespace {

constexpr std::size_t kVerbColumn = 28;

// Padded with spaces, or cut, to exactly `width` characters.
std::string fitted(std::string_view text, std::size_t width) {
  auto points = UnicodeText::codePoints(text);
  std::string out;
  for (std::size_t i = 0; i < std::min(points.size(), width); ++i) out += UnicodeText::utf8(points[i]);
  if (points.size() < width) out.append(width - points.size(), ' ');
  return out;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string scalarText(const JSONValue& value) {
  switch (value.kind()) {
    case JSONValue::Kind::Bool: return *value.boolValue() ? "true" : "false";
    case JSONValue::Kind::Int: return NumberText::integer(*value.intValue());
    case JSONValue::Kind::Double: return NumberText::floating(*value.doubleValue());
    case JSONValue::Kind::String: return *value.stringValue();
    default: return CLIGrammar::jsonText(value);
  }
}

std::string valueHint(const SchemaProperty& property, const std::string& flag) {
  const SchemaType& type = property.type;
  switch (type.kind) {
    case SchemaType::Kind::string:
      return property.enumValues ? " <" + joined(*property.enumValues, "|") + ">" : " <text>";
    case SchemaType::Kind::integer: return " <int>";
    case SchemaType::Kind::number: return " <number>";
    case SchemaType::Kind::boolean: return "";
    case SchemaType::Kind::object: return "-json <json> | --" + flag + "-file <path>";
    case SchemaType::Kind::array:
      return type.item == SchemaType::ArrayItem::object ? "-json <json>" : " a,b,c";
  }
  return "";
}

// A copy of the arguments of a "call" with the called tool's secrets (or, when that tool is
// unknown, every value) replaced.
JSONValue redactedCallArguments(const JSONValue& args, const JSONValue& arguments,
                                const std::vector<ToolDescriptor>* catalog) {
  const JSONValue::Object* members = args.objectValue();
  if (members == nullptr) return args.kind() == JSONValue::Kind::Null ? args : JSONValue(CLIGrammar::redactedText);
  const ToolDescriptor* inner = nullptr;
  const JSONValue* toolName = arguments["tool"];
  if (catalog != nullptr && toolName != nullptr && toolName->stringValue()) {
    for (const auto& candidate : *catalog) {
      if (candidate.name == *toolName->stringValue()) inner = &candidate;
    }
  }
  JSONValue::Object copy;
  for (const auto& [key, value] : *members) {
    bool secret = inner == nullptr || inner->traits.isSecret(key);
    copy.insert_or_assign(key, secret ? JSONValue(CLIGrammar::redactedText) : value);
  }
  return JSONValue(std::move(copy));
}

}  // namespace

std::string CLIGrammar::jsonText(const JSONValue& value) { return WireJSON::encodeOrEmptyObject(value); }

const SchemaProperty* CLIGrammar::fileTwin(const ToolDescriptor& tool, std::string_view parameter) {
  return tool.inputSchema.property(std::string(parameter) + "File");
}

std::map<std::string, std::vector<ToolDescriptor>> CLIGrammar::grouped(const std::vector<ToolDescriptor>& tools) {
  std::map<std::string, std::vector<ToolDescriptor>> groups;
  for (const auto& tool : tools) groups[tool.cli.group].push_back(tool);
  return groups;
}

std::string CLIGrammar::listing(const std::vector<ToolDescriptor>& tools) {
  std::vector<std::string> lines;
  for (auto& [group, members] : grouped(tools)) {
    lines.push_back(group);
    std::stable_sort(members.begin(), members.end(), [](const ToolDescriptor& a, const ToolDescriptor& b) {
      return a.cli.verb.value_or("") < b.cli.verb.value_or("");
    });
    for (const auto& tool : members) {
      std::string verb = tool.cli.verb ? "  " + *tool.cli.verb : std::string("  (no verb)");
      lines.push_back(fitted(verb, kVerbColumn) + " " + tool.title);
    }
  }
  return joined(lines, "\n");
}

std::string CLIGrammar::usage(const ToolDescriptor& tool) {
  std::vector<std::string> lines;
  std::string form = tool.cli.commandText();
  for (const auto& name : tool.cli.positionals) {
    const SchemaProperty* property = tool.inputSchema.property(name);
    form += property != nullptr && property->required ? " <" + flagName(name) + ">" : " [" + flagName(name) + "]";
  }
  lines.push_back(form);
  lines.push_back("  " + tool.description);
  lines.push_back("  tool: " + tool.name + " \u00b7 hints: " + tool.traits.letters() +
                  " \u00b7 profile: " + toString(tool.profile));
  for (const auto& property : tool.inputSchema.properties) {
    std::string flag = flagName(property.name);
    lines.push_back("  --" + flag + valueHint(property, flag) + (property.required ? " (required)" : ""));
    lines.push_back("      " + property.description);
    if (tool.traits.isSecret(property.name)) {
      // A literal secret on a command line shows in the process list and the shell history.
      if (fileTwin(tool, property.name) != nullptr) {
        lines.push_back("      secret: never echoed; prefer --" + flagName(property.name + "File") +
                        " <path>, which keeps it out of the process list and shell history");
      } else {
        lines.push_back("      secret: never echoed");
      }
    }
  }
  if (tool.traits.destructive) lines.push_back("  --yes  sets confirm: true");
  if (tool.traits.returnsJob) lines.push_back("  --follow  stream the job until it finishes");
  return joined(lines, "\n");
}

std::vector<std::string> CLIGrammar::render(const ToolDescriptor& tool, const JSONValue& arguments,
                                            const Globals& globals, const std::vector<ToolDescriptor>* catalog) {
  std::vector<std::string> out{tool.cli.group};
  if (tool.cli.verb) out.push_back(*tool.cli.verb);
  const JSONValue::Object* members = arguments.kind() == JSONValue::Kind::Object ? arguments.objectValue() : nullptr;
  std::set<std::string> used;
  auto shown = [&tool](const std::string& name, std::string text) {
    return tool.traits.isSecret(name) ? std::string(redactedText) : std::move(text);
  };
  if (members != nullptr) {
    for (const auto& name : tool.cli.positionals) {
      const JSONValue* value = arguments[name];
      if (value == nullptr) break;
      out.push_back(shown(name, scalarText(*value)));
      used.insert(name);
    }
    if (tool.name == "call") {
      if (const JSONValue* args = arguments["args"]) {
        out.push_back("--json");
        out.push_back(jsonText(redactedCallArguments(*args, arguments, catalog)));
        used.insert("args");
      }
    }
    for (const auto& property : tool.inputSchema.properties) {
      if (used.count(property.name)) continue;
      const JSONValue* value = arguments[property.name];
      if (value == nullptr) continue;
      std::string flag = "--" + flagName(property.name);
      const SchemaType& type = property.type;
      if (type.kind == SchemaType::Kind::boolean) {
        bool on = value->kind() == JSONValue::Kind::Bool && *value->boolValue();
        out.push_back(on ? flag : "--no-" + flagName(property.name));
      } else if (type.kind == SchemaType::Kind::object || (type.isArray() && type.item == SchemaType::ArrayItem::object)) {
        out.push_back(flag + "-json");
        out.push_back(shown(property.name, jsonText(*value)));
      } else if (type.isArray()) {
        std::vector<std::string> texts;
        if (const JSONValue::Array* elements = value->arrayValue(); value->kind() == JSONValue::Kind::Array && elements) {
          for (const auto& element : *elements) texts.push_back(scalarText(element));
        }
        out.push_back(flag);
        out.push_back(shown(property.name, joined(texts, ",")));
      } else {
        out.push_back(flag);
        out.push_back(shown(property.name, scalarText(*value)));
      }
    }
  }
  if (globals.json) out.push_back("--json");
  if (globals.yes) out.push_back("--yes");
  if (globals.follow) out.push_back("--follow");
  if (globals.quiet) out.push_back("--quiet");
  if (globals.noAutolaunch) out.push_back("--no-autolaunch");
  if (globals.socket) {
    out.push_back("--socket");
    out.push_back(*globals.socket);
  }
  if (globals.timeout) {
    out.push_back("--timeout");
    out.push_back(NumberText::floating(*globals.timeout));
  }
  if (globals.profile) {
    out.push_back("--profile");
    out.push_back(*globals.profile);
  }
  return out;
}

}  // namespace tw
