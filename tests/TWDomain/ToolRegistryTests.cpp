#include "TWDomain/Gateway/ToolRegistry.hpp"

#include <gtest/gtest.h>

#include "GatewayTestSupport.hpp"
#include "TWDomain/Gateway/Guardrails.hpp"
#include "agent-protocol/AgentError.hpp"

namespace tw {
namespace {

ToolCall callWith(JSONValue arguments) {
  ToolCall call;
  call.descriptor = test::tool("echo_run");
  call.args = ToolArguments{std::move(arguments)};
  return call;
}

// Resolves "Sudoku" and "chess"; anything else is not found.
std::string resolve(const std::string& reference) {
  if (reference == "Sudoku") return "com.example.sudoku";
  if (reference == "chess") return "com.example.chess";
  throw AgentError::notFound("app", reference);
}

TEST(ToolRegistryTests, RegisteringAgainReplacesAndLookupsFindOnlyBoundNames) {
  ToolRegistry registry(test::testCatalog());
  registry.registerHandler("echo_run", [](const ToolCall&) { return JSONValue(1); });
  registry.registerHandler("echo_run", [](const ToolCall&) { return JSONValue(2); });
  ASSERT_NE(registry.handler("echo_run"), nullptr);
  EXPECT_EQ((*registry.handler("echo_run"))(callWith(JSONValue::object())), JSONValue(2));
  EXPECT_EQ(registry.handler("thing_delete"), nullptr);
  EXPECT_EQ(registry.bindings().size(), 1u);
}

TEST(ToolRegistryDeathTest, ANameOutsideTheCatalogueStopsTheApplication) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ToolRegistry registry(test::testCatalog());
        registry.registerHandler("no_such_tool", [](const ToolCall&) { return JSONValue(); });
      },
      "no catalogue tool named \"no_such_tool\"");
}

TEST(ToolRegistryTests, WrappedHandlersSeeCanonicalAppIds) {
  ToolRegistry registry(test::testCatalog());
  std::vector<JSONValue> seen;
  registry.registerHandler("echo_run", [&](const ToolCall& call) {
    seen.push_back(call.args.raw);
    return JSONValue(true);
  });
  registry.wrapHandlers(resolve);
  const auto& handler = *registry.handler("echo_run");

  auto trimmed = callWith(JSONValue::object({{"appId", JSONValue("  Sudoku ")}}));
  handler(trimmed);
  EXPECT_EQ(seen.back(), JSONValue::object({{"appId", JSONValue("com.example.sudoku")}}));
  EXPECT_EQ(trimmed.notes->appID(), "com.example.sudoku");

  auto portfolio = callWith(JSONValue::object({{"appId", JSONValue("__portfolio__")}}));
  handler(portfolio);
  EXPECT_EQ(seen.back(), JSONValue::object({{"appId", JSONValue("__portfolio__")}}));
  EXPECT_EQ(portfolio.notes->appID(), std::nullopt);

  handler(callWith(JSONValue::object({{"appIds", JSONValue::array({JSONValue("Sudoku"), JSONValue(7), JSONValue("chess")})}})));
  EXPECT_EQ(seen.back(), JSONValue::object({{"appIds", JSONValue::array({JSONValue("com.example.sudoku"),
                                                                          JSONValue("com.example.chess")})}}));
  handler(callWith(JSONValue::object({{"appIds", JSONValue::array({JSONValue(7)})}})));
  EXPECT_EQ(seen.back(), JSONValue::object({{"appIds", JSONValue::array()}}));

  handler(callWith(JSONValue()));
  EXPECT_EQ(seen.back(), JSONValue::object());
  handler(callWith(JSONValue::object({{"appId", JSONValue(" ")}, {"appIds", JSONValue("Sudoku")}})));
  EXPECT_EQ(seen.back(), JSONValue::object({{"appId", JSONValue(" ")}, {"appIds", JSONValue("Sudoku")}}));

  // An unknown app of a batch reaches the handler as given, which answers it in its own result.
  handler(callWith(JSONValue::object({{"appIds", JSONValue::array({JSONValue("chess"), JSONValue("nope")})}})));
  EXPECT_EQ(seen.back(), JSONValue::object({{"appIds", JSONValue::array({JSONValue("com.example.chess"),
                                                                          JSONValue("nope")})}}));
  const std::size_t calls = seen.size();
  EXPECT_THROW(handler(callWith(JSONValue::object({{"appId", JSONValue("nope")}}))), AgentError);
  EXPECT_EQ(seen.size(), calls);
}

TEST(GuardrailsTests, DenialsAndListingFollowTheSettings) {
  const auto describe = test::tool("describe");
  const auto systemGet = test::tool("system_get");
  const auto echo = test::tool("echo_run", {}, test::readOnlyTraits());
  ToolTraits destructiveTraits;
  destructiveTraits.destructive = true;
  const auto remove = test::tool("thing_delete", {}, destructiveTraits);
  const auto call = test::tool("call", {}, destructiveTraits);
  auto reason = [](const std::optional<AgentError>& error) -> std::string {
    return error ? error->detail.at("reason").stringValue().value_or("") : "";
  };

  Guardrails off;
  off.enabled = false;
  EXPECT_EQ(reason(off.denial(describe)), "");
  EXPECT_EQ(reason(off.denial(systemGet)), "");
  EXPECT_EQ(reason(off.denial(echo)), "disabled");
  EXPECT_EQ(off.denial(echo)->message, "agent access is disabled in Settings → Agent access");
  for (const auto& tool : {describe, systemGet, echo, remove, call}) EXPECT_FALSE(off.allows(tool)) << tool.name;
  off.denyTools = {"describe"};
  EXPECT_EQ(reason(off.denial(describe)), "deny_list");

  Guardrails denied;
  denied.denyTools = {"echo_run"};
  EXPECT_EQ(reason(denied.denial(echo)), "deny_list");
  EXPECT_EQ(denied.denial(echo)->message, "this tool is on the deny list (Settings → Agent access)");
  EXPECT_FALSE(denied.allows(echo));
  EXPECT_TRUE(denied.allows(remove));

  Guardrails careful;
  careful.allowDestructive = false;
  EXPECT_EQ(reason(careful.denial(remove)), "destructive_disabled");
  EXPECT_EQ(careful.denial(remove)->message, "destructive tools are disabled (Settings → Agent access)");
  EXPECT_EQ(careful.denial(remove)->code, AgentError::Code::denied);
  EXPECT_FALSE(careful.allows(remove));
  EXPECT_FALSE(careful.denial(echo));
  EXPECT_FALSE(careful.denial(call));
  EXPECT_TRUE(careful.allows(call));
}

TEST(GuardrailsTests, BuiltFromTheConfigurationAndReportedSorted) {
  const Guardrails defaults = Guardrails::fromConfig(TWConfig::Agent{});
  EXPECT_EQ(defaults, Guardrails{});
  EXPECT_TRUE(defaults.enabled);
  EXPECT_TRUE(defaults.allowDestructive);
  EXPECT_TRUE(defaults.denyTools.empty());
  EXPECT_EQ(defaults.defaultProfile, "full");
  EXPECT_TRUE(defaults.autoLaunch);

  TWConfig::Agent agent(false, "core", false, false, {"zeta", "Alpha", "zeta", " beta"}, "/tmp/x.sock");
  const Guardrails built = Guardrails::fromConfig(agent);
  EXPECT_EQ(built.denyTools, (std::set<std::string>{"zeta", "Alpha", " beta"}));
  EXPECT_EQ(built.jsonValue(),
            JSONValue::object({{"enabled", JSONValue(false)},
                               {"allowDestructive", JSONValue(false)},
                               {"denyTools", JSONValue::array({JSONValue(" beta"), JSONValue("Alpha"), JSONValue("zeta")})},
                               {"defaultProfile", JSONValue("core")},
                               {"autoLaunch", JSONValue(false)}}));
}

}  // namespace
}  // namespace tw
