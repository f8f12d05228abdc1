#include <gtest/gtest.h>

#include "agent-protocol/CLIGrammar.hpp"

using namespace tw;

namespace {

SchemaProperty helpProp(std::string name, SchemaType type, bool required = false, std::string description = "d") {
  SchemaProperty property;
  property.name = std::move(name);
  property.type = type;
  property.description = std::move(description);
  property.required = required;
  return property;
}

ToolDescriptor helpTool(std::string name, std::string title, std::vector<SchemaProperty> properties = {},
                    std::vector<std::string> positionals = {}) {
  ToolDescriptor descriptor;
  descriptor.name = name;
  descriptor.title = std::move(title);
  descriptor.description = "Does " + name + ".";
  descriptor.inputSchema.properties = std::move(properties);
  auto [group, verb] = CLIGrammar::defaultForm(name);
  descriptor.cli = CLIForm{group, verb, std::move(positionals)};
  return descriptor;
}

}  // namespace

TEST(CLIGrammarHelp, ListingGroupsAndAlignsTitles) {
  std::vector<ToolDescriptor> tools{helpTool("job_wait", "Wait"), helpTool("job_list", "List"), helpTool("doctor", "Doctor"),
                                    helpTool("job", "Jobs"),
                                    helpTool("job_an_extremely_long_verb_name_here", "Long")};
  EXPECT_EQ(CLIGrammar::listing(tools),
            "doctor\n"
            "  (no verb)                  Doctor\n"
            "job\n"
            "  (no verb)                  Jobs\n"
            "  an-extremely-long-verb-nam Long\n"
            "  list                       List\n"
            "  wait                       Wait");
  EXPECT_EQ(CLIGrammar::grouped(tools)["job"].size(), 4u);
}

TEST(CLIGrammarHelp, Usage) {
  auto platform = helpProp("platform", SchemaType::string(), false, "Store platform.");
  platform.enumValues = std::vector<std::string>{"android", "ios"};
  ToolDescriptor deploy =
      helpTool("deploy_start", "Start",
           {helpProp("appId", SchemaType::string(), true, "App id."), helpProp("kind", SchemaType::string()), platform,
            helpProp("count", SchemaType::integer()), helpProp("rate", SchemaType::number()), helpProp("dryRun", SchemaType::boolean()),
            helpProp("selection", SchemaType::object()), helpProp("tags", SchemaType::arrayOf(SchemaType::ArrayItem::string)),
            helpProp("items", SchemaType::arrayOf(SchemaType::ArrayItem::object))},
           {"appId", "kind"});
  deploy.traits.destructive = deploy.traits.returnsJob = true;
  deploy.traits.openWorld = true;
  EXPECT_EQ(CLIGrammar::usage(deploy),
            "tw deploy start <app-id> [kind]\n"
            "  Does deploy_start.\n"
            "  tool: deploy_start \u00b7 hints: D O J \u00b7 profile: full\n"
            "  --app-id <text> (required)\n      App id.\n"
            "  --kind <text>\n      d\n"
            "  --platform <android|ios>\n      Store platform.\n"
            "  --count <int>\n      d\n"
            "  --rate <number>\n      d\n"
            "  --dry-run\n      d\n"
            "  --selection-json <json> | --selection-file <path>\n      d\n"
            "  --tags a,b,c\n      d\n"
            "  --items-json <json>\n      d\n"
            "  --yes  sets confirm: true\n"
            "  --follow  stream the job until it finishes");
}

TEST(CLIGrammarHelp, UsagePointsSecretsToTheirFileTwins) {
  ToolDescriptor keys = helpTool("signing_android_setup", "Setup",
                             {helpProp("storePassword", SchemaType::string()), helpProp("storePasswordFile", SchemaType::string()),
                              helpProp("pem", SchemaType::string())});
  keys.traits.secretParams = {"storePassword", "pem"};
  std::string text = CLIGrammar::usage(keys);
  EXPECT_NE(text.find("  --store-password <text>\n      d\n      secret: never echoed; prefer --store-password-file <path>"),
            std::string::npos);
  EXPECT_NE(text.find("  --pem <text>\n      d\n      secret: never echoed"), std::string::npos);
}

TEST(CLIGrammarHelp, RenderWritesArgumentsBackAsFlags) {
  ToolDescriptor deploy =
      helpTool("deploy_start", "Start",
           {helpProp("appId", SchemaType::string(), true), helpProp("kind", SchemaType::string()),
            helpProp("dryRun", SchemaType::boolean()), helpProp("tags", SchemaType::arrayOf(SchemaType::ArrayItem::string)),
            helpProp("selection", SchemaType::object()), helpProp("rate", SchemaType::number())},
           {"appId", "kind"});
  using Lines = std::vector<std::string>;
  CLIGrammar::Globals globals;
  EXPECT_EQ(CLIGrammar::render(deploy, JSONValue::parse(R"({"kind":"k","dryRun":"yes","tags":["a,b","c"],"other":1})"), globals),
            (Lines{"deploy", "start", "--kind", "k", "--no-dry-run", "--tags", "a,b,c"}));
  EXPECT_EQ(CLIGrammar::render(deploy, JSONValue::parse(R"({"appId":"x","kind":2,"dryRun":true,"selection":{"a/b":1},"rate":3.0})"), globals),
            (Lines{"deploy", "start", "x", "2", "--dry-run", "--selection-json", R"({"a/b":1})", "--rate", "3.0"}));
  globals.timeout = 30;
  globals.yes = globals.json = true;
  globals.socket = "/s";
  EXPECT_EQ(CLIGrammar::render(deploy, JSONValue("not an object"), globals),
            (Lines{"deploy", "start", "--json", "--yes", "--socket", "/s", "--timeout", "30.0"}));

  ToolDescriptor call = helpTool("call", "Call", {helpProp("tool", SchemaType::string(), true), helpProp("args", SchemaType::object())}, {"tool"});
  EXPECT_EQ(CLIGrammar::render(call, JSONValue::parse(R"({"tool":"doctor","args":null})"), {}),
            (Lines{"call", "doctor", "--json", "null"}));
}

TEST(CLIGrammarHelp, RenderNeverWritesSecretValues) {
  ToolDescriptor keys = helpTool("signing_android_setup", "Setup",
                             {helpProp("appId", SchemaType::string(), true), helpProp("storePassword", SchemaType::string()),
                              helpProp("storePasswordFile", SchemaType::string())},
                             {"appId"});
  keys.traits.secretParams = {"storePassword"};
  auto lines = CLIGrammar::render(keys, JSONValue::parse(R"({"appId":"a","storePassword":"hunter2","storePasswordFile":"/p"})"), {});
  EXPECT_EQ(lines, (std::vector<std::string>{"signing", "android-setup", "a", "--store-password", "(redacted)",
                                             "--store-password-file", "/p"}));

  ToolDescriptor call = helpTool("call", "Call", {helpProp("tool", SchemaType::string(), true), helpProp("args", SchemaType::object())}, {"tool"});
  JSONValue arguments = JSONValue::parse(R"({"tool":"signing_android_setup","args":{"appId":"a","storePassword":"hunter2"}})");
  std::vector<ToolDescriptor> catalog{keys, call};
  auto known = CLIGrammar::render(call, arguments, {}, &catalog);
  EXPECT_EQ(known.back(), R"x({"appId":"a","storePassword":"(redacted)"})x");
  auto unknown = CLIGrammar::render(call, arguments, {});
  EXPECT_EQ(unknown.back(), R"x({"appId":"(redacted)","storePassword":"(redacted)"})x");
}
