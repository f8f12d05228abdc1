#pragma once
// Claude Code tool calls as transcript cards, and the small parsers both protocols share.
#include <optional>
#include <string>
#include <vector>

#include "TWExecution/AgentTranscript.hpp"

namespace tw {

class JSONValue;

AgentToolCall claudeToolCard(const std::string& name, const JSONValue& input, const std::optional<std::string>& cwd,
                             AgentToolCall::Status status);
std::vector<AgentFileDiff> editDiffs(const std::string& toolName, const JSONValue& input, const std::string& path);
// Every old line with "-", then every new line with "+": no matching of common lines.
std::string lineDiff(const std::string& oldText, const std::string& newText);
std::vector<AgentTodo> todoList(const JSONValue& value);
std::optional<std::string> commandPreview(const JSONValue& input);
std::optional<AgentFileDiff> diffFromStructuredPatch(const JSONValue& hunks, const std::string& path);

}  // namespace tw
