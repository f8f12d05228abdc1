#include "agent-protocol/AgentError.hpp"

#include <gtest/gtest.h>

#include "agent-protocol/MCPToolCalls.hpp"

using namespace tw;
using Code = AgentError::Code;

TEST(AgentError, CodesWireNamesAndStatuses) {
  ASSERT_EQ(AgentError::allCodes().size(), 18u);
  EXPECT_EQ(AgentError::wireName(Code::internalError), "internal");
  EXPECT_EQ(AgentError::codeFromWireName("internal"), Code::internalError);
  EXPECT_FALSE(AgentError::codeFromWireName("internalError"));
  EXPECT_FALSE(AgentError::codeFromWireName("Not_Found"));
  EXPECT_EQ(AgentError::exitCode(Code::cancelled), 130);
  EXPECT_EQ(AgentError::exitCode(Code::notFound), 8);
  EXPECT_EQ(AgentError::httpStatus(Code::validationFailed), 422);
  for (Code code : AgentError::allCodes()) {
    EXPECT_NE(AgentError::exitCode(code), 0);
    EXPECT_EQ(AgentError::codeFromWireName(AgentError::wireName(code)), code);
  }
}

TEST(AgentError, ConstructorMessagesAndDetails) {
  auto timeout = AgentError::timeout(2.9);
  EXPECT_EQ(timeout.message, "timed out after 2s");
  EXPECT_EQ(timeout.detail.at("afterSec"), JSONValue(2.9));
  auto rate = AgentError::rateLimited(30);
  EXPECT_EQ(rate.message, "rate limited; retry in 30s");
  EXPECT_EQ(rate.detail.size(), 1u);
  EXPECT_TRUE(AgentError::rateLimited(30, std::string("2025-01-01T00:00:00Z")).detail.count("nextSyncAt"));
  EXPECT_EQ(AgentError::busy("jobs", 32, 32).message, "jobs is busy (32/32)");
  auto pre = AgentError::preconditionFailed("m", "new", {{"reason", JSONValue("old")}, {"x", JSONValue(1)}});
  EXPECT_EQ(pre.detail.at("reason"), JSONValue("new"));
  EXPECT_EQ(pre.detail.at("x"), JSONValue(1));
  auto none = AgentError::schemaIssues({});
  EXPECT_EQ(none.code, Code::badInput);
  EXPECT_EQ(none.message, "");
  EXPECT_EQ(none.detail.at("field"), JSONValue(""));
  EXPECT_EQ(none.detail.at("issues"), JSONValue::array());
  auto two = AgentError::schemaIssues({{"a", "required"}, {"b", "expected string"}});
  EXPECT_EQ(two.message, "a: required; b: expected string");
  EXPECT_EQ(two.detail.at("field"), JSONValue("a"));
  EXPECT_EQ(AgentError::denied("paused").message, "denied: paused");
  EXPECT_EQ(AgentError::denied("disabled").message, "agent access is disabled in Settings \u2192 Agent access");
  EXPECT_EQ(AgentError::notReady("boot", "config").message, "Tidewell is not ready (config)");
  EXPECT_EQ(AgentError::appUnavailable("/s", true, "h").message, "Tidewell is not running");
  EXPECT_EQ(AgentError::notFoundWithCandidates("tool", "doctr", {"doctor"}, "did you mean doctor?").message,
            "tool not found: doctr \u2014 did you mean doctor?");
  EXPECT_EQ(AgentError::confirmRequired("x_y", JSONValue::object()).message, "x_y needs confirm: true");
  EXPECT_FALSE(AgentError::confirmRequired("x", JSONValue()).detail.count("expected"));
  EXPECT_EQ(AgentError::selfReference("claude", "app").jsonPayload().encoded(),
            R"({"error":{"code":"self_reference","message":"refused: this call would wait on the embedded claude session that is making it","session":{"appId":"app","kind":"claude"}}})");
  EXPECT_EQ(AgentError::cancelled().message, "cancelled");
  EXPECT_EQ(&AgentError::cancelled(), &AgentError::cancelled());
  EXPECT_EQ(AgentError::notFound("app", "x").summary(), "not_found: app not found: x");
  EXPECT_STREQ(AgentError::notFound("app", "x").what(), "app not found: x");
}

TEST(AgentError, RedactsSecretsInInternalAndUpstreamTexts) {
  const std::string secret = "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n-----END PRIVATE KEY-----";
  auto internal = AgentError::internalError("failed with " + secret, "ID");
  EXPECT_EQ(internal.message.find("MIIEvQIBADANBgkqhkiG9w0BAQEFAASC"), std::string::npos);
  auto upstream = AgentError::upstreamFailed("Play", 500, "body " + secret);
  EXPECT_EQ(upstream.message.find("MIIEvQIBADANBgkqhkiG9w0BAQEFAASC"), std::string::npos);
  EXPECT_EQ(upstream.detail.at("status"), JSONValue(500));
  EXPECT_FALSE(AgentError::upstreamFailed("Play", std::nullopt, "x").detail.count("status"));
}

TEST(AgentError, PayloadRoundTripAndOwnCodeWins) {
  AgentError error(Code::conflict, "m", {{"code", JSONValue("x")}, {"message", JSONValue("y")}, {"k", JSONValue(1)}});
  JSONValue payload = error.jsonPayload();
  EXPECT_EQ(*(*payload["error"])["code"], JSONValue("conflict"));
  EXPECT_EQ(*(*payload["error"])["message"], JSONValue("m"));

  AgentError plain = AgentError::notFound("tool", "x");
  EXPECT_EQ(AgentError::fromPayload(plain.jsonPayload()), plain);
  EXPECT_EQ(AgentError::fromPayload(MCP::callToolResult(plain.jsonPayload(), true)), plain);
  EXPECT_EQ(AgentError::fromPayload(JSONValue::parse(R"({"error":{"code":"busy"}})")), AgentError(Code::busy, ""));
  EXPECT_FALSE(AgentError::fromPayload(JSONValue::parse(R"({"error":{"code":"nope"}})")));
  EXPECT_FALSE(AgentError::fromPayload(JSONValue::parse(R"({"error":"text"})")));
  EXPECT_FALSE(AgentError::fromPayload(std::nullopt));
  EXPECT_FALSE(AgentError::fromPayload(JSONValue::parse(R"({"content":[]})")));

  auto redacted = plain.redacting({"id", "absent"});
  EXPECT_EQ(redacted.detail.at("id"), JSONValue("(redacted)"));
  EXPECT_FALSE(redacted.detail.count("absent"));
  EXPECT_EQ(plain.redacting({"absent"}), plain);
}
