#pragma once
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "agent-protocol/JSONSchema.hpp"
#include "agent-protocol/ToolDescriptor.hpp"

namespace tw {

// The `tw` command line: which tool the leading words name, how options map onto its input
// schema, the global options, value conversion, and the help, usage and rendering texts.
struct CLIGrammar {
  struct Globals {
    bool json = false;
    std::optional<std::string> socket;
    bool noAutolaunch = false;
    std::optional<double> timeout;
    bool quiet = false;
    bool yes = false;
    bool follow = false;
    std::optional<std::string> profile;
    bool operator==(const Globals&) const = default;
  };

  struct Invocation {
    ToolDescriptor tool;
    JSONValue arguments = JSONValue::object();
    Globals globals;
    bool operator==(const Invocation&) const = default;
  };

  class ParseError : public std::exception {
   public:
    enum class Kind { unknownCommand, unknownFlag, missingValue, invalidValue, tooManyPositionals, emptyCommand };

    static ParseError unknownCommand(std::vector<std::string> words);
    static ParseError unknownFlag(std::string flag);
    static ParseError missingValue(std::string flag);
    static ParseError invalidValue(std::string flag, std::string message);
    static ParseError tooManyPositionals(std::string token);
    static ParseError emptyCommand();

    Kind kind() const { return kind_; }
    const std::vector<std::string>& words() const { return words_; }  // unknownCommand
    // The option as typed up to any "=" (or a positional's parameter name); the offending
    // token for tooManyPositionals.
    const std::string& flag() const { return flag_; }
    const std::string& message() const { return message_; }  // invalidValue
    // The text the `tw` executable shows.
    std::string text() const;
    const char* what() const noexcept override { return text_.c_str(); }
    bool operator==(const ParseError& other) const {
      return kind_ == other.kind_ && words_ == other.words_ && flag_ == other.flag_ && message_ == other.message_;
    }

   private:
    ParseError(Kind kind, std::vector<std::string> words, std::string flag, std::string message);
    Kind kind_;
    std::vector<std::string> words_;
    std::string flag_;
    std::string message_;
    std::string text_;
  };

  static const std::set<std::string>& globalFlags();
  static const std::map<std::string, std::string>& commandAliases();
  static constexpr double maxTimeoutSeconds = 86400.0;

  // Throws ParseError; the first error ends the parse.
  static Invocation parse(const std::vector<std::string>& arguments, const std::vector<ToolDescriptor>& catalog);
  // group, verb: the text up to the first "_", and the rest with "_" turned into "-".
  static std::pair<std::string, std::optional<std::string>> defaultForm(std::string_view toolName);
  static const ToolDescriptor* lookup(std::string_view group, const std::optional<std::string>& verb,
                                      const std::vector<ToolDescriptor>& catalog);
  // appId -> app-id
  static std::string flagName(std::string_view parameter);
  // app-id -> appId
  static std::string parameterName(std::string_view flag);

  // One value text converted to its parameter's JSON type; throws ParseError::invalidValue.
  static JSONValue coerce(std::string_view text, const SchemaProperty& property, std::string_view flag);
  // The items a list parameter's value text makes; empty for a non-list property.
  static std::vector<JSONValue> coerceList(std::string_view text, const SchemaProperty& property,
                                           std::string_view flag);

  // The index of every command, grouped.
  static std::string listing(const std::vector<ToolDescriptor>& tools);
  static std::map<std::string, std::vector<ToolDescriptor>> grouped(const std::vector<ToolDescriptor>& tools);
  // One command's usage text.
  static std::string usage(const ToolDescriptor& tool);
  // A call written back as the argument vector that would make it. Values of secret parameters
  // are written as "(redacted)".
  // For the "call" tool, `catalog` names the called tool so that its secrets are redacted too;
  // without it every member of "args" is kept out.
  static std::vector<std::string> render(const ToolDescriptor& tool, const JSONValue& arguments,
                                         const Globals& globals,
                                         const std::vector<ToolDescriptor>* catalog = nullptr);
  // Compact JSON text; "{}" for a value JSON cannot carry.
  static std::string jsonText(const JSONValue& value);
  // The text written for a redacted secret.
  static constexpr std::string_view redactedText = "(redacted)";
  // The parameter that names a file holding a secret parameter's value ("passwordFile" for
  // "password"), when the schema has one.
  static const SchemaProperty* fileTwin(const ToolDescriptor& tool, std::string_view parameter);
};

}  // namespace tw
