#include "TWDomain/Analytics/CrashItem.hpp"

#include "TWDomain/Analytics/CrashJSONReading.hpp"

namespace tw {

std::string CrashItem::identity() const { return platform + "-" + issueId + "-" + version.value_or(""); }

JSONValue CrashItem::toJSON() const {
  return JSONValue::object({
      {"issue_id", issueId},
      {"title", title},
      {"subtitle", CrashJSONReading::optionalToJSON(subtitle)},
      {"version", CrashJSONReading::optionalToJSON(version)},
      {"event_count", static_cast<long long>(eventCount)},
      {"user_count", static_cast<long long>(userCount)},
      {"latest_at", CrashJSONReading::optionalToJSON(latestAt)},
      {"first_at", CrashJSONReading::optionalToJSON(firstAt)},
      {"platform", platform},
      {"top_file", CrashJSONReading::optionalToJSON(topFile)},
      {"top_line", CrashJSONReading::optionalToJSON(topLine)},
      {"top_symbol", CrashJSONReading::optionalToJSON(topSymbol)},
      {"error_type", CrashJSONReading::optionalToJSON(errorType)},
  });
}

CrashItem CrashItem::fromJSON(const JSONValue& json) {
  if (!json.objectValue()) throw JSONDecodeError("crash: expected an object");
  CrashItem item;
  item.issueId = CrashJSONReading::requiredText(json, "issue_id");
  item.title = CrashJSONReading::requiredText(json, "title");
  item.subtitle = CrashJSONReading::optionalText(json, "subtitle");
  item.version = CrashJSONReading::optionalText(json, "version");
  item.eventCount = CrashJSONReading::requiredInt(json, "event_count");
  item.userCount = CrashJSONReading::requiredInt(json, "user_count");
  item.latestAt = CrashJSONReading::optionalText(json, "latest_at");
  item.firstAt = CrashJSONReading::optionalText(json, "first_at");
  item.platform = CrashJSONReading::requiredText(json, "platform");
  if (item.platform != "ANDROID" && item.platform != "IOS") throw JSONDecodeError("platform must be ANDROID|IOS");
  item.topFile = CrashJSONReading::optionalText(json, "top_file");
  item.topLine = CrashJSONReading::optionalInt(json, "top_line");
  item.topSymbol = CrashJSONReading::optionalText(json, "top_symbol");
  item.errorType = CrashJSONReading::optionalText(json, "error_type");
  return item;
}

std::string AggregatedCrashItem::identity() const { return appId + "-" + crash.platform + "-" + crash.issueId; }

JSONValue AggregatedCrashItem::toJSON() const {
  JSONValue json = crash.toJSON();
  json.set("appId", appId);
  json.set("appName", appName);
  json.set("urgency_score", urgencyScore);
  json.set("is_current_version", isCurrentVersion);
  JSONValue::Array versionTexts(versions.begin(), versions.end());
  json.set("versions", std::move(versionTexts));
  json.set("app_current_version", CrashJSONReading::optionalToJSON(appCurrentVersion));
  return json;
}

AggregatedCrashItem AggregatedCrashItem::fromJSON(const JSONValue& json) {
  AggregatedCrashItem item;
  item.crash = CrashItem::fromJSON(json);
  item.appId = CrashJSONReading::requiredText(json, "appId");
  item.appName = CrashJSONReading::requiredText(json, "appName");
  if (item.appId.empty() || item.appName.empty()) throw JSONDecodeError("appId/appName min_length=1");
  const JSONValue* score = json["urgency_score"];
  if (!score || !score->doubleValue()) throw JSONDecodeError("urgency_score: expected a number");
  item.urgencyScore = *score->doubleValue();
  if (const JSONValue* current = json["is_current_version"]) {
    auto flag = current->boolValue();
    if (!flag) throw JSONDecodeError("is_current_version: expected a flag");
    item.isCurrentVersion = *flag;
  }
  if (const JSONValue* versions = json["versions"]) {
    const JSONValue::Array* list = versions->arrayValue();
    if (!list) throw JSONDecodeError("versions: expected a list");
    for (const JSONValue& entry : *list) {
      auto text = entry.stringValue();
      if (!text) throw JSONDecodeError("versions: expected texts");
      item.versions.push_back(*text);
    }
  }
  item.appCurrentVersion = CrashJSONReading::optionalText(json, "app_current_version");
  return item;
}

}  // namespace tw
