#include "BindingsFixture.hpp"
#include "TWCore/ConfigStore.hpp"
#include "TWDomain/PortfolioScanner.hpp"
#include "Tidewell/Bindings/AgentSessionTools.hpp"
#include "Tidewell/Bindings/AssetTools.hpp"
#include "Tidewell/Bindings/DeployCheckTools.hpp"
#include "Tidewell/Bindings/DeployTools.hpp"
#include "Tidewell/Bindings/HandoffTools.hpp"
#include "Tidewell/Bindings/ShipIosTool.hpp"
#include "Tidewell/Bindings/SetupTools.hpp"
#include "Tidewell/Bindings/SigningTools.hpp"
#include "Tidewell/Bindings/StorePullTools.hpp"

namespace tw::testing {
namespace {

TEST_F(BindingsTest, EveryCatalogueToolHasABuiltHandler) {
  writeConfig();
  boot();
  for (const ToolDescriptor& tool : CommandCatalog::all())
    EXPECT_NE(registry_->handler(tool.name), nullptr) << tool.name;
  EXPECT_EQ(registry_->bindings().size(), CommandCatalog::all().size());
  EXPECT_EQ(AgentBindings::unimplementedToolNames(), std::set<std::string>{});
}

TEST_F(BindingsTest, NameSetsHoldTheCoreAndSystemToolsOfTheCatalogue) {
  EXPECT_EQ(AgentBindings::coreToolNames().size(), 14u);
  EXPECT_EQ(AgentBindings::systemToolNames().size(), 17u);
  for (const std::string& name : AgentBindings::coreToolNames())
    EXPECT_NE(CommandCatalog::descriptor(name), nullptr) << name;
  for (const std::string& name : AgentBindings::systemToolNames())
    EXPECT_NE(CommandCatalog::descriptor(name), nullptr) << name;
  EXPECT_TRUE(AgentBindings::implementedToolNames().contains("call"));
  EXPECT_FALSE(AgentBindings::unimplementedToolNames().contains("call"));
  EXPECT_EQ(AgentBindings::implementedToolNames().size() + AgentBindings::unimplementedToolNames().size(),
            CommandCatalog::all().size());
}

// A later family's binding silently replaces an earlier one of the same name, so every built
// tool must belong to exactly one family.
TEST_F(BindingsTest, EachBuiltToolBelongsToOneFamily) {
  std::map<std::string, int> seen;
  for (const std::string& name : AgentBindings::coreToolNames()) ++seen[name];
  const std::set<std::string>* families[] = {
      &AgentBindings::systemToolNames(),
      &AgentBindings::readToolNames(),
      &AgentBindings::listingToolNames(),
      &AgentBindings::storePullToolNames(),
      &AgentBindings::deployCheckToolNames(),
      &AgentBindings::assetToolNames(),
      &AgentBindings::questionnaireAndReviewToolNames(),
      &AgentBindings::signingToolNames(),
      &AgentBindings::analyticsToolNames(),
      &AgentBindings::deployToolNames(),
      &AgentBindings::agentSessionToolNames(),
      &AgentBindings::firebaseToolNames(),
      &AgentBindings::handoffToolNames(),
      &AgentBindings::shipToolNames(),
      &AgentBindings::setupToolNames(),
  };
  for (const std::set<std::string>* family : families)
    for (const std::string& name : *family) ++seen[name];
  for (const auto& [name, count] : seen) {
    EXPECT_EQ(count, 1) << name;
    EXPECT_NE(CommandCatalog::descriptor(name), nullptr) << name;
  }
  EXPECT_EQ(seen.size(), AgentBindings::implementedToolNames().size());
  for (const char* read : {"app_get", "store_state_get", "deploy_preflight", "store_pull_info", "assets_order_verify"})
    EXPECT_TRUE(AgentBindings::readToolNames().contains(read)) << read;
}

TEST_F(BindingsTest, CallThroughTheRegistryIsAnInternalErrorWithAFreshCorrelationId) {
  writeConfig();
  boot();
  const AgentError first = callError("call", JSONValue::object({{"tool", "system_get"}}));
  const AgentError second = callError("call");
  EXPECT_EQ(first.code, AgentError::Code::internalError);
  EXPECT_EQ(first.message, "call is dispatched by the gateway");
  EXPECT_NE(first.detail.at("correlationId"), second.detail.at("correlationId"));
}

TEST_F(BindingsTest, AppIdsReachHandlersAsTheSlugAndUnknownOnesFailFirst) {
  addApp({"weather_now", "com.example.weather", std::nullopt, std::nullopt});
  addApp({"tide_clock", std::nullopt, "com.example.tides", std::nullopt});
  writeConfig();
  boot();

  // app_delete echoes its resolved app in the confirmation preview.
  AgentError preview =
      callError("app_delete", JSONValue::object({{"appId", " COM.EXAMPLE.WEATHER "}, {"expectedName", "weather_now"}}));
  EXPECT_EQ(preview.code, AgentError::Code::confirmRequired) << preview.message;
  EXPECT_EQ(preview.detail.at("expected"), JSONValue("weather_now"));

  const AgentError missing =
      callError("app_delete", JSONValue::object({{"appId", "clock"}, {"expectedName", "clock"}}));
  EXPECT_EQ(missing.code, AgentError::Code::notFound);
  EXPECT_EQ(missing.detail.at("candidates"), JSONValue::array({"tide_clock"}));
  EXPECT_EQ(missing.message, "app not found: clock \u2014 did you mean tide_clock? appId is the portfolio slug");
}

TEST(AppLookupTest, SlugFirstThenKeysThenNearMisses) {
  auto app = [](std::string id, std::string name, std::optional<std::string> package) {
    AppSummary summary;
    summary.id = std::move(id);
    summary.name = std::move(name);
    summary.androidApplicationId = std::move(package);
    return summary;
  };
  const std::vector<AppSummary> apps{app("a", "shared", "x"), app("x", "other", "com.example.one"),
                                     app("b", "shared", std::nullopt)};
  using Kind = AgentBindings::AppLookupOutcome::Kind;

  // The exact slug wins over another app's package id; another letter case matches both keys.
  EXPECT_EQ(AgentBindings::lookupApp("x", apps).apps.front().id, "x");
  const auto upper = AgentBindings::lookupApp("X", apps);
  EXPECT_EQ(upper.kind, Kind::ambiguous);
  EXPECT_EQ(upper.apps.size(), 2u);
  EXPECT_EQ(AgentBindings::lookupApp("shared", apps).kind, Kind::ambiguous);
  EXPECT_EQ(AgentBindings::lookupApp("  Other\n", apps).apps.front().id, "x");
  const auto near = AgentBindings::lookupApp("com.example", apps);
  EXPECT_EQ(near.kind, Kind::missing);
  ASSERT_EQ(near.apps.size(), 1u);
  EXPECT_EQ(near.apps.front().id, "x");
  EXPECT_TRUE(AgentBindings::lookupApp("   ", apps).apps.empty());
}

TEST(AppLookupTest, ResolveScansOnceWhenNothingIsKeptAndReportsAmbiguity) {
  char pattern[] = "/tmp/tw-bind-resolve-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path home = pattern;
  ScopedEnvironment environment;
  environment.set("HOME", home.string());
  BindingsTest::writeFile(home / "apps" / "one" / "pubspec.yaml", "name: same\n");
  BindingsTest::writeFile(home / "apps" / "one" / "android" / "app" / "build.gradle", "");
  BindingsTest::writeFile(home / "apps" / "two" / "pubspec.yaml", "name: same\n");
  BindingsTest::writeFile(home / "apps" / "two" / "android" / "app" / "build.gradle", "");
  BindingsTest::writeFile(home / "root" / "config.json",
                          "{\"portfolioRoots\": [{\"path\": \"" + (home / "apps").string() + "\"}]}");
  ConfigStore store{TWPaths(home / "root")};
  PortfolioScanner scanner(nullptr, [] { return ProjectReader::ScanContext{}; });

  EXPECT_EQ(AgentBindings::resolveApp("one", scanner, store).root, fs::path(home / "apps" / "one"));
  EXPECT_TRUE(scanner.lastResult().has_value());
  try {
    AgentBindings::resolveApp("same", scanner, store);
    ADD_FAILURE() << "resolved an ambiguous name";
  } catch (const AgentError& error) {
    EXPECT_EQ(error.code, AgentError::Code::notFound);
    EXPECT_EQ(error.detail.at("hint"), JSONValue("ambiguous — several apps answer to same; pass the portfolio slug"));
    EXPECT_EQ(error.detail.at("candidates"), JSONValue::array({"one", "two"}));
  }
  fs::remove_all(home);
}

}  // namespace
}  // namespace tw::testing
