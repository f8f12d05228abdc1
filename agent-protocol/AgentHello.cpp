#include "agent-protocol/AgentHello.hpp"

#include "TWCore/AgentEnvironment.hpp"
#include "agent-protocol/UnicodeText.hpp"

namespace tw {

namespace {

std::optional<std::string> stringMember(const JSONValue& object, std::string_view key) {
  if (const JSONValue* member = object[key]) return member->stringValue();
  return std::nullopt;
}

std::string nonEmptyValue(const std::map<std::string, std::string>& environment, std::string_view name) {
  auto found = environment.find(std::string(name));
  return found == environment.end() ? std::string() : found->second;
}

}  // namespace

const std::string& AgentHello::sessionKindVariable() {
  static const std::string name(AgentEnvironment::sessionKind);
  return name;
}
const std::string& AgentHello::sessionAppVariable() {
  static const std::string name(AgentEnvironment::sessionApp);
  return name;
}
const std::string& AgentHello::originVariable() {
  static const std::string name(AgentEnvironment::origin);
  return name;
}
const std::string& AgentHello::profileVariable() {
  static const std::string name(AgentEnvironment::profile);
  return name;
}
const std::string& AgentHello::noAutolaunchVariable() {
  static const std::string name(AgentEnvironment::noAutoLaunch);
  return name;
}

AgentHello AgentHello::fromEnvironment(const std::map<std::string, std::string>& environment,
                                       const std::optional<MCP::ClientInfo>& client,
                                       const std::optional<std::string>& cwd,
                                       const std::optional<std::string>& helperVersion,
                                       const std::optional<std::string>& catalogHash, bool commandLine,
                                       const std::optional<std::string>& profile) {
  AgentHello hello;
  std::string kind = nonEmptyValue(environment, sessionKindVariable());
  std::string app = nonEmptyValue(environment, sessionAppVariable());
  if (!kind.empty() && !app.empty()) hello.session = Session{kind, app};
  hello.origin = commandLine ? std::string("cli")
                             : originForClientName(client ? std::optional<std::string>(client->name) : std::nullopt);
  hello.client = client;
  hello.cwd = cwd;
  hello.helperVersion = helperVersion;
  hello.catalogHash = catalogHash;
  hello.profile = profile;
  return hello;
}

std::optional<AgentHello> AgentHello::fromMeta(const std::optional<JSONValue>& meta) {
  if (!meta) return std::nullopt;
  const JSONValue* block = (*meta)[metaKey];
  if (block == nullptr || block->kind() != JSONValue::Kind::Object) return std::nullopt;
  AgentHello hello;
  hello.client = MCP::ClientInfo::fromJSON((*block)["client"]);
  hello.origin = stringMember(*block, "origin").value_or("agent:unknown");
  if (const JSONValue* session = (*block)["session"]) {
    auto kind = stringMember(*session, "kind");
    auto appId = stringMember(*session, "appId");
    if (kind && appId) hello.session = Session{*kind, *appId};
  }
  hello.cwd = stringMember(*block, "cwd");
  hello.helperVersion = stringMember(*block, "helperVersion");
  hello.catalogHash = stringMember(*block, "catalogHash");
  hello.profile = stringMember(*block, "profile");
  return hello;
}

std::string AgentHello::originForClientName(const std::optional<std::string>& clientName) {
  if (!clientName) return "agent:unknown";
  std::string lower = UnicodeText::lowercased(*clientName);
  if (lower.empty()) return "agent:unknown";
  auto has = [&lower](std::string_view part) { return lower.find(part) != std::string::npos; };
  if (lower == "claude-ai" || has("claude-desktop") || has("claude desktop")) return "agent:claude-desktop";
  if (has("claude")) return "agent:claude-code";
  if (has("codex")) return "agent:codex";
  if (lower == "tw-cli" || lower == "tw") return "cli";
  std::string slug = "agent:";
  for (const auto& character : UnicodeText::characters(lower)) {
    auto points = UnicodeText::codePoints(character);
    bool keep = !points.empty() && UnicodeText::isLetterOrNumber(points.front());
    slug += keep ? character : std::string("-");
  }
  return slug;
}

JSONValue AgentHello::jsonValue() const {
  JSONValue object = JSONValue::object({{"origin", JSONValue(origin)}});
  if (client) object.set("client", client->jsonValue());
  if (session) {
    object.set("session", JSONValue::object({{"kind", JSONValue(session->kind)}, {"appId", JSONValue(session->appId)}}));
  }
  if (cwd) object.set("cwd", JSONValue(*cwd));
  if (helperVersion) object.set("helperVersion", JSONValue(*helperVersion));
  if (catalogHash) object.set("catalogHash", JSONValue(*catalogHash));
  if (profile) object.set("profile", JSONValue(*profile));
  return object;
}

JSONValue AgentHello::metaValue() const {
  return JSONValue::object({{std::string(metaKey), jsonValue()}});
}

}  // namespace tw
