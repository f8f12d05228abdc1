#include "agent-protocol/CLIGrammar.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

using namespace tw;
using ParseError = CLIGrammar::ParseError;
using Args = std::vector<std::string>;

namespace {

SchemaProperty prop(std::string name, SchemaType type, bool required = false) {
  SchemaProperty property;
  property.name = std::move(name);
  property.type = type;
  property.description = property.name + " text";
  property.required = required;
  return property;
}

ToolDescriptor tool(std::string name, std::vector<SchemaProperty> properties, std::vector<std::string> positionals = {}) {
  ToolDescriptor descriptor;
  descriptor.name = name;
  descriptor.title = "Title of " + name;
  descriptor.description = "About " + name + ".";
  descriptor.inputSchema.properties = std::move(properties);
  auto [group, verb] = CLIGrammar::defaultForm(name);
  descriptor.cli = CLIForm{group, verb, std::move(positionals)};
  return descriptor;
}

std::vector<ToolDescriptor> catalog() {
  using Item = SchemaType::ArrayItem;
  auto confirm = prop("confirm", SchemaType::boolean());
  auto kinds = prop("kinds", SchemaType::arrayOf(Item::string));
  auto signing = tool("signing_scaffold_fastlane",
                      {prop("appId", SchemaType::string(), true), prop("platform", SchemaType::string()),
                       prop("force", SchemaType::boolean()), prop("dryRun", SchemaType::boolean()), confirm},
                      {"appId"});
  signing.traits.destructive = true;
  return {
      tool("doctor", {prop("action", SchemaType::string())}, {"action"}),
      tool("events_wait", {prop("afterSeq", SchemaType::integer()), prop("timeoutSec", SchemaType::integer()), kinds}),
      tool("job_wait", {prop("jobId", SchemaType::string(), true)}, {"jobId"}),
      tool("app_get", {prop("appId", SchemaType::string(), true), prop("kind", SchemaType::string()),
                       prop("tags", SchemaType::arrayOf(Item::string)), prop("config", SchemaType::object()),
                       prop("items", SchemaType::arrayOf(Item::object)), prop("name", SchemaType::string()),
                       prop("ratio", SchemaType::number()), prop("count", SchemaType::integer())},
           {"appId", "kind"}),
      tool("call", {prop("tool", SchemaType::string(), true), prop("args", SchemaType::object())}, {"tool"}),
      signing,
      tool("ghost_run", {}, {"missing"}),
  };
}

CLIGrammar::Invocation parse(Args args) { return CLIGrammar::parse(args, catalog()); }

ParseError parseError(Args args) {
  try {
    parse(args);
  } catch (const ParseError& error) {
    return error;
  }
  ADD_FAILURE() << "parsed";
  return ParseError::emptyCommand();
}

}  // namespace

TEST(CLIGrammar, ResolvesCommandWords) {
  EXPECT_EQ(parseError({}).text(), "no command given (try `tw help`)");
  EXPECT_EQ(parse({"events"}).tool.name, "events_wait");
  EXPECT_EQ(parse({"events", "wait", "--after-seq", "3"}).arguments.encoded(), R"({"afterSeq":3})");
  EXPECT_EQ(parseError({"foo", "bar"}), ParseError::unknownCommand({"foo", "bar"}));
  EXPECT_EQ(parseError({"foo", "bar"}).text(), "unknown command: foo bar (try `tw tools`)");
  EXPECT_EQ(parseError({"foo", "--json"}), ParseError::unknownCommand({"foo", "--json"}));
  EXPECT_EQ(parseError({"--json", "app", "get"}).kind(), ParseError::Kind::unknownCommand);
  auto doctor = parse({"doctor", "-x"});
  EXPECT_EQ(doctor.tool.name, "doctor");
  EXPECT_EQ(doctor.arguments.encoded(), R"({"action":"-x"})");
  EXPECT_EQ(parse({"doctor", "run"}).arguments.encoded(), R"({"action":"run"})");
  EXPECT_EQ(parse({"job", "wait", "j1", "--follow"}).globals.follow, true);
  EXPECT_EQ(parseError({"doctor", "a", "b"}).text(), "unexpected argument: b");
  EXPECT_EQ(parseError({"ghost", "run", "x"}), ParseError::tooManyPositionals("x"));
}

TEST(CLIGrammar, ReadsFlagsByKind) {
  EXPECT_EQ(parseError({"app", "get", "--bogus"}), ParseError::unknownFlag("--bogus"));
  EXPECT_EQ(parseError({"app", "get", "--bogus=1"}), ParseError::unknownFlag("--bogus"));
  EXPECT_EQ(parseError({"app", "get", "--"}), ParseError::unknownFlag("--"));
  EXPECT_EQ(parse({"app", "get", "--app-id", "x"}).arguments, parse({"app", "get", "--appId", "x"}).arguments);
  EXPECT_EQ(parse({"app", "get", "--app-id="}).arguments.encoded(), R"({"appId":""})");
  EXPECT_EQ(parseError({"app", "get", "--name"}).text(), "--name needs a value");
  EXPECT_EQ(parse({"app", "get", "--name", "--json"}).arguments.encoded(), R"({"name":"--json"})");
  EXPECT_EQ(parse({"app", "get", "--tags", "a,b", "--tags", "c"}).arguments.encoded(), R"({"tags":["a","b","c"]})");
  EXPECT_EQ(parse({"app", "get", "--count", "+7", "--ratio", "1e3"}).arguments.encoded(), R"({"count":7,"ratio":1000})");
  EXPECT_EQ(parseError({"app", "get", "--count", "7.0"}).text(), "--count: expected an integer");
  EXPECT_EQ(parseError({"app", "get", "--ratio=inf"}).text(), "--ratio: expected a finite number");
  EXPECT_EQ(parseError({"app", "get", "--items-json", "{"}).text(), "--items-json: not valid JSON");
  std::string deep = std::string(600, '[') + std::string(600, ']');
  EXPECT_EQ(parseError({"app", "get", "--items-json", deep}).text(), "--items-json: not valid JSON");
}

TEST(CLIGrammar, BooleanFlags) {
  struct Case {
    Args args;
    const char* arguments;
  } cases[] = {
      {{"signing", "scaffold-fastlane", "--dry-run", "false"}, R"({"dryRun":false})"},
      {{"signing", "scaffold-fastlane", "--dry-run", "TRUE"}, R"({"dryRun":true})"},
      {{"signing", "scaffold-fastlane", "--dry-run", "yes"}, R"({"appId":"yes","dryRun":true})"},
      {{"signing", "scaffold-fastlane", "--dry-run=yes"}, R"({"dryRun":true})"},
      {{"signing", "scaffold-fastlane", "--no-dry-run"}, R"({"dryRun":false})"},
      {{"signing", "scaffold-fastlane", "--no-dry-run=true"}, R"({"dryRun":false})"},
      {{"signing", "scaffold-fastlane", "--dry-run"}, R"({"dryRun":true})"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.args).arguments.encoded(), c.arguments);
  EXPECT_EQ(parseError({"signing", "scaffold-fastlane", "--dry-run=maybe"}),
            ParseError::invalidValue("--dry-run", "expected true/false"));
}

TEST(CLIGrammar, ObjectParametersAndFiles) {
  EXPECT_EQ(parse({"app", "get", "--config", R"({"a":1})"}).arguments.encoded(), R"({"config":{"a":1}})");
  for (const char* bad : {"5", "{"}) {
    EXPECT_EQ(parseError({"app", "get", "--config", bad}),
              ParseError::invalidValue("--config", "expected a JSON object (or use --config-file)"));
  }
  EXPECT_EQ(parse({"app", "get", "--config-json", "5"}).arguments.encoded(), R"({"config":5})");
  EXPECT_EQ(parseError({"app", "get", "--config-file", "/nonexistent/x.json"}),
            ParseError::invalidValue("--config-file", "cannot read /nonexistent/x.json"));

  char pattern[] = "/tmp/twcli.XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  std::filesystem::path file = std::filesystem::path(pattern) / "c.json";
  std::ofstream(file, std::ios::binary) << "{\"name\":\"a\xFF" "b\"}";
  auto invocation = parse({"app", "get", "--config-file=" + file.string()});
  EXPECT_EQ(invocation.arguments.encoded(), "{\"config\":{\"name\":\"a\xEF\xBF\xBD" "b\"}}");
  std::filesystem::remove_all(pattern);
}

TEST(CLIGrammar, JsonAndGlobalOptions) {
  auto withJson = parse({"app", "get", "--json", R"({"appId":"x","extra":1})"});
  EXPECT_EQ(withJson.arguments.encoded(), R"({"appId":"x","extra":1})");
  EXPECT_FALSE(withJson.globals.json);
  auto alone = parse({"app", "get", "--json"});
  EXPECT_TRUE(alone.globals.json);
  auto word = parse({"app", "get", "--json", "x1"});
  EXPECT_TRUE(word.globals.json);
  EXPECT_EQ(word.arguments.encoded(), R"({"appId":"x1"})");
  EXPECT_TRUE(parse({"app", "get", "--json=abc"}).globals.json);
  EXPECT_EQ(parseError({"app", "get", "--json", "[1]"}), ParseError::invalidValue("--json", "expected a JSON object"));
  EXPECT_EQ(parseError({"app", "get", "--json", "{x"}), ParseError::invalidValue("--json", "not valid JSON"));
  EXPECT_EQ(parse({"call", "app_get", "--json", "[1]"}).arguments.encoded(), R"({"args":[1],"tool":"app_get"})");

  for (const char* bad : {"0", "86400.5", "inf", "abc", "nan"}) {
    EXPECT_EQ(parseError({"doctor", "--timeout", bad}),
              ParseError::invalidValue("--timeout", "expected seconds (0 < t \u2264 86400)"))
        << bad;
  }
  EXPECT_EQ(parse({"doctor", "--timeout", "86400"}).globals.timeout, 86400.0);
  EXPECT_EQ(parse({"doctor", "--timeout=0.5"}).globals.timeout, 0.5);
  EXPECT_EQ(parseError({"doctor", "--socket"}), ParseError::missingValue("--socket"));
  auto globals = parse({"doctor", "--quiet=false", "--no-autolaunch", "--socket", "/s", "--profile=core"}).globals;
  EXPECT_TRUE(globals.quiet);
  EXPECT_TRUE(globals.noAutolaunch);
  EXPECT_EQ(globals.socket, "/s");
  EXPECT_EQ(globals.profile, "core");
}

TEST(CLIGrammar, YesSetsConfirmWhereTheSchemaHasIt) {
  auto signing = parse({"signing", "scaffold-fastlane", "app1", "--no-confirm", "--yes"});
  EXPECT_EQ(signing.arguments.encoded(), R"({"appId":"app1","confirm":true})");
  EXPECT_TRUE(signing.globals.yes);
  auto doctor = parse({"doctor", "--yes"});
  EXPECT_EQ(doctor.arguments.encoded(), "{}");
  EXPECT_TRUE(doctor.globals.yes);
}

TEST(CLIGrammar, ListPositionalIsReplacedByLaterFlag) {
  ToolDescriptor lists = tool("tag_set", {prop("tags", SchemaType::arrayOf(SchemaType::ArrayItem::string))}, {"tags"});
  EXPECT_EQ(CLIGrammar::parse({"tag", "set", "a,b"}, {lists}).arguments.encoded(), R"({"tags":["a","b"]})");
  EXPECT_EQ(CLIGrammar::parse({"tag", "set", "a,b", "--tags", "c"}, {lists}).arguments.encoded(), R"({"tags":["c"]})");
}

TEST(CLIGrammar, NameConversions) {
  EXPECT_EQ(CLIGrammar::flagName("appId"), "app-id");
  EXPECT_EQ(CLIGrammar::flagName("timeoutSec"), "timeout-sec");
  EXPECT_EQ(CLIGrammar::parameterName("app-id"), "appId");
  EXPECT_EQ(CLIGrammar::parameterName("dry--run"), "dryRun");
  EXPECT_EQ(CLIGrammar::parameterName("appId"), "appId");
  EXPECT_EQ(CLIGrammar::parameterName(""), "");
  EXPECT_EQ(CLIGrammar::defaultForm("signing_asc_key_write"),
            (std::pair<std::string, std::optional<std::string>>{"signing", "asc-key-write"}));
  EXPECT_EQ(CLIGrammar::defaultForm("doctor").second, std::nullopt);
  EXPECT_EQ(CLIGrammar::defaultForm("x_").second, std::nullopt);
}
