#include "Tidewell/Bindings/SetupTaskStatus.hpp"

namespace tw::AgentBindings {

namespace {

const JSONValue::Array& arrayAt(const JSONValue& object, std::string_view key) {
  static const JSONValue::Array none;
  const JSONValue* value = object[key];
  const JSONValue::Array* array = value ? value->arrayValue() : nullptr;
  return array ? *array : none;
}

JSONValue memberOrNull(const JSONValue& object, std::string_view key) {
  const JSONValue* value = object[key];
  return value ? *value : JSONValue();
}

bool hasID(const JSONValue& element, const std::string& id) {
  const JSONValue* value = element["id"];
  return value && value->stringValue() == id;
}

bool isOpen(const JSONValue& item) { return memberOrNull(item, "done") != JSONValue(true); }

JSONValue itemSummary(const JSONValue& item) {
  JSONValue summary = JSONValue::object({{"done", memberOrNull(item, "done")}, {"summary", memberOrNull(item, "summary")}});
  for (const char* key : {"detail", "how"})
    if (const JSONValue* value = item[key]) summary.set(key, *value);
  return summary;
}

std::optional<JSONValue> firstApp(const JSONValue& payload) {
  const auto& apps = arrayAt(payload, "apps");
  if (apps.empty()) return std::nullopt;
  return apps.front();
}

}  // namespace

std::optional<JSONValue> setupTaskStatus(const SetupTaskStatusSource& source, const std::optional<std::string>& appId,
                                         const SetupStatusFetch& setupStatus, const ExtrasStatusFetch& extrasStatus) {
  using K = SetupTaskStatusSource::Kind;
  switch (source.kind) {
    case K::account: {
      JSONValue payload = setupStatus(std::nullopt);
      for (const auto& item : arrayAt(payload, "account"))
        if (hasID(item, source.id)) return itemSummary(item);
      return std::nullopt;
    }
    case K::appStep: {
      if (!appId) return std::nullopt;
      JSONValue payload = setupStatus(appId);
      if (auto app = firstApp(payload))
        for (const auto& step : arrayAt(*app, "steps"))
          if (hasID(step, source.id)) return itemSummary(step);
      return JSONValue::object();
    }
    case K::extras: {
      JSONValue payload = extrasStatus();
      for (const auto& feature : arrayAt(payload, "features")) {
        if (!hasID(feature, source.id)) continue;
        JSONValue result = feature.objectValue() ? feature : JSONValue::object();
        result.set("done", memberOrNull(feature, "status") == JSONValue("ready"));
        return result;
      }
      return std::nullopt;
    }
    case K::developerTools: {
      JSONValue payload = setupStatus(std::nullopt);
      JSONValue::Array open;
      for (const auto& item : arrayAt(payload, "account")) {
        const JSONValue* id = item["id"];
        auto text = id ? id->stringValue() : std::nullopt;
        if (!text || text->rfind("tools.", 0) != 0 || !isOpen(item)) continue;
        JSONValue summary = itemSummary(item);
        summary.set("id", memberOrNull(item, "id"));
        summary.set("required", memberOrNull(item, "required"));
        open.push_back(std::move(summary));
      }
      bool done = open.empty();
      return JSONValue::object({{"done", done}, {"open", JSONValue(std::move(open))}});
    }
    case K::app: {
      if (!appId) return std::nullopt;
      JSONValue payload = setupStatus(appId);
      auto app = firstApp(payload);
      if (!app) return std::nullopt;
      JSONValue::Array openSteps;
      for (const auto& step : arrayAt(*app, "steps"))
        if (const JSONValue* id = step["id"]; id && isOpen(step)) openSteps.push_back(*id);
      return JSONValue::object({{"done", memberOrNull(*app, "done")},
                                {"openSteps", JSONValue(std::move(openSteps))},
                                {"next", memberOrNull(payload, "next")}});
    }
    case K::checklist: {
      JSONValue payload = setupStatus(std::nullopt);
      JSONValue next = memberOrNull(payload, "next");
      bool done = next.objectValue() && hasID(next, "check_on_apps");
      return JSONValue::object({{"done", done}, {"openSteps", memberOrNull(payload, "openSteps")}, {"next", next}});
    }
    case K::allExtras: {
      JSONValue payload = extrasStatus();
      JSONValue::Array features;
      for (const auto& feature : arrayAt(payload, "features"))
        features.push_back(JSONValue::object({{"id", memberOrNull(feature, "id")},
                                              {"name", memberOrNull(feature, "name")},
                                              {"status", memberOrNull(feature, "status")}}));
      return JSONValue::object({{"features", JSONValue(std::move(features))}});
    }
    case K::none:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tw::AgentBindings
