#include "agent-protocol/CLIGrammar.hpp"

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "agent-protocol/NumberText.hpp"
#include "agent-protocol/UnicodeText.hpp"
#include "agent-protocol/WireJSON.hpp"

namespace tw {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool beginsJSONContainer(std::string_view text) { return startsWith(text, "{") || startsWith(text, "["); }

bool isObjectLike(const SchemaType& type) {
  return type.kind == SchemaType::Kind::object ||
         (type.isArray() && type.item == SchemaType::ArrayItem::object);
}

std::optional<std::string> readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return buffer.str();
}

}  // namespace

CLIGrammar::ParseError::ParseError(Kind kind, std::vector<std::string> words, std::string flag, std::string message)
    : kind_(kind), words_(std::move(words)), flag_(std::move(flag)), message_(std::move(message)) {
  text_ = text();
}

CLIGrammar::ParseError CLIGrammar::ParseError::unknownCommand(std::vector<std::string> words) {
  return ParseError(Kind::unknownCommand, std::move(words), {}, {});
}
CLIGrammar::ParseError CLIGrammar::ParseError::unknownFlag(std::string flag) {
  return ParseError(Kind::unknownFlag, {}, std::move(flag), {});
}
CLIGrammar::ParseError CLIGrammar::ParseError::missingValue(std::string flag) {
  return ParseError(Kind::missingValue, {}, std::move(flag), {});
}
CLIGrammar::ParseError CLIGrammar::ParseError::invalidValue(std::string flag, std::string message) {
  return ParseError(Kind::invalidValue, {}, std::move(flag), std::move(message));
}
CLIGrammar::ParseError CLIGrammar::ParseError::tooManyPositionals(std::string token) {
  return ParseError(Kind::tooManyPositionals, {}, std::move(token), {});
}
CLIGrammar::ParseError CLIGrammar::ParseError::emptyCommand() { return ParseError(Kind::emptyCommand, {}, {}, {}); }

std::string CLIGrammar::ParseError::text() const {
  switch (kind_) {
    case Kind::unknownCommand: {
      std::string joined;
      for (std::size_t i = 0; i < words_.size(); ++i) joined += (i ? " " : "") + words_[i];
      return "unknown command: " + joined + " (try `tw tools`)";
    }
    case Kind::unknownFlag: return "unknown flag: " + flag_;
    case Kind::missingValue: return flag_ + " needs a value";
    case Kind::invalidValue: return flag_ + ": " + message_;
    case Kind::tooManyPositionals: return "unexpected argument: " + flag_;
    case Kind::emptyCommand: return "no command given (try `tw help`)";
  }
  return {};
}

const std::set<std::string>& CLIGrammar::globalFlags() {
  static const std::set<std::string> flags{"--json",  "--socket", "--no-autolaunch", "--timeout",
                                           "--quiet", "--yes",    "--follow",        "--profile"};
  return flags;
}

const std::map<std::string, std::string>& CLIGrammar::commandAliases() {
  static const std::map<std::string, std::string> aliases{{"events", "events_wait"}};
  return aliases;
}

std::pair<std::string, std::optional<std::string>> CLIGrammar::defaultForm(std::string_view toolName) {
  auto underscore = toolName.find('_');
  if (underscore == std::string_view::npos) return {std::string(toolName), std::nullopt};
  std::string verb(toolName.substr(underscore + 1));
  for (char& c : verb) {
    if (c == '_') c = '-';
  }
  if (verb.empty()) return {std::string(toolName.substr(0, underscore)), std::nullopt};
  return {std::string(toolName.substr(0, underscore)), verb};
}

const ToolDescriptor* CLIGrammar::lookup(std::string_view group, const std::optional<std::string>& verb,
                                         const std::vector<ToolDescriptor>& catalog) {
  for (const auto& tool : catalog) {
    if (tool.cli.group == group && tool.cli.verb == verb) return &tool;
  }
  return nullptr;
}

std::string CLIGrammar::flagName(std::string_view parameter) {
  std::string out;
  for (char32_t c : UnicodeText::codePoints(parameter)) {
    if (UnicodeText::isUppercase(c)) {
      out += "-" + UnicodeText::lowercased(c);
    } else {
      out += UnicodeText::utf8(c);
    }
  }
  return out;
}

std::string CLIGrammar::parameterName(std::string_view flag) {
  std::string out;
  bool upperNext = false;
  for (char32_t c : UnicodeText::codePoints(flag)) {
    if (c == U'-') {
      upperNext = true;
      continue;
    }
    out += upperNext ? UnicodeText::uppercased(c) : UnicodeText::utf8(c);
    upperNext = false;
  }
  return out;
}

CLIGrammar::Invocation CLIGrammar::parse(const std::vector<std::string>& arguments,
                                         const std::vector<ToolDescriptor>& catalog) {
  if (arguments.empty()) throw ParseError::emptyCommand();

  const ToolDescriptor* chosen = nullptr;
  std::size_t index = 0;
  const std::string& first = arguments[0];
  if (auto alias = commandAliases().find(first); alias != commandAliases().end()) {
    for (const auto& tool : catalog) {
      if (tool.name == alias->second) {
        chosen = &tool;
        index = 1;
        if (arguments.size() > 1 && tool.cli.verb && arguments[1] == *tool.cli.verb) index = 2;
        break;
      }
    }
  }
  if (chosen == nullptr && arguments.size() >= 2 && !startsWith(arguments[1], "-")) {
    chosen = lookup(first, arguments[1], catalog);
    index = 2;
  }
  if (chosen == nullptr) {
    chosen = lookup(first, std::nullopt, catalog);
    index = 1;
  }
  if (chosen == nullptr) {
    std::vector<std::string> words{first};
    if (arguments.size() > 1) words.push_back(arguments[1]);
    throw ParseError::unknownCommand(std::move(words));
  }

  const ToolDescriptor& tool = *chosen;
  const JSONSchema& schema = tool.inputSchema;
  Invocation invocation;
  invocation.tool = tool;
  JSONValue& args = invocation.arguments;
  Globals& globals = invocation.globals;
  std::map<std::string, std::vector<JSONValue>> lists;
  std::size_t positional = 0;
  bool yesMark = false;

  while (index < arguments.size()) {
    const std::string& token = arguments[index++];
    if (!startsWith(token, "--")) {
      if (positional >= tool.cli.positionals.size()) throw ParseError::tooManyPositionals(token);
      const std::string& name = tool.cli.positionals[positional++];
      const SchemaProperty* property = schema.property(name);
      if (property == nullptr) throw ParseError::tooManyPositionals(token);
      args.set(name, coerce(token, *property, name));
      continue;
    }

    auto equals = token.find('=');
    std::string option = equals == std::string::npos ? token : token.substr(0, equals);
    std::optional<std::string> inlineValue;
    if (equals != std::string::npos) inlineValue = token.substr(equals + 1);
    auto takeValue = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (index < arguments.size()) return arguments[index++];
      throw ParseError::missingValue(option);
    };

    if (globalFlags().count(option)) {
      if (option == "--json") {
        std::optional<std::string> text;
        if (inlineValue) {
          if (beginsJSONContainer(*inlineValue)) text = *inlineValue;
        } else if (index < arguments.size() && beginsJSONContainer(arguments[index])) {
          text = arguments[index++];
        }
        if (!text) {
          globals.json = true;
          continue;
        }
        auto value = WireJSON::parse(*text);
        if (!value) throw ParseError::invalidValue(option, "not valid JSON");
        if (tool.name == "call") {
          args.set("args", std::move(*value));
        } else {
          const JSONValue::Object* members = value->objectValue();
          if (value->kind() != JSONValue::Kind::Object || members == nullptr) {
            throw ParseError::invalidValue(option, "expected a JSON object");
          }
          for (const auto& [key, member] : *members) args.set(key, member);
        }
      } else if (option == "--socket") {
        globals.socket = takeValue();
      } else if (option == "--no-autolaunch") {
        globals.noAutolaunch = true;
      } else if (option == "--timeout") {
        std::string value = takeValue();
        auto seconds = NumberText::parseDouble(value);
        if (!seconds || !std::isfinite(*seconds) || *seconds <= 0 || *seconds > maxTimeoutSeconds) {
          throw ParseError::invalidValue(option, "expected seconds (0 < t \u2264 86400)");
        }
        globals.timeout = *seconds;
      } else if (option == "--quiet") {
        globals.quiet = true;
      } else if (option == "--yes") {
        globals.yes = true;
        yesMark = true;
      } else if (option == "--follow") {
        globals.follow = true;
      } else if (option == "--profile") {
        globals.profile = takeValue();
      }
      continue;
    }

    std::string word = option.substr(2);
    if (startsWith(word, "no-")) {
      std::string name = parameterName(word.substr(3));
      const SchemaProperty* property = schema.property(name);
      if (property != nullptr && property->type.kind == SchemaType::Kind::boolean) {
        args.set(name, JSONValue(false));
        continue;
      }
    }
    if (endsWith(word, "-json") || endsWith(word, "-file")) {
      std::string name = parameterName(word.substr(0, word.size() - 5));
      const SchemaProperty* property = schema.property(name);
      if (property != nullptr && isObjectLike(property->type)) {
        std::string value = takeValue();
        std::string text;
        if (endsWith(word, "-file")) {
          auto content = readWholeFile(value);
          if (!content) throw ParseError::invalidValue(option, "cannot read " + value);
          text = UnicodeText::repairedUTF8(*content);
        } else {
          text = value;
        }
        auto parsed = WireJSON::parse(text);
        if (!parsed) throw ParseError::invalidValue(option, "not valid JSON");
        args.set(name, std::move(*parsed));
        continue;
      }
    }
    std::string name = parameterName(word);
    const SchemaProperty* property = schema.property(name);
    if (property == nullptr) throw ParseError::unknownFlag(option);
    switch (property->type.kind) {
      case SchemaType::Kind::string:
      case SchemaType::Kind::integer:
      case SchemaType::Kind::number:
        args.set(name, coerce(takeValue(), *property, option));
        break;
      case SchemaType::Kind::boolean:
        if (inlineValue) {
          args.set(name, coerce(*inlineValue, *property, option));
        } else if (index < arguments.size()) {
          std::string lower = UnicodeText::lowercased(arguments[index]);
          if (lower == "true" || lower == "false") {
            ++index;
            args.set(name, JSONValue(lower == "true"));
          } else {
            args.set(name, JSONValue(true));
          }
        } else {
          args.set(name, JSONValue(true));
        }
        break;
      case SchemaType::Kind::object: {
        auto parsed = WireJSON::parse(takeValue());
        if (!parsed || parsed->kind() != JSONValue::Kind::Object) {
          throw ParseError::invalidValue(option, "expected a JSON object (or use " + option + "-file)");
        }
        args.set(name, std::move(*parsed));
        break;
      }
      case SchemaType::Kind::array: {
        auto items = coerceList(takeValue(), *property, option);
        auto& list = lists[name];
        for (auto& item : items) list.push_back(std::move(item));
        break;
      }
    }
  }

  for (auto& [name, items] : lists) {
    if (!items.empty()) args.set(name, JSONValue(std::move(items)));
  }
  if (yesMark && schema.property("confirm") != nullptr) args.set("confirm", JSONValue(true));
  return invocation;
}

}  // namespace tw
