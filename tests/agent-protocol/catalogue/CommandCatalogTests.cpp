#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "agent-protocol/AgentLanguage.hpp"
#include "agent-protocol/CLIGrammar.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"
#include "agent-protocol/catalogue/SharedParameters.hpp"
#include "agent-protocol/catalogue/ToolGroups.hpp"
#include "tests/agent-protocol/catalogue/CatalogueTestText.hpp"

namespace tw {
namespace {

using catalogue_test::core;
using catalogue_test::full;
using catalogue_test::joined;
using catalogue_test::Names;
using catalogue_test::traitText;

Names propertyNames(const ToolDescriptor& tool) {
  Names names;
  for (const auto& property : tool.inputSchema.properties) names.push_back(property.name);
  return names;
}

// A value of the property's type that its own schema accepts, as command-line text.
std::string sampleText(const SchemaProperty& property) {
  switch (property.type.kind) {
    case SchemaType::Kind::string:
      return property.enumValues && !property.enumValues->empty() ? property.enumValues->front() : "sample";
    case SchemaType::Kind::array:
      if (property.enumValues && !property.enumValues->empty()) return property.enumValues->front();
      switch (property.type.item) {
        case SchemaType::ArrayItem::string: return "sample";
        case SchemaType::ArrayItem::integer:
        case SchemaType::ArrayItem::number: return "1";
        case SchemaType::ArrayItem::boolean: return "true";
        case SchemaType::ArrayItem::object: return "[{}]";
      }
      return "sample";
    case SchemaType::Kind::integer:
    case SchemaType::Kind::number:
      return property.minimum ? std::to_string(static_cast<long long>(*property.minimum)) : "1";
    case SchemaType::Kind::boolean: return "true";
    case SchemaType::Kind::object: return "{}";
  }
  return "sample";
}

// ---------------------------------------------------------------------------------------------
// Invariants over every descriptor in the catalogue.

TEST(CommandCatalogInvariants, NamesAreUniqueSnakeCaseAndFound) {
  std::set<std::string> seen;
  for (const auto& tool : CommandCatalog::all()) {
    SCOPED_TRACE(tool.name);
    EXPECT_TRUE(seen.insert(tool.name).second) << "duplicate";
    EXPECT_FALSE(tool.name.empty());
    EXPECT_TRUE(std::all_of(tool.name.begin(), tool.name.end(),
                            [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }));
    EXPECT_FALSE(tool.title.empty());
    EXPECT_FALSE(tool.description.empty());
    const ToolDescriptor* found = CommandCatalog::descriptor(tool.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &tool);
  }
}

TEST(CommandCatalogInvariants, EverySchemaIsWellFormedAndPublishesLossless) {
  for (const auto& tool : CommandCatalog::all()) {
    SCOPED_TRACE(tool.name);
    std::set<std::string> names;
    Names required;
    for (const auto& property : tool.inputSchema.properties) {
      SCOPED_TRACE(property.name);
      EXPECT_TRUE(names.insert(property.name).second) << "duplicate property";
      EXPECT_FALSE(property.description.empty());
      if (property.required) required.push_back(property.name);
      if (property.enumValues) {
        EXPECT_FALSE(property.enumValues->empty());
        EXPECT_EQ(std::set<std::string>(property.enumValues->begin(), property.enumValues->end()).size(),
                  property.enumValues->size());
        const bool textual = property.type.kind == SchemaType::Kind::string ||
                             (property.type.isArray() && property.type.item == SchemaType::ArrayItem::string);
        EXPECT_TRUE(textual) << "allowed values on a non-text property";
      }
      if (property.minimum && property.maximum) {
        EXPECT_LE(*property.minimum, *property.maximum);
      }
      if (property.minimum || property.maximum) {
        EXPECT_TRUE(property.type.kind == SchemaType::Kind::integer || property.type.kind == SchemaType::Kind::number);
      }
      // A default or example must itself pass the property's checks.
      if (property.defaultValue) {
        EXPECT_TRUE(JSONSchema::check(*property.defaultValue, property).empty());
      }
      if (property.example) {
        EXPECT_TRUE(JSONSchema::check(*property.example, property).empty());
      }
      if (property.required) {
        EXPECT_FALSE(property.defaultValue.has_value()) << "a required property with a default";
      }
    }

    // Missing arguments are reported exactly for the required properties.
    Names missing;
    for (const auto& issue : tool.inputSchema.validate(JSONValue::object())) {
      EXPECT_EQ(issue.message, "required");
      missing.push_back(issue.field);
    }
    EXPECT_EQ(missing, required);

    // The published schema reads back to the same properties (order aside).
    const auto readBack = ToolDescriptor::fromMCPJSON(JSONValue::parse(tool.mcpJSON().encoded()));
    ASSERT_TRUE(readBack.has_value());
    auto byName = [](std::vector<SchemaProperty> list) {
      std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
      return list;
    };
    EXPECT_EQ(byName(readBack->inputSchema.properties), byName(tool.inputSchema.properties));
  }
}

TEST(CommandCatalogInvariants, TraitsAreConsistent) {
  for (const auto& tool : CommandCatalog::all()) {
    SCOPED_TRACE(tool.name);
    const ToolTraits& traits = tool.traits;
    EXPECT_FALSE(traits.readOnly && traits.destructive);
    if (!traits.phases.empty()) {
      EXPECT_TRUE(traits.jobKind.has_value()) << "phases without a job";
    }
    if (traits.jobKind) {
      EXPECT_TRUE(traits.returnsJob);
    }
    // Destructive tools ask first: the confirm_required answer needs a confirm argument. `call`
    // passes the called tool's own confirm inside its args.
    if (traits.destructive && tool.name != "call") {
      const SchemaProperty* confirm = tool.inputSchema.property("confirm");
      ASSERT_NE(confirm, nullptr) << "destructive without confirm";
      EXPECT_EQ(confirm->type, SchemaType::boolean());
      EXPECT_FALSE(confirm->required);
    }
  }
}

TEST(CommandCatalogInvariants, SecretParametersAreStringsWithFileTwinsAndNoPublishedValue) {
  for (const auto& tool : CommandCatalog::all()) {
    SCOPED_TRACE(tool.name);
    for (const auto& name : tool.traits.secretParams) {
      SCOPED_TRACE(name);
      const SchemaProperty* property = tool.inputSchema.property(name);
      ASSERT_NE(property, nullptr) << "secret parameter missing from the schema";
      EXPECT_EQ(property->type, SchemaType::string());
      EXPECT_FALSE(property->defaultValue.has_value());
      EXPECT_FALSE(property->example.has_value());
      // The helper points people to the file form, which keeps the secret off the command line.
      const SchemaProperty* twin = CLIGrammar::fileTwin(tool, name);
      ASSERT_NE(twin, nullptr) << "secret without a …File twin";
      EXPECT_FALSE(tool.traits.isSecret(twin->name));
    }
  }
}

TEST(CommandCatalogInvariants, EveryCommandLineFormResolvesToItsTool) {
  const auto& all = CommandCatalog::all();
  for (const auto& tool : all) {
    SCOPED_TRACE(tool.name);
    auto [group, verb] = CLIGrammar::defaultForm(tool.name);
    EXPECT_EQ(tool.cli.group, group);
    EXPECT_EQ(tool.cli.verb, verb);
    for (const auto& positional : tool.cli.positionals) {
      EXPECT_NE(tool.inputSchema.property(positional), nullptr) << "positional " << positional;
    }

    // tw GROUP [VERB] <required positionals> --flag value for the other required ones.
    std::vector<std::string> argv{tool.cli.group};
    if (tool.cli.verb) argv.push_back(*tool.cli.verb);
    std::size_t filled = 0;
    for (const auto& positional : tool.cli.positionals) {
      const SchemaProperty* property = tool.inputSchema.property(positional);
      if (property == nullptr || !property->required) break;
      argv.push_back(sampleText(*property));
      ++filled;
    }
    for (const auto& property : tool.inputSchema.properties) {
      if (!property.required) continue;
      auto at = std::find(tool.cli.positionals.begin(), tool.cli.positionals.begin() + filled, property.name);
      if (at != tool.cli.positionals.begin() + filled) continue;
      argv.push_back("--" + CLIGrammar::flagName(property.name));
      argv.push_back(sampleText(property));
    }
    try {
      auto invocation = CLIGrammar::parse(argv, all);
      EXPECT_EQ(invocation.tool.name, tool.name);
      EXPECT_TRUE(tool.inputSchema.validate(invocation.arguments).empty()) << invocation.arguments.encoded();
    } catch (const CLIGrammar::ParseError& error) {
      ADD_FAILURE() << error.text();
    }
  }
}

TEST(CommandCatalogInvariants, DestructiveNamesFollowTheTraits) {
  Names expected;
  for (const auto& tool : CommandCatalog::all()) {
    if (tool.traits.destructive) expected.push_back(tool.name);
  }
  EXPECT_EQ(CommandCatalog::destructiveToolNames(), expected);
  EXPECT_FALSE(expected.empty());
}

// ---------------------------------------------------------------------------------------------
// The tools of the first five groups, in catalogue order: traits, profile, positionals,
// mutation, job and parameters.

struct ToolRow {
  const char* name;
  const char* traits;  // letters() plus " L" for longPoll
  ToolProfile profile;
  Names positionals;
  const char* mutation;  // "" for none
  const char* job;       // "kind: phase phase" or ""
  bool beforeReady;
  const char* parameters;
};


const std::vector<ToolRow>& firstGroupsRows() {
  static const std::vector<ToolRow> rows{
      {"setup_status", "R", core, {"appId"}, "", "", false, "appId refresh"},
      {"skill_get", "R", core, {"name"}, "", "", false, "name file appId"},
      {"extras_status", "R", core, {}, "", "", false, "refresh"},
      {"setup_guide", "R", core, {"task", "appId"}, "", "", false, "task appId"},
      {"terminal_run", "W", full, {"command"}, "", "", false, "command label"},
      {"system_get", "R", core, {}, "", "", true, "include refreshCertWatchdog"},
      {"system_errors", "R", core, {}, "", "", true, "limit since source level query summary"},
      {"system_logins", "R O", core, {}, "", "", false, "refresh problemsOnly"},
      {"system_update", "D O", full, {"action"}, "system", "", false, "action confirm"},
      {"config_get", "R", core, {}, "", "", false, "include"},
      {"config_patch", "W I", full, {}, "config", "", false, "patch"},
      {"config_reload", "W I", full, {}, "config", "", false, ""},
      {"config_import_legacy", "D O", full, {"action"}, "config", "", true, "action tovrikRepoPath appId confirm"},
      {"prefs_set", "W I", full, {}, "prefs", "", false,
       "appleTeamId appleIdEmail defaultKeystoreDir defaultDname analyticsAccountId"},
      {"portfolio_roots", "D", full, {"action"}, "config", "", false, "action path label rootId confirm"},
      {"portfolio_list", "R", core, {}, "", "", false, "platform query include limit cursor"},
      {"portfolio_rescan", "W I", core, {}, "", "", false, ""},
      {"portfolio_sweep", "W O", full, {"action"}, "", "", false, "action"},
      {"portfolio_get", "R O", core, {}, "", "", false, "include days"},
      {"portfolio_snapshot_refresh", "W O J", full, {"kind"}, "", "sweep: running done", false, "kind"},
      {"app_get", "R", core, {"appId"}, "", "", false, "appId include"},
      {"app_targets_set", "W I", full, {"appId", "targets"}, "portfolio", "", false, "appId targets"},
      {"app_audit", "R", core, {"appId", "kind"}, "", "", false, "appId kind"},
      {"app_create", "W J", core, {"name"}, "portfolio", "app_create: creating done", false, "name rootId"},
      {"app_delete", "D", full, {"appId"}, "portfolio", "", false, "appId expectedName confirm"},
      {"app_open", "W I", full, {"appId", "target"}, "", "", false, "appId target"},
      {"ui_navigate", "W I", full, {"route", "appId"}, "", "", false,
       "route appId tab platform deployLane section sheet openPanel"},
      {"job_list", "R", core, {}, "", "", false, "includeDone limit"},
      {"job_wait", "R L", core, {"jobId"}, "", "", false, "jobId afterSeq timeoutSec maxEvents kinds"},
      {"job_logs", "R", core, {"jobId"}, "", "", false, "jobId fromByte maxBytes afterSeq limit"},
      {"job_cancel", "W I", core, {"jobId"}, "jobs", "", false, "jobId"},
      {"events_wait", "R L", core, {}, "", "", false, "afterSeq timeoutSec launch kinds"},
      {"run_devices", "R", core, {"appId"}, "", "", false, "appId refresh"},
      {"run_start", "W J", core, {"appId", "deviceId"}, "", "run: starting spawned done", false,
       "appId deviceId mode refreshHz replace"},
      {"run_control", "W I", core, {"appId", "action"}, "", "", false, "appId action"},
      {"run_appcheck_scan", "W J", full, {"appId", "deviceId"}, "", "appcheck_scan: scanning done", false,
       "appId deviceId category emulator"},
      {"metadata_get", "R", core, {"appId"}, "", "", false, "appId platform locale include"},
      {"metadata_set", "W", core, {"appId", "field"}, "metadata", "", false,
       "appId platform scope locale field content prevHash force allowOverLimit"},
      {"metadata_locale_scaffold", "W I", full, {"appId", "locale"}, "metadata", "", false, "appId platform locale"},
      {"metadata_locale_delete", "D", full, {"appId", "locale"}, "metadata", "", false,
       "appId platform locale confirm"},
      {"metadata_push", "D O", core, {"appId", "locale"}, "metadata", "", false,
       "appId platform locale fields dryRun confirm"},
      {"store_pull", "W O J", core, {"appId"}, "metadata", "pull: queued running finishing done", false,
       "appId platform locale preset field spec"},
      {"store_pull_info", "R O", full, {"appId", "view"}, "", "", false, "appId platform view refresh logId jobId"},
      {"store_pull_restore", "D", full, {"appId", "snapshotId"}, "metadata", "", false,
       "appId platform snapshotId confirm"},
  };
  return rows;
}

TEST(CommandCatalogGroups, FirstFiveGroupsMatchTheirTables) {
  const auto& rows = firstGroupsRows();
  const auto& all = CommandCatalog::all();
  ASSERT_GE(all.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ToolRow& row = rows[i];
    const ToolDescriptor& tool = all[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(tool.name, row.name);
    EXPECT_EQ(traitText(tool.traits), row.traits);
    EXPECT_EQ(tool.profile, row.profile);
    EXPECT_EQ(tool.cli.positionals, row.positionals);
    EXPECT_EQ(tool.traits.mutation.value_or(""), row.mutation);
    std::string job = tool.traits.jobKind ? *tool.traits.jobKind + ": " + joined(tool.traits.phases) : "";
    EXPECT_EQ(job, row.job);
    EXPECT_EQ(tool.traits.allowedBeforeReady, row.beforeReady);
    EXPECT_TRUE(tool.traits.secretParams.empty());
    EXPECT_EQ(joined(propertyNames(tool)), row.parameters);
  }
}

TEST(CommandCatalogGroups, GroupsHaveTheirSizes) {
  EXPECT_EQ(setupSystemTools().size(), 9u);
  EXPECT_EQ(configurationPortfolioTools().size(), 11u);
  EXPECT_EQ(appTools().size(), 7u);
  EXPECT_EQ(jobEventTools().size(), 5u);
  EXPECT_EQ(runTools().size(), 4u);
  EXPECT_EQ(metadataStorePullTools().size(), 8u);
}

// Holds once every group is described; until then the catalogue is knowingly short.
TEST(CommandCatalogGroups, FullCatalogueHas117ToolsWithDescribeAndCallAsTheOnlyHelpers) {
  const auto& all = CommandCatalog::all();
  if (handOffAgentSessionMetaTools().empty()) GTEST_SKIP() << "the last tool group is not described yet";
  EXPECT_EQ(all.size(), 117u);
  Names helpers;
  for (const auto& tool : all) {
    if (tool.profile == ToolProfile::coreHelper) helpers.push_back(tool.name);
  }
  std::sort(helpers.begin(), helpers.end());
  EXPECT_EQ(helpers, (Names{"call", "describe"}));
  EXPECT_EQ(all.back().name, handOffAgentSessionMetaTools().back().name);
  const auto doctor = CommandCatalog::descriptor("doctor");
  ASSERT_NE(doctor, nullptr);
  EXPECT_EQ(doctor->cli.group, "doctor");
  EXPECT_FALSE(doctor->cli.verb.has_value());
}

// ---------------------------------------------------------------------------------------------
// Lookup and profiles.

TEST(CommandCatalogLookup, ComparesNamesExactly) {
  ASSERT_NE(CommandCatalog::descriptor("setup_status"), nullptr);
  EXPECT_EQ(CommandCatalog::descriptor("setup_status")->title, "Getting-started checklist");
  for (const char* miss : {"Setup_status", "setup_status ", " setup_status", "", "setup-status", "nope"}) {
    EXPECT_EQ(CommandCatalog::descriptor(miss), nullptr) << "'" << miss << "'";
  }
}

TEST(CommandCatalogLookup, ProfileFilterKeepsCatalogueOrder) {
  const auto& all = CommandCatalog::all();
  Names coreExpected;
  Names fullExpected;
  for (const auto& tool : all) {
    if (tool.profile != ToolProfile::full) coreExpected.push_back(tool.name);
    if (tool.profile != ToolProfile::coreHelper) fullExpected.push_back(tool.name);
  }
  auto names = [](const std::vector<ToolDescriptor>& tools) {
    Names out;
    for (const auto& tool : tools) out.push_back(tool.name);
    return out;
  };
  EXPECT_EQ(names(CommandCatalog::tools("core")), coreExpected);
  for (const char* profile : {"full", "", "Core", "coreHelper", "core "}) {
    EXPECT_EQ(names(CommandCatalog::tools(profile)), fullExpected) << "'" << profile << "'";
  }
  // Core clients see run_start but not run_appcheck_scan; full clients see both.
  auto coreNames = names(CommandCatalog::tools("core"));
  EXPECT_NE(std::find(coreNames.begin(), coreNames.end(), "run_start"), coreNames.end());
  EXPECT_EQ(std::find(coreNames.begin(), coreNames.end(), "run_appcheck_scan"), coreNames.end());
}

// ---------------------------------------------------------------------------------------------
// The descriptor maker.

TEST(CommandCatalogMaker, TraitLettersAreWholeBlankSeparatedPieces) {
  struct Case {
    const char* letters;
    ToolTraits expected;
  };
  ToolTraits none;
  ToolTraits doj;
  doj.destructive = doj.openWorld = doj.returnsJob = true;
  ToolTraits rl;
  rl.readOnly = rl.longPoll = true;
  ToolTraits all;
  all.readOnly = all.destructive = all.idempotent = all.openWorld = all.returnsJob = all.handoff = all.longPoll = true;
  ToolTraits wh;
  wh.handoff = true;
  const std::vector<Case> cases{
      {"W", none},          {"", none},         {"RO", none},        {"r", none},      {"X Y", none},
      {"D O J", doj},       {"J O D", doj},     {"  D   O J ", doj}, {"L R", rl},      {"W H", wh},
      {"R D I O J H L W", all},
  };
  for (const auto& c : cases) {
    auto tool = CommandCatalog::makeDescriptor("x_y", "t", "d", {}, c.letters, ToolProfile::full);
    EXPECT_EQ(tool.traits, c.expected) << "'" << c.letters << "'";
  }
}

TEST(CommandCatalogMaker, CommandFormFollowsTheName) {
  struct Case {
    const char* name;
    const char* group;
    std::optional<std::string> verb;
  };
  const std::vector<Case> cases{
      {"doctor", "doctor", std::nullopt},
      {"portfolio_list", "portfolio", "list"},
      {"metadata_locale_scaffold", "metadata", "locale-scaffold"},
      {"assets_launcher_icons_install", "assets", "launcher-icons-install"},
      {"run_appcheck_scan", "run", "appcheck-scan"},
      {"trailing_", "trailing", std::nullopt},
  };
  for (const auto& c : cases) {
    auto tool = CommandCatalog::makeDescriptor(c.name, "t", "d", {}, "R", ToolProfile::core);
    EXPECT_EQ(tool.cli.group, c.group) << c.name;
    EXPECT_EQ(tool.cli.verb, c.verb) << c.name;
    EXPECT_EQ(tool.name, c.name);
  }
}

TEST(CommandCatalogMaker, PositionalsAreDerivedFromARequiredAppIdUnlessGiven) {
  const auto& required = CommandCatalog::appIdParam();
  const auto& optional = CommandCatalog::portfolioAppIdParam();
  auto other = param::text("name", "n", true);
  EXPECT_EQ(CommandCatalog::makeDescriptor("a_b", "t", "d", {other, required}, "R", core).cli.positionals,
            Names{"appId"});
  EXPECT_TRUE(CommandCatalog::makeDescriptor("a_b", "t", "d", {optional}, "R", core).cli.positionals.empty());
  EXPECT_TRUE(CommandCatalog::makeDescriptor("a_b", "t", "d", {}, "R", core).cli.positionals.empty());
  auto given = CommandCatalog::makeDescriptor("a_b", "t", "d", {required, other}, "R", core,
                                              {.positionals = Names{"name"}});
  EXPECT_EQ(given.cli.positionals, Names{"name"});
  auto none = CommandCatalog::makeDescriptor("a_b", "t", "d", {required}, "R", core, {.positionals = Names{}});
  EXPECT_TRUE(none.cli.positionals.empty());
}

TEST(CommandCatalogMaker, CarriesJobMutationSecretsAndReadiness) {
  auto plain = CommandCatalog::makeDescriptor("a_b", "t", "d", {}, "W J", full);
  EXPECT_FALSE(plain.traits.jobKind.has_value());
  EXPECT_TRUE(plain.traits.phases.empty());
  EXPECT_FALSE(plain.traits.mutation.has_value());
  EXPECT_FALSE(plain.traits.allowedBeforeReady);

  auto rich = CommandCatalog::makeDescriptor(
      "a_b", "t", "d", {param::text("password", "p"), param::text("passwordFile", "f")}, "W J", full,
      {.job = CatalogJob{"deploy", {"queued", "done"}},
       .mutation = "tree",
       .secretParams = Names{"password"},
       .allowedBeforeReady = true});
  EXPECT_EQ(rich.traits.jobKind, "deploy");
  EXPECT_EQ(rich.traits.phases, (Names{"queued", "done"}));
  EXPECT_EQ(rich.traits.mutation, "tree");
  EXPECT_EQ(rich.traits.secretParams, Names{"password"});
  EXPECT_TRUE(rich.traits.allowedBeforeReady);
  EXPECT_EQ(rich.profile, ToolProfile::full);
  EXPECT_EQ(rich.inputSchema.properties.size(), 2u);
}

// Secret values never reach a rendered command line; the usage text points to the file form.
TEST(CommandCatalogMaker, SecretParametersStayOutOfRenderedCommandsAndPointToTheFileTwin) {
  auto tool = CommandCatalog::makeDescriptor(
      "signing_demo", "t", "d",
      {CommandCatalog::appIdParam(), param::text("storePassword", "Store password."),
       param::text("storePasswordFile", "File holding the store password.")},
      "D", full, {.secretParams = Names{"storePassword"}});
  JSONValue arguments = JSONValue::object({{"appId", JSONValue("demo")},
                                           {"storePassword", JSONValue("hunter22-secret")},
                                           {"storePasswordFile", JSONValue("/tmp/pw")}});
  auto argv = CLIGrammar::render(tool, arguments, CLIGrammar::Globals{});
  std::string line;
  for (const auto& word : argv) line += word + " ";
  EXPECT_EQ(line.find("hunter22-secret"), std::string::npos) << line;
  EXPECT_NE(line.find(std::string(CLIGrammar::redactedText)), std::string::npos) << line;
  EXPECT_NE(line.find("/tmp/pw"), std::string::npos) << line;
  EXPECT_NE(CLIGrammar::usage(tool).find("--store-password-file"), std::string::npos);
  // The listing names the secret parameters, never a value.
  EXPECT_EQ(*tool.listingEntry()["secretParams"], JSONValue::array({JSONValue("storePassword")}));
}

TEST(CommandCatalogMaker, IncludeParamListsItsValues) {
  auto include = CommandCatalog::includeParam({"a", "b"}, "Sections to include; omit for all.");
  EXPECT_EQ(include.name, "include");
  EXPECT_FALSE(include.required);
  EXPECT_EQ(include.type, SchemaType::arrayOf(SchemaType::ArrayItem::string));
  EXPECT_EQ(include.description, "Sections to include; omit for all. One of: a, b.");
  EXPECT_EQ(include.enumValues, (Names{"a", "b"}));
  EXPECT_FALSE(include.defaultValue || include.example || include.minimum || include.maximum);

  auto choices = CommandCatalog::choicesParam("kinds", "K.", false, {"x"});
  EXPECT_EQ(choices.description, "K.");
  EXPECT_FALSE(JSONSchema::check(JSONValue::array({JSONValue("y")}), choices).empty());
  EXPECT_TRUE(JSONSchema::check(JSONValue::array({JSONValue("x")}), choices).empty());
}

// ---------------------------------------------------------------------------------------------
// Shared definitions.

TEST(CommandCatalogShared, DefinitionsCarryTheirValues) {
  const auto& timeout = CommandCatalog::timeoutSecParam();
  EXPECT_EQ(timeout.type, SchemaType::integer());
  EXPECT_EQ(timeout.defaultValue, JSONValue(20));
  EXPECT_EQ(timeout.minimum, 0.0);
  EXPECT_EQ(timeout.maximum, 25.0);
  EXPECT_FALSE(timeout.required);

  EXPECT_EQ(CommandCatalog::dryRunParam().defaultValue, JSONValue(true));
  EXPECT_EQ(CommandCatalog::confirmParam().defaultValue, JSONValue(false));
  EXPECT_EQ(CommandCatalog::variantConfirmParam().defaultValue, JSONValue(false));
  EXPECT_NE(CommandCatalog::confirmParam().description, CommandCatalog::variantConfirmParam().description);
  EXPECT_TRUE(CommandCatalog::appIdParam().required);
  EXPECT_FALSE(CommandCatalog::portfolioAppIdParam().required);
  EXPECT_TRUE(CommandCatalog::platformParam().required);
  EXPECT_FALSE(CommandCatalog::platformOrBothParam().required);
  EXPECT_EQ(CommandCatalog::platformParam().enumValues, (Names{"android", "ios"}));
  EXPECT_EQ(CommandCatalog::agentKindParam().enumValues, (Names{"claude", "codex"}));
  EXPECT_EQ(CommandCatalog::agentKindParam().name, "kind");
  EXPECT_EQ(CommandCatalog::localeParam().description,
            "Locale code in that store's own form — Play: ko-KR, ja-JP; App Store: ko, ja (en-US is the same on "
            "both).");
  EXPECT_EQ(CommandCatalog::localeOrAllParam().description,
            "Locale code in that store's own form — Play: ko-KR, ja-JP; App Store: ko, ja (en-US is the same on "
            "both); omit for all/default.");
}

TEST(CommandCatalogShared, DeployParametersInOrder) {
  const auto& deploy = CommandCatalog::deployParams();
  Names names;
  for (const auto& property : deploy) names.push_back(property.name);
  EXPECT_EQ(names, (Names{"appId", "platform", "lane", "bumpVersion", "customVersion", "iosVersionChoice",
                          "rolloutPct", "waitForProcessingSeconds", "skipPreflight", "uploadCategories",
                          "selection"}));
  EXPECT_EQ(deploy[0], CommandCatalog::appIdParam());
  EXPECT_EQ(deploy[1], CommandCatalog::platformParam());
  EXPECT_TRUE(deploy[2].required);
  EXPECT_EQ(deploy[3].defaultValue, JSONValue(true));
  EXPECT_EQ(deploy[6].type, SchemaType::number());
  EXPECT_EQ(deploy[6].maximum, 100.0);
  EXPECT_EQ(deploy[7].minimum, 0.0);
  EXPECT_FALSE(deploy[7].maximum.has_value());
  EXPECT_EQ(deploy[10].example,
            JSONValue::object({{"aab", JSONValue(true)}, {"text", JSONValue::object()}, {"images", JSONValue::object()}}));
  EXPECT_FALSE(deploy[10].defaultValue.has_value());
}

// ---------------------------------------------------------------------------------------------
// Hash and instructions.

TEST(CommandCatalogHash, IsStableHexAndFollowsEveryListedChange) {
  const std::string& hash = CommandCatalog::catalogHash();
  ASSERT_EQ(hash.size(), 64u);
  EXPECT_TRUE(std::all_of(hash.begin(), hash.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
  EXPECT_EQ(CommandCatalog::hashOf(CommandCatalog::all()), hash);
  // SHA-256 of "[]".
  EXPECT_EQ(CommandCatalog::hashOf({}), "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945");

  auto changed = [&](auto edit) {
    auto copy = CommandCatalog::all();
    edit(copy[0]);
    return CommandCatalog::hashOf(copy);
  };
  EXPECT_NE(changed([](ToolDescriptor& t) { t.description += "."; }), hash);
  EXPECT_NE(changed([](ToolDescriptor& t) { t.title = "Other"; }), hash);
  EXPECT_NE(changed([](ToolDescriptor& t) { t.traits.openWorld = !t.traits.openWorld; }), hash);
  EXPECT_NE(changed([](ToolDescriptor& t) { t.profile = ToolProfile::full; }), hash);
  EXPECT_NE(changed([](ToolDescriptor& t) { t.cli.positionals.push_back("refresh"); }), hash);
  EXPECT_NE(changed([](ToolDescriptor& t) { t.inputSchema.properties[0].description += "!"; }), hash);
  // Order counts too.
  auto swapped = CommandCatalog::all();
  std::swap(swapped[0], swapped[1]);
  EXPECT_NE(CommandCatalog::hashOf(swapped), hash);
  // What never reaches the listing leaves the hash alone.
  EXPECT_EQ(changed([](ToolDescriptor& t) { t.traits.mutation = "other"; }), hash);
}

TEST(CommandCatalogHash, DoesNotDependOnTheLocale) {
  const std::string before = CommandCatalog::hashOf(CommandCatalog::all());
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 not installed";
  const std::string german = CommandCatalog::hashOf(CommandCatalog::all());
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(german, before);
}

TEST(CommandCatalogInstructions, ThirteenLinesWithTheLanguageText) {
  const std::string& text = CommandCatalog::serverInstructions();
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  Names lines;
  std::size_t start = 0;
  while (true) {
    auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[0], "Tidewell exposes every GUI action as a tool. Conventions:");
  EXPECT_EQ(lines[1], "• Language: " + AgentLanguage::conversationBase() +
                          " Before they have written anything, setup_status's language says which language "
                          "Tidewell's screens are in.");
  EXPECT_EQ(lines[3].rfind("• \"Ask Your Agent\": Tidewell's setup screens give the person a message to paste", 0),
            0u);
  EXPECT_EQ(lines[12], "• Paths are absolute; secrets accept a …File path instead of a literal and are never echoed.");
  for (const auto& line : lines) EXPECT_EQ(line.find('\r'), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// A few descriptors whose exact values carry behaviour.

TEST(CommandCatalogDescriptors, BoundsDefaultsAndEnumsValidate) {
  auto issues = [](const char* tool, JSONValue arguments) {
    const ToolDescriptor* descriptor = CommandCatalog::descriptor(tool);
    EXPECT_NE(descriptor, nullptr) << tool;
    return descriptor ? descriptor->inputSchema.validate(arguments).size() : 99u;
  };
  auto args = [](std::initializer_list<std::pair<const std::string, JSONValue>> members) {
    JSONValue object = JSONValue::object(members);
    return object;
  };
  // run_start: refreshHz 60..120, deviceId required.
  EXPECT_EQ(issues("run_start", args({{"appId", "a"}, {"deviceId", "d"}, {"refreshHz", 60}})), 0u);
  EXPECT_EQ(issues("run_start", args({{"appId", "a"}, {"deviceId", "d"}, {"refreshHz", 120}})), 0u);
  EXPECT_EQ(issues("run_start", args({{"appId", "a"}, {"deviceId", "d"}, {"refreshHz", 59}})), 1u);
  EXPECT_EQ(issues("run_start", args({{"appId", "a"}, {"deviceId", "d"}, {"refreshHz", 121}})), 1u);
  EXPECT_EQ(issues("run_start", args({{"appId", "a"}})), 1u);
  EXPECT_EQ(CommandCatalog::descriptor("run_start")->inputSchema.property("mode")->defaultValue, JSONValue("debug"));
  // system_errors: limit 1..1000, five sources.
  EXPECT_EQ(issues("system_errors", args({{"limit", 0}})), 1u);
  EXPECT_EQ(issues("system_errors", args({{"limit", 1001}})), 1u);
  EXPECT_EQ(issues("system_errors", args({{"limit", 1000}, {"source", "boot"}, {"level", "warning"}})), 0u);
  EXPECT_EQ(issues("system_errors", args({{"source", "Boot"}})), 1u);
  // Empty schemas refuse every argument.
  EXPECT_EQ(issues("config_reload", args({{"force", true}})), 1u);
  EXPECT_EQ(issues("portfolio_rescan", args({})), 0u);
  // job_logs: maxBytes up to 150000, afterSeq not negative.
  EXPECT_EQ(issues("job_logs", args({{"jobId", "j"}, {"maxBytes", 150000}})), 0u);
  EXPECT_EQ(issues("job_logs", args({{"jobId", "j"}, {"maxBytes", 150001}})), 1u);
  EXPECT_EQ(issues("job_wait", args({{"jobId", "j"}, {"afterSeq", -1}})), 1u);
  EXPECT_EQ(issues("job_wait", args({{"jobId", "j"}, {"timeoutSec", 26}})), 1u);
  EXPECT_EQ(issues("job_wait", args({{"jobId", "j"}, {"kinds", JSONValue::array({JSONValue("token")})}})), 0u);
  // portfolio_get days 7..90.
  EXPECT_EQ(issues("portfolio_get", args({{"days", 6}})), 1u);
  EXPECT_EQ(issues("portfolio_get", args({{"days", 90}})), 0u);
  // metadata: platform required everywhere, include values checked.
  EXPECT_EQ(issues("metadata_get", args({{"appId", "a"}})), 1u);
  EXPECT_EQ(issues("metadata_get", args({{"appId", "a"}, {"platform", "ios"},
                                         {"include", JSONValue::array({JSONValue("everything")})}})),
            1u);
  EXPECT_EQ(issues("store_pull_info", args({{"appId", "a"}, {"platform", "ios"}, {"view", "queue"}})), 0u);
  EXPECT_EQ(issues("store_pull_info", args({{"appId", "a"}, {"platform", "ios"}, {"view", "other"}})), 1u);
}

TEST(CommandCatalogDescriptors, ExactTextsThatAgentsSee) {
  const ToolDescriptor* open = CommandCatalog::descriptor("app_open");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->title, "Open in…");

  const ToolDescriptor* patch = CommandCatalog::descriptor("config_patch");
  ASSERT_NE(patch, nullptr);
  const SchemaProperty* patchParam = patch->inputSchema.property("patch");
  ASSERT_NE(patchParam, nullptr);
  EXPECT_TRUE(patchParam->required);
  EXPECT_FALSE(patchParam->defaultValue.has_value());
  EXPECT_EQ(patchParam->example,
            JSONValue::parse(R"({"apple":{"defaultTeamId":"ABCDE12345"},"storeState":{"staleAfterMinutes":30}})"));

  const ToolDescriptor* system = CommandCatalog::descriptor("system_get");
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->inputSchema.property("include")->description,
            "Sections to include; omit for all. One of: version, phase, quota, cert_watchdog, socket, helper.");

  const ToolDescriptor* update = CommandCatalog::descriptor("system_update");
  ASSERT_NE(update, nullptr);
  EXPECT_NE(update->description.find(
                "action=status: installed, latest {version, build, publishedAt, critical, notes, minimumOS}, "
                "updateAvailable, needsNewerMacOS, phase idle|downloading|verifying|ready|failed (+ error), "
                "lastCheckedAt."),
            std::string::npos);
  EXPECT_TRUE(update->description.ends_with("a declined quit leaves it staged for the next quit."));

  // The job filters carry no list of their values in the description.
  const ToolDescriptor* wait = CommandCatalog::descriptor("job_wait");
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait->inputSchema.property("kinds")->description, "Event kinds to include (default all).");

  // The listing entry as the hash and describe see it.
  const ToolDescriptor* sweep = CommandCatalog::descriptor("portfolio_snapshot_refresh");
  ASSERT_NE(sweep, nullptr);
  JSONValue entry = sweep->listingEntry();
  EXPECT_EQ(*entry["hints"], JSONValue("W O J"));
  EXPECT_EQ(*entry["profile"], JSONValue("full"));
  EXPECT_EQ(*entry["cli"], JSONValue::parse(R"({"command":"tw portfolio snapshot-refresh","positionals":["kind"]})"));
  EXPECT_EQ(*entry["job"], JSONValue::parse(R"({"kind":"sweep","phases":["running","done"]})"));
  EXPECT_EQ(entry["secretParams"], nullptr);
}

}  // namespace
}  // namespace tw
