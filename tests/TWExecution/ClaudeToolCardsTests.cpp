#include <gtest/gtest.h>

#include "TWCore/JSONValue.hpp"
#include "TWExecution/ClaudeToolCards.hpp"

namespace tw {
namespace {

using Category = AgentToolCall::Category;

AgentToolCall card(const std::string& name, const std::string& input) {
  return claudeToolCard(name, JSONValue::parse(input), "/p/app", AgentToolCall::Status::running);
}

TEST(ClaudeToolCardsTests, TitlesAndDetailsByTool) {
  struct Case {
    std::string name;
    std::string input;
    Category category;
    std::string title;
    std::optional<std::string> detail;
  };
  const std::vector<Case> cases = {
      {"Bash", R"({"command":"ls","description":"List"})", Category::command, "ls", "List"},
      {"Bash", R"({"command":"make\ntest","description":"Build"})", Category::command, "make", "Build\n\nmake\ntest"},
      {"Bash", R"({"command":"make\ntest"})", Category::command, "make", "make\ntest"},
      {"BashOutput", R"({"bash_id":"b1"})", Category::command, "b1", std::nullopt},
      {"Read", R"({"file_path":"/p/app/lib/a.dart"})", Category::read, "lib/a.dart", std::nullopt},
      {"Read", R"({"file_path":"/etc/hosts"})", Category::read, "/etc/hosts", std::nullopt},
      {"Grep", R"({"pattern":"TODO","path":"/p/app/lib"})", Category::search, "TODO", "in lib"},
      {"Grep", R"({"path":"/p/app/lib"})", Category::search, "lib", std::nullopt},
      {"TodoWrite", R"({"todos":[{"content":"a","status":"pending"},{"content":"b","status":"in_progress"}]})",
       Category::todo, "b", std::nullopt},
      {"TodoWrite", R"({"todos":[{"content":"a","status":"weird"}]})", Category::todo, "Update the plan", std::nullopt},
      {"mcp__server__tool__x", "{}", Category::mcp, "server \u00b7 tool__x", "{}"},
      {"mcp__solo", "{}", Category::mcp, "solo", "{}"},
      {"Unknown", R"({"name":"n","path":"/p/app/x"})", Category::other, "x", std::nullopt},
      {"ExitPlanMode", R"({"plan":"steps"})", Category::plan, "Proposed plan", "steps"},
  };
  for (const auto& c : cases) {
    auto made = card(c.name, c.input);
    EXPECT_EQ(made.category, c.category) << c.name << " " << c.input;
    EXPECT_EQ(made.title, c.title) << c.name << " " << c.input;
    if (c.name != "Unknown" && c.category != Category::mcp) EXPECT_EQ(made.detail, c.detail) << c.name << " " << c.input;
  }
  EXPECT_NE(card("Unknown", R"({"name":"n","path":"/p/app/x"})").detail->find("\"name\""), std::string::npos);
  EXPECT_EQ(card("Task", R"({"prompt":")" + std::string(5000, 'p') + R"("})").detail->size() < 5000, true);
}

TEST(ClaudeToolCardsTests, DiffsTodosAndPatches) {
  auto multi = card("MultiEdit", R"({"file_path":"/p/app/a","edits":[{"old_string":"x","new_string":"y"},{"new_string":"z"}]})");
  ASSERT_EQ(multi.diffs.size(), 1u);
  EXPECT_EQ(multi.diffs[0], (AgentFileDiff{"a", "-x\n+y\n@@\n-\n+z"}));
  EXPECT_TRUE(card("Edit", R"({"file_path":"/p/app/a","old_string":"x"})").diffs.empty());
  EXPECT_TRUE(card("Write", R"({"file_path":"/p/app/a","content":""})").diffs.empty());
  EXPECT_EQ(card("Write", R"({"file_path":"/p/app/a","content":"one\ntwo"})").diffs[0].diff, "+one\n+two");
  auto todos = todoList(JSONValue::parse(R"([{"step":"s","status":"inProgress"},{"status":"completed"},{"content":"c","status":7}])"));
  EXPECT_EQ(todos, (std::vector<AgentTodo>{{"s", AgentTodo::State::inProgress}, {"c", AgentTodo::State::pending}}));
  auto patch = diffFromStructuredPatch(
      JSONValue::parse(R"([{"oldStart":3,"oldLines":2,"newStart":3,"newLines":3,"lines":[" a","-b",1,"+c"]},{}])"), "f");
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->diff, "@@ -3,2 +3,3 @@\n a\n-b\n+c\n@@ -0,0 +0,0 @@");
  EXPECT_FALSE(diffFromStructuredPatch(JSONValue::array(), "f"));
  EXPECT_FALSE(commandPreview(JSONValue::parse(R"({"command":""})")));
}

}  // namespace
}  // namespace tw
