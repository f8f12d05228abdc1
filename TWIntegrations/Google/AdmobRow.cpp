#include "TWIntegrations/Google/AdmobRow.hpp"

#include "TWIntegrations/Google/GoogleText.hpp"

namespace tw {

namespace {

const JSONValue* present(const JSONValue& json, std::string_view key) {
  const JSONValue* member = json[key];
  return member == nullptr || member->isNull() ? nullptr : member;
}

std::optional<std::string> decodeText(const JSONValue& json, std::string_view key) {
  const JSONValue* member = present(json, key);
  if (member == nullptr) return std::nullopt;
  if (const std::string* text = member->stringPointer()) return *text;
  throw JSONDecodeError("AdmobRow: \"" + std::string(key) + "\" must be a text");
}

double decodeDouble(const JSONValue& json, std::string_view key) {
  const JSONValue* member = present(json, key);
  if (member == nullptr) return 0;
  if (auto number = member->doubleValue()) return *number;
  throw JSONDecodeError("AdmobRow: \"" + std::string(key) + "\" must be a number");
}

std::int64_t decodeInt(const JSONValue& json, std::string_view key) {
  const JSONValue* member = present(json, key);
  if (member == nullptr) return 0;
  if (auto number = member->intValue()) return *number;
  throw JSONDecodeError("AdmobRow: \"" + std::string(key) + "\" must be an integer");
}

}  // namespace

bool AdmobRow::isAdmobNetwork() const {
  if (adSourceID == admobNetworkAdSourceID) return true;
  return GoogleText::lowercased(adSourceName.value_or("")) == "admob network";
}

JSONValue AdmobRow::toJSON() const {
  JSONValue json = JSONValue::object({{"date", date},
                                      {"earnings_usd", earningsUSD},
                                      {"impressions", static_cast<long long>(impressions)},
                                      {"ecpm_usd", ecpmUSD}});
  if (admobAppID) json.set("admob_app_id", *admobAppID);
  if (adSourceID) json.set("ad_source_id", *adSourceID);
  if (adSourceName) json.set("ad_source_name", *adSourceName);
  return json;
}

AdmobRow AdmobRow::fromJSON(const JSONValue& json) {
  if (!json.objectValue()) throw JSONDecodeError("AdmobRow: expected an object");
  AdmobRow row;
  row.date = decodeText(json, "date").value_or("");
  row.admobAppID = decodeText(json, "admob_app_id");
  row.earningsUSD = decodeDouble(json, "earnings_usd");
  row.impressions = decodeInt(json, "impressions");
  row.ecpmUSD = decodeDouble(json, "ecpm_usd");
  row.adSourceID = decodeText(json, "ad_source_id");
  row.adSourceName = decodeText(json, "ad_source_name");
  return row;
}

AdmobError::AdmobError(Kind kind, std::string message, std::optional<std::int64_t> status,
                       std::optional<std::string> activationURL)
    : kind_(kind),
      message_(std::move(message)),
      status_(kind == Kind::notEnabled ? std::optional<std::int64_t>(403) : status),
      activationURL_(std::move(activationURL)) {}

std::string toString(AdmobError::Kind kind) {
  switch (kind) {
    case AdmobError::Kind::api: return "api";
    case AdmobError::Kind::scope: return "scope";
    case AdmobError::Kind::notEnabled: return "notEnabled";
  }
  return "api";
}

}  // namespace tw
