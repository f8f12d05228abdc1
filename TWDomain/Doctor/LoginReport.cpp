#include "TWDomain/Doctor/LoginReport.hpp"


#include <array>
#include <ctime>

namespace tw {
namespace {

constexpr std::array<std::pair<LoginState, std::string_view>, 5> stateWords{{
    {LoginState::ok, "ok"},
    {LoginState::expiring, "expiring"},
    {LoginState::renew, "renew"},
    {LoginState::unverified, "unverified"},
    {LoginState::notSetUp, "not_set_up"},
}};
constexpr std::array<std::pair<LoginExpiryKind, std::string_view>, 4> expiryWords{{
    {LoginExpiryKind::exact, "exact"},
    {LoginExpiryKind::estimated, "estimated"},
    {LoginExpiryKind::never, "never"},
    {LoginExpiryKind::unknown, "unknown"},
}};

std::string text(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value || !value->stringPointer()) throw JSONParseError("missing text \"" + std::string(key) + "\"");
  return *value->stringPointer();
}

std::optional<std::string> optionalText(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value || value->isNull()) return std::nullopt;
  return text(json, key);
}

std::optional<Instant> optionalDate(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value || value->isNull()) return std::nullopt;
  return ISODate::decodePlainJSON(*value);
}

const JSONValue::Array& list(const JSONValue& json, std::string_view key) {
  const JSONValue* value = json[key];
  if (!value || !value->arrayValue()) throw JSONParseError("missing list \"" + std::string(key) + "\"");
  return *value->arrayValue();
}

JSONValue actionsJSON(const std::vector<LoginAction>& actions) {
  JSONValue::Array array;
  for (const LoginAction& action : actions)
    array.push_back(JSONValue::object({{"kind", action.kind == LoginAction::Kind::url ? "url" : "terminal"},
                                       {"label", action.label},
                                       {"value", action.value}}));
  return array;
}

JSONValue usedByJSON(const std::vector<std::string>& usedBy) {
  JSONValue::Array array;
  for (const std::string& feature : usedBy) array.push_back(feature);
  return array;
}

}  // namespace

std::string toString(LoginState state) {
  for (const auto& [value, word] : stateWords)
    if (value == state) return std::string(word);
  return "ok";
}

std::optional<LoginState> loginStateFromString(std::string_view text) {
  for (const auto& [value, word] : stateWords)
    if (word == text) return value;
  return std::nullopt;
}

std::string toString(LoginExpiryKind kind) {
  for (const auto& [value, word] : expiryWords)
    if (value == kind) return std::string(word);
  return "unknown";
}

std::optional<LoginExpiryKind> loginExpiryKindFromString(std::string_view text) {
  for (const auto& [value, word] : expiryWords)
    if (word == text) return value;
  return std::nullopt;
}

JSONValue LoginItem::toJSON() const {
  JSONValue json = JSONValue::object({
      {"id", id},
      {"label", label},
      {"provider", provider},
      {"usedBy", usedByJSON(usedBy)},
      {"state", toString(state)},
      {"summary", summary},
      {"expiry", toString(expiry)},
      {"actions", actionsJSON(actions)},
  });
  if (detail) json.set("detail", *detail);
  if (account) json.set("account", *account);
  if (expiresAt) json.set("expiresAt", ISODate::plain(*expiresAt));
  if (issuedAt) json.set("issuedAt", ISODate::plain(*issuedAt));
  if (signedOut) json.set("signedOut", *signedOut);
  return json;
}

JSONValue LoginItem::toStateJSON() const {
  JSONValue json = JSONValue::object({
      {"id", id},
      {"label", label},
      {"provider", provider},
      {"used_by", usedByJSON(usedBy)},
      {"state", toString(state)},
      {"summary", summary},
      {"expiry", toString(expiry)},
      {"actions", actionsJSON(actions)},
  });
  if (detail) json.set("detail", *detail);
  if (account) json.set("account", *account);
  if (expiresAt) json.set("expires_at", ISODate::encodePlainJSON(*expiresAt));
  if (issuedAt) json.set("issued_at", ISODate::encodePlainJSON(*issuedAt));
  if (signedOut) json.set("signed_out", *signedOut);
  return json;
}

LoginItem LoginItem::fromStateJSON(const JSONValue& json) {
  if (!json.objectValue()) throw JSONParseError("a login item is not an object");
  LoginItem item;
  item.id = text(json, "id");
  item.label = text(json, "label");
  item.provider = text(json, "provider");
  for (const JSONValue& feature : list(json, "used_by")) {
    if (!feature.stringPointer()) throw JSONParseError("\"used_by\" holds a value that is not text");
    item.usedBy.push_back(*feature.stringPointer());
  }
  auto state = loginStateFromString(text(json, "state"));
  if (!state) throw JSONParseError("unknown login state");
  item.state = *state;
  item.summary = text(json, "summary");
  item.detail = optionalText(json, "detail");
  item.account = optionalText(json, "account");
  item.expiresAt = optionalDate(json, "expires_at");
  auto expiry = loginExpiryKindFromString(text(json, "expiry"));
  if (!expiry) throw JSONParseError("unknown expiry kind");
  item.expiry = *expiry;
  item.issuedAt = optionalDate(json, "issued_at");
  for (const JSONValue& action : list(json, "actions")) {
    const std::string kind = text(action, "kind");
    if (kind != "terminal" && kind != "url") throw JSONParseError("unknown action kind");
    item.actions.push_back(
        {kind == "url" ? LoginAction::Kind::url : LoginAction::Kind::terminal, text(action, "label"), text(action, "value")});
  }
  if (const JSONValue* signedOut = json["signed_out"]; signedOut && !signedOut->isNull()) {
    auto flag = signedOut->boolValue();
    if (!flag) throw JSONParseError("\"signed_out\" is not true or false");
    item.signedOut = *flag;
  }
  return item;
}

std::int64_t LoginReport::renewCount() const {
  std::int64_t count = 0;
  for (const LoginItem& item : items) count += item.state == LoginState::renew;
  return count;
}

std::int64_t LoginReport::expiringCount() const {
  std::int64_t count = 0;
  for (const LoginItem& item : items) count += item.state == LoginState::expiring;
  return count;
}

std::optional<LoginItem> LoginReport::soonestExpiring() const {
  const LoginItem* soonest = nullptr;
  for (const LoginItem& item : items) {
    if (!item.expiresAt || (item.state != LoginState::ok && item.state != LoginState::expiring)) continue;
    if (!soonest || *item.expiresAt < *soonest->expiresAt) soonest = &item;
  }
  return soonest ? std::optional<LoginItem>(*soonest) : std::nullopt;
}

JSONValue LoginReport::toJSON() const {
  JSONValue::Array array;
  for (const LoginItem& item : items) array.push_back(item.toStateJSON());
  return JSONValue::object({{"schema_version", static_cast<long long>(schemaVersion)},
                            {"checked_at", ISODate::encodePlainJSON(checkedAt)},
                            {"duration_ms", static_cast<long long>(durationMs)},
                            {"items", std::move(array)}});
}

LoginReport LoginReport::fromJSON(const JSONValue& json) {
  if (!json.objectValue()) throw JSONParseError("a login report is not an object");
  LoginReport report;
  const JSONValue* version = json["schema_version"];
  if (!version || !version->intValue()) throw JSONParseError("missing \"schema_version\"");
  report.schemaVersion = *version->intValue();
  const JSONValue* checked = json["checked_at"];
  if (!checked) throw JSONParseError("missing \"checked_at\"");
  report.checkedAt = ISODate::decodePlainJSON(*checked);
  const JSONValue* duration = json["duration_ms"];
  if (!duration || !duration->intValue()) throw JSONParseError("missing \"duration_ms\"");
  report.durationMs = *duration->intValue();
  for (const JSONValue& item : list(json, "items")) report.items.push_back(LoginItem::fromStateJSON(item));
  return report;
}

std::string loginDateText(Instant instant) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(instant);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  const std::size_t written = std::strftime(text, sizeof text, "%b %e, %H:%M", &local);
  std::string result(text, written);
  // "%e" pads single days with a blank.
  if (auto doubled = result.find("  "); doubled != std::string::npos) result.erase(doubled, 1);
  return result;
}

}  // namespace tw
