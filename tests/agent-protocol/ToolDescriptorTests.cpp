#include "agent-protocol/ToolDescriptor.hpp"

#include <gtest/gtest.h>

using namespace tw;

namespace {

ToolDescriptor doctorTool() {
  ToolDescriptor tool;
  tool.name = "doctor";
  tool.title = "Doctor";
  tool.description = "Checks.";
  tool.cli = CLIForm{"doctor", std::nullopt, {}};
  tool.profile = ToolProfile::core;
  return tool;
}

}  // namespace

TEST(ToolDescriptor, TraitLetters) {
  ToolTraits traits;
  EXPECT_EQ(traits.letters(), "W");
  traits.readOnly = traits.destructive = true;
  EXPECT_EQ(traits.letters(), "R");
  traits.readOnly = false;
  traits.returnsJob = true;
  EXPECT_EQ(traits.letters(), "D J");
  ToolTraits all;
  all.idempotent = all.openWorld = all.returnsJob = all.handoff = all.longPoll = true;
  EXPECT_EQ(all.letters(), "W I O J H");
}

TEST(ToolDescriptor, AnnotationsCopyHintsEvenWhenContradictory) {
  ToolDescriptor tool = doctorTool();
  EXPECT_EQ(tool.annotations().jsonValue().encoded(),
            R"({"destructiveHint":false,"idempotentHint":false,"openWorldHint":false,"readOnlyHint":false})");
  tool.traits.readOnly = tool.traits.destructive = true;
  EXPECT_EQ(tool.annotations(), (ToolAnnotations{true, true, false, false}));
}

TEST(ToolDescriptor, ListingEntry) {
  ToolDescriptor tool = doctorTool();
  tool.traits.phases = {"a"};           // without a job kind: no "job"
  tool.traits.mutation = "config";      // never listed
  tool.traits.allowedBeforeReady = true;
  EXPECT_EQ(tool.listingEntry().encoded(),
            R"({"annotations":{"destructiveHint":false,"idempotentHint":false,"openWorldHint":false,"readOnlyHint":false},)"
            R"("cli":{"command":"tw doctor","positionals":[]},"description":"Checks.","hints":"W",)"
            R"("inputSchema":{"additionalProperties":false,"properties":{},"type":"object"},"name":"doctor",)"
            R"("profile":"core","title":"Doctor"})");
  tool.traits.jobKind = "deploy";
  tool.traits.phases = {};
  tool.traits.longPoll = true;
  tool.traits.secretParams = {"keyPassword"};
  JSONValue entry = tool.listingEntry();
  EXPECT_EQ(entry["job"]->encoded(), R"({"kind":"deploy","phases":[]})");
  EXPECT_EQ(*entry["longPoll"], JSONValue(true));
  EXPECT_EQ(entry["secretParams"]->encoded(), R"(["keyPassword"])");
  EXPECT_EQ(*entry["hints"], JSONValue("W"));
}

TEST(ToolDescriptor, ProfilesAndEquality) {
  EXPECT_EQ(toolProfileFromString("coreHelper"), ToolProfile::coreHelper);
  EXPECT_FALSE(toolProfileFromString("corehelper"));
  EXPECT_FALSE(toolProfileFromString("Core"));
  EXPECT_EQ(toString(ToolProfile::full), "full");
  ToolDescriptor a = doctorTool(), b = doctorTool();
  b.traits.allowedBeforeReady = true;
  EXPECT_NE(a, b);
  EXPECT_EQ((CLIForm{"portfolio", "list", {}}).commandText(), "tw portfolio list");
}

TEST(ToolDescriptor, ReadsToolsListObjectBack) {
  ToolDescriptor tool;
  tool.name = "signing_asc_key_write";
  tool.title = "T";
  tool.description = "D";
  SchemaProperty appId;
  appId.name = "appId";
  appId.required = true;
  tool.inputSchema.properties = {appId};
  tool.traits.destructive = tool.traits.openWorld = true;
  auto back = ToolDescriptor::fromMCPJSON(tool.mcpJSON());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->mcpJSON(), tool.mcpJSON());
  EXPECT_EQ(back->cli, (CLIForm{"signing", "asc-key-write", {"appId"}}));
  EXPECT_FALSE(ToolDescriptor::fromMCPJSON(JSONValue::object()));
}
