#include "agent-protocol/JSONSchema.hpp"

#include <gtest/gtest.h>

using namespace tw;

namespace {

SchemaProperty schemaProp(std::string name, SchemaType type, bool required = false) {
  SchemaProperty property;
  property.name = std::move(name);
  property.type = type;
  property.description = "d";
  property.required = required;
  return property;
}

std::vector<SchemaIssue> checkOne(const SchemaProperty& property, const char* json) {
  return JSONSchema::check(JSONValue::parse(json), property);
}

}  // namespace

TEST(JSONSchema, PublishesPropertiesAndRequiredList) {
  auto refresh = schemaProp("refresh", SchemaType::boolean());
  refresh.defaultValue = JSONValue(false);
  JSONSchema schema{{schemaProp("appId", SchemaType::string(), true), refresh}};
  EXPECT_EQ(schema.jsonValue().encoded(),
            R"({"additionalProperties":false,"properties":{"appId":{"description":"d","type":"string"},)"
            R"("refresh":{"default":false,"description":"d","type":"boolean"}},"required":["appId"],"type":"object"})");
  EXPECT_EQ(JSONSchema::empty().jsonValue().encoded(),
            R"({"additionalProperties":false,"properties":{},"type":"object"})");

  auto kinds = schemaProp("kinds", SchemaType::arrayOf(SchemaType::ArrayItem::string));
  kinds.enumValues = std::vector<std::string>{"a", "b"};
  kinds.example = JSONValue::array({JSONValue("a")});
  EXPECT_EQ(kinds.jsonSchema().encoded(),
            R"({"description":"d","examples":[["a"]],"items":{"enum":["a","b"],"type":"string"},"type":"array"})");
  auto empty = schemaProp("e", SchemaType::string());
  empty.enumValues = std::vector<std::string>{};
  auto rate = schemaProp("rate", SchemaType::number());
  rate.minimum = 0;
  rate.maximum = 100;
  EXPECT_EQ(empty.jsonSchema().encoded(), R"({"description":"d","enum":[],"type":"string"})");
  EXPECT_EQ(rate.jsonSchema().encoded(), R"({"description":"d","maximum":100.0,"minimum":0.0,"type":"number"})");
}

TEST(JSONSchema, ValidatesObjectShapeUnknownAndRequired) {
  JSONSchema schema{{schemaProp("appId", SchemaType::string(), true), schemaProp("n", SchemaType::integer())}};
  EXPECT_EQ(schema.validate(JSONValue::parse("[1]")), (std::vector<SchemaIssue>{{"$", "arguments must be an object"}}));
  EXPECT_EQ(schema.validate(JSONValue("x")), (std::vector<SchemaIssue>{{"$", "arguments must be an object"}}));
  EXPECT_EQ(schema.validate(JSONValue::parse(R"({"zeta":1,"alpha":2,"appId":null,"n":null})")),
            (std::vector<SchemaIssue>{{"alpha", "unknown argument"}, {"zeta", "unknown argument"}, {"appId", "required"}}));
  EXPECT_TRUE(schema.validate(JSONValue::parse(R"({"appId":"a"})")).empty());
}

TEST(JSONSchema, ChecksEachTypeWithExactMessages) {
  auto platform = schemaProp("platform", SchemaType::string());
  platform.enumValues = std::vector<std::string>{"android", "ios"};
  auto timeoutSec = schemaProp("timeoutSec", SchemaType::integer());
  timeoutSec.minimum = 0;
  timeoutSec.maximum = 25;
  auto pct = schemaProp("pct", SchemaType::number());
  pct.maximum = 100;
  pct.minimum = 0.5;
  auto categories = schemaProp("uploadCategories", SchemaType::arrayOf(SchemaType::ArrayItem::string));
  categories.enumValues = std::vector<std::string>{"metadata", "screenshots", "changelog", "aab", "ipa"};
  auto ids = schemaProp("ids", SchemaType::arrayOf(SchemaType::ArrayItem::integer));

  struct Case {
    const SchemaProperty* property;
    const char* value;
    const char* field;    // empty: no issue
    const char* message;
  } cases[] = {
      {&platform, "\"ios\"", "", ""},
      {&platform, "\"web\"", "platform", "must be one of android|ios"},
      {&platform, "\"IOS\"", "platform", "must be one of android|ios"},
      {&platform, "3", "platform", "expected string"},
      {&timeoutSec, "3.0", "", ""},
      {&timeoutSec, "3.5", "timeoutSec", "expected integer"},
      {&timeoutSec, "\"3\"", "timeoutSec", "expected integer"},
      {&timeoutSec, "true", "timeoutSec", "expected integer"},
      {&timeoutSec, "30", "timeoutSec", "must be \u2264 25"},
      {&timeoutSec, "-1", "timeoutSec", "must be \u2265 0"},
      {&pct, "7", "", ""},
      {&pct, "150", "pct", "must be \u2264 100.0"},
      {&pct, "0.25", "pct", "must be \u2265 0.5"},
      {&pct, "\"1\"", "pct", "expected number"},
      {&categories, R"(["metadata","video","x"])", "uploadCategories[1]",
       "must be one of metadata|screenshots|changelog|aab|ipa"},
      {&categories, "[]", "", ""},
      {&categories, "{}", "uploadCategories", "expected array"},
      {&ids, R"([1,"2",3])", "ids[1]", "expected integer"},
      {&ids, R"([1,2.0])", "", ""},
  };
  for (const auto& c : cases) {
    auto issues = checkOne(*c.property, c.value);
    if (std::string(c.field).empty()) {
      EXPECT_TRUE(issues.empty()) << c.value << " -> " << (issues.empty() ? "" : issues[0].text());
    } else {
      EXPECT_EQ(issues, (std::vector<SchemaIssue>{{c.field, c.message}})) << c.value;
    }
  }
  EXPECT_EQ(checkOne(schemaProp("b", SchemaType::boolean()), "1"), (std::vector<SchemaIssue>{{"b", "expected boolean"}}));
  EXPECT_EQ(checkOne(schemaProp("o", SchemaType::object()), "[]"), (std::vector<SchemaIssue>{{"o", "expected object"}}));
}

TEST(JSONSchema, ReadsPublishedSchemaBack) {
  auto kinds = schemaProp("kinds", SchemaType::arrayOf(SchemaType::ArrayItem::string));
  kinds.enumValues = std::vector<std::string>{"a"};
  kinds.defaultValue = JSONValue::array();
  auto limit = schemaProp("limit", SchemaType::integer());
  limit.minimum = 1;
  limit.maximum = 1000;
  JSONSchema schema{{schemaProp("zed", SchemaType::string(), true), kinds, limit, schemaProp("cfg", SchemaType::object())}};
  JSONSchema back = JSONSchema::fromJSON(schema.jsonValue());
  EXPECT_EQ(back.properties.size(), 4u);
  EXPECT_EQ(back.properties[0], schema.properties[0]);  // required ones first
  EXPECT_EQ(*back.property("kinds"), kinds);
  EXPECT_EQ(*back.property("limit"), limit);
  EXPECT_EQ(back.jsonValue(), schema.jsonValue());
}
