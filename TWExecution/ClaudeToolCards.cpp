#include "TWExecution/ClaudeToolCards.hpp"

#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "TWExecution/LineFramer.hpp"

namespace tw {

namespace {

using Category = AgentToolCall::Category;

// The input's string under a key, when it has at least one character.
std::optional<std::string> cardText(const JSONValue& input, std::string_view key) {
  const auto* value = input[key];
  auto text = value ? value->stringValue() : std::nullopt;
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<std::string> anyString(const JSONValue& object, std::string_view key) {
  const auto* value = object[key];
  return value ? value->stringValue() : std::nullopt;
}

std::vector<std::string> splitAtLineFeeds(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string prefixedLines(const std::string& text, char prefix) {
  std::string joined;
  bool first = true;
  for (const auto& line : splitAtLineFeeds(text)) {
    if (!first) joined += '\n';
    joined += prefix + line;
    first = false;
  }
  return joined;
}

std::string mcpTitle(const std::string& name) {
  std::string rest = name.substr(5);
  auto split = rest.find("__");
  if (split == std::string::npos) return rest;
  return rest.substr(0, split) + " \u00b7 " + rest.substr(split + 2);
}

std::string fallbackTitle(const JSONValue& input, const std::string& name, const std::optional<std::string>& cwd) {
  for (const char* key : {"description", "file_path", "path", "command", "query", "url", "pattern", "prompt", "name"}) {
    auto text = cardText(input, key);
    if (!text) continue;
    std::string_view keyText(key);
    bool isPath = keyText.size() >= 4 && keyText.substr(keyText.size() - 4) == "path";
    return isPath ? relativePath(*text, cwd) : *text;
  }
  return name;
}

}  // namespace

std::string lineDiff(const std::string& oldText, const std::string& newText) {
  return prefixedLines(oldText, '-') + "\n" + prefixedLines(newText, '+');
}

std::vector<AgentFileDiff> editDiffs(const std::string& toolName, const JSONValue& input, const std::string& path) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const auto* edits = input["edits"] ? input["edits"]->arrayValue() : nullptr;
  if (toolName == "MultiEdit" && edits) {
    for (const auto& edit : *edits)
      pairs.emplace_back(anyString(edit, "old_string").value_or(""), anyString(edit, "new_string").value_or(""));
  } else if (auto oldText = anyString(input, "old_string"), newText = anyString(input, "new_string"); oldText && newText) {
    pairs.emplace_back(*oldText, *newText);
  }
  if (pairs.empty()) return {};
  std::string diff;
  for (std::size_t index = 0; index < pairs.size(); ++index) {
    if (index > 0) diff += "\n@@\n";
    diff += lineDiff(pairs[index].first, pairs[index].second);
  }
  return {{path, elide(diff, 8000)}};
}

std::vector<AgentTodo> todoList(const JSONValue& value) {
  std::vector<AgentTodo> todos;
  const auto* list = value.arrayValue();
  if (!list) return todos;
  for (const auto& element : *list) {
    auto text = anyString(element, "content");
    if (!text) text = anyString(element, "step");
    if (!text) continue;
    auto status = anyString(element, "status");
    AgentTodo::State state = status == "completed"                                 ? AgentTodo::State::completed
                             : status == "in_progress" || status == "inProgress" ? AgentTodo::State::inProgress
                                                                                  : AgentTodo::State::pending;
    todos.push_back({*text, state});
  }
  return todos;
}

std::optional<std::string> commandPreview(const JSONValue& input) {
  auto command = cardText(input, "command");
  if (!command) return std::nullopt;
  return elide(*command, 8192);
}

std::optional<AgentFileDiff> diffFromStructuredPatch(const JSONValue& hunks, const std::string& path) {
  const auto* list = hunks.arrayValue();
  if (!list || list->empty()) return std::nullopt;
  std::string text;
  auto number = [](const JSONValue& hunk, std::string_view key) {
    const auto* value = hunk[key];
    return std::to_string(value && value->intValue() ? *value->intValue() : 0);
  };
  for (const auto& hunk : *list) {
    if (!text.empty()) text += '\n';
    text += "@@ -" + number(hunk, "oldStart") + "," + number(hunk, "oldLines") + " +" + number(hunk, "newStart") + "," +
            number(hunk, "newLines") + " @@";
    if (const auto* lines = hunk["lines"] ? hunk["lines"]->arrayValue() : nullptr)
      for (const auto& line : *lines)
        if (auto piece = line.stringValue()) text += "\n" + *piece;
  }
  return AgentFileDiff{path, elide(text, 12000)};
}

AgentToolCall claudeToolCard(const std::string& name, const JSONValue& input, const std::optional<std::string>& cwd,
                             AgentToolCall::Status status) {
  AgentToolCall card;
  card.name = name;
  card.title = name;
  card.status = status;
  auto shown = [&](const std::optional<std::string>& path) {
    return path ? std::optional<std::string>(relativePath(*path, cwd)) : std::nullopt;
  };
  bool isCommand = false;
  if (name == "Bash" || name == "BashOutput" || name == "PowerShell") {
    isCommand = true;
    card.category = Category::command;
    card.title = cardText(input, "command").value_or(cardText(input, "bash_id").value_or(name));
    card.detail = cardText(input, "description");
  } else if (name == "Read" || name == "NotebookRead") {
    card.category = Category::read;
    card.title = shown(cardText(input, "file_path")).value_or(shown(cardText(input, "notebook_path")).value_or(name));
  } else if (name == "Edit" || name == "MultiEdit") {
    card.category = Category::edit;
    card.title = shown(cardText(input, "file_path")).value_or(name);
    card.diffs = editDiffs(name, input, card.title);
  } else if (name == "Write") {
    card.category = Category::write;
    card.title = shown(cardText(input, "file_path")).value_or(name);
    if (auto content = cardText(input, "content")) card.diffs = {{card.title, elide(prefixedLines(*content, '+'), 8000)}};
  } else if (name == "NotebookEdit") {
    card.category = Category::edit;
    card.title = shown(cardText(input, "notebook_path")).value_or(name);
  } else if (name == "Glob" || name == "Grep" || name == "LS") {
    card.category = Category::search;
    auto path = shown(cardText(input, "path"));
    card.title = cardText(input, "pattern").value_or(path.value_or(name));
    if (path && *path != card.title) {
      std::string detail = localized("in %@");
      if (auto slot = detail.find("%@"); slot != std::string::npos) detail.replace(slot, 2, *path);
      card.detail = detail;
    }
  } else if (name == "WebFetch") {
    card.category = Category::web;
    card.title = cardText(input, "url").value_or(name);
    card.detail = cardText(input, "prompt");
  } else if (name == "WebSearch") {
    card.category = Category::web;
    card.title = cardText(input, "query").value_or(name);
  } else if (name == "Task" || name == "Agent") {
    card.category = Category::task;
    card.title = cardText(input, "description").value_or(cardText(input, "subagent_type").value_or(name));
    if (auto prompt = cardText(input, "prompt")) card.detail = elide(*prompt, 4000);
  } else if (name == "TodoWrite") {
    card.category = Category::todo;
    card.todos = todoList(input["todos"] ? *input["todos"] : JSONValue());
    card.title = localized("Update the plan");
    for (const auto& todo : card.todos)
      if (todo.state == AgentTodo::State::inProgress) {
        card.title = todo.text;
        break;
      }
  } else if (name == "AskUserQuestion") {
    card.category = Category::question;
    card.title = localized("Question");
    if (const auto* questions = input["questions"] ? input["questions"]->arrayValue() : nullptr; questions && !questions->empty())
      if (auto first = anyString(questions->front(), "question")) card.title = *first;
  } else if (name == "ExitPlanMode") {
    card.category = Category::plan;
    card.title = localized("Proposed plan");
    card.detail = cardText(input, "plan");
  } else if (name == "Skill") {
    card.title = cardText(input, "skill").value_or(cardText(input, "command").value_or(name));
    card.detail = cardText(input, "args");
  } else if (name.rfind("mcp__", 0) == 0) {
    card.category = Category::mcp;
    card.title = mcpTitle(name);
    card.detail = elidedJSON(input, 4000);
  } else {
    card.title = fallbackTitle(input, name, cwd);
    card.detail = elidedJSON(input, 4000);
  }
  card.title = elidedFirstLine(card.title, 400);
  if (isCommand)
    if (auto preview = commandPreview(input); preview && *preview != card.title)
      card.detail = card.detail ? *card.detail + "\n\n" + *preview : *preview;
  return card;
}

}  // namespace tw
