#include "agent-protocol/JSONSchema.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "agent-protocol/NumberText.hpp"

namespace tw {

namespace {

std::string joinedValues(const std::vector<std::string>& values, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += separator;
    out += values[i];
  }
  return out;
}

std::string oneOfMessage(const std::vector<std::string>& values) {
  return "must be one of " + joinedValues(values, "|");
}

bool contains(const std::vector<std::string>& values, const std::string& text) {
  return std::find(values.begin(), values.end(), text) != values.end();
}

// A bound of an integer property as a whole number; other bounds fall back to the double text.
std::string wholeBound(double bound) {
  if (std::isfinite(bound) && std::trunc(bound) == bound && bound >= -9223372036854775808.0 &&
      bound < 9223372036854775808.0) {
    return NumberText::integer(static_cast<std::int64_t>(bound));
  }
  return NumberText::floating(bound);
}

bool isNumber(const JSONValue& value) {
  return value.kind() == JSONValue::Kind::Int || value.kind() == JSONValue::Kind::Double;
}

bool acceptsItem(const JSONValue& value, SchemaType::ArrayItem item) {
  switch (item) {
    case SchemaType::ArrayItem::string: return value.kind() == JSONValue::Kind::String;
    case SchemaType::ArrayItem::integer: return value.kind() != JSONValue::Kind::Bool && value.intValue().has_value();
    case SchemaType::ArrayItem::number: return isNumber(value);
    case SchemaType::ArrayItem::boolean: return value.kind() == JSONValue::Kind::Bool;
    case SchemaType::ArrayItem::object: return value.kind() == JSONValue::Kind::Object;
  }
  return false;
}

std::vector<std::string> stringList(const JSONValue* value) {
  std::vector<std::string> out;
  if (value == nullptr || value->arrayValue() == nullptr) return out;
  for (const auto& element : *value->arrayValue()) {
    if (auto text = element.stringValue()) out.push_back(*text);
  }
  return out;
}

}  // namespace

std::string SchemaType::typeName() const {
  switch (kind) {
    case Kind::array: return "array";
    case Kind::string: return "string";
    case Kind::integer: return "integer";
    case Kind::number: return "number";
    case Kind::boolean: return "boolean";
    case Kind::object: return "object";
  }
  return "string";
}

std::string toString(SchemaType::ArrayItem item) {
  switch (item) {
    case SchemaType::ArrayItem::string: return "string";
    case SchemaType::ArrayItem::integer: return "integer";
    case SchemaType::ArrayItem::number: return "number";
    case SchemaType::ArrayItem::boolean: return "boolean";
    case SchemaType::ArrayItem::object: return "object";
  }
  return "string";
}

std::optional<SchemaType::ArrayItem> arrayItemFromString(std::string_view text) {
  if (text == "string") return SchemaType::ArrayItem::string;
  if (text == "integer") return SchemaType::ArrayItem::integer;
  if (text == "number") return SchemaType::ArrayItem::number;
  if (text == "boolean") return SchemaType::ArrayItem::boolean;
  if (text == "object") return SchemaType::ArrayItem::object;
  return std::nullopt;
}

JSONValue SchemaProperty::jsonSchema() const {
  JSONValue schema = JSONValue::object(
      {{"type", JSONValue(type.typeName())}, {"description", JSONValue(description)}});
  auto enumList = [this] {
    JSONValue::Array list;
    for (const auto& value : *enumValues) list.emplace_back(value);
    return JSONValue(std::move(list));
  };
  if (type.isArray()) {
    JSONValue items = JSONValue::object({{"type", JSONValue(toString(type.item))}});
    if (enumValues) items.set("enum", enumList());
    schema.set("items", std::move(items));
  } else if (enumValues) {
    schema.set("enum", enumList());
  }
  if (defaultValue) schema.set("default", *defaultValue);
  if (example) schema.set("examples", JSONValue::array({*example}));
  if (minimum) schema.set("minimum", JSONValue(*minimum));
  if (maximum) schema.set("maximum", JSONValue(*maximum));
  return schema;
}

std::optional<SchemaProperty> SchemaProperty::fromJSONSchema(std::string name, const JSONValue& schema,
                                                             bool required) {
  const JSONValue* typeValue = schema["type"];
  auto typeWord = typeValue ? typeValue->stringValue() : std::nullopt;
  if (!typeWord) return std::nullopt;
  SchemaProperty property;
  property.name = std::move(name);
  property.required = required;
  if (const JSONValue* description = schema["description"]) {
    property.description = description->stringValue().value_or("");
  }
  const JSONValue* enumHolder = &schema;
  if (*typeWord == "array") {
    const JSONValue* items = schema["items"];
    const JSONValue* itemType = items ? (*items)["type"] : nullptr;
    auto item = itemType && itemType->stringValue() ? arrayItemFromString(*itemType->stringValue()) : std::nullopt;
    if (!item) return std::nullopt;
    property.type = SchemaType::arrayOf(*item);
    enumHolder = items;
  } else if (*typeWord == "string") {
    property.type = SchemaType::string();
  } else if (*typeWord == "integer") {
    property.type = SchemaType::integer();
  } else if (*typeWord == "number") {
    property.type = SchemaType::number();
  } else if (*typeWord == "boolean") {
    property.type = SchemaType::boolean();
  } else if (*typeWord == "object") {
    property.type = SchemaType::object();
  } else {
    return std::nullopt;
  }
  if (const JSONValue* enumValue = (*enumHolder)["enum"]) property.enumValues = stringList(enumValue);
  if (const JSONValue* value = schema["default"]) property.defaultValue = *value;
  if (const JSONValue* examples = schema["examples"]) {
    if (examples->arrayValue() && !examples->arrayValue()->empty()) property.example = examples->arrayValue()->front();
  }
  if (const JSONValue* value = schema["minimum"]) property.minimum = value->doubleValue();
  if (const JSONValue* value = schema["maximum"]) property.maximum = value->doubleValue();
  return property;
}

const SchemaProperty* JSONSchema::property(std::string_view name) const {
  for (const auto& candidate : properties) {
    if (candidate.name == name) return &candidate;
  }
  return nullptr;
}

std::vector<std::string> JSONSchema::requiredNames() const {
  std::vector<std::string> names;
  for (const auto& candidate : properties) {
    if (candidate.required) names.push_back(candidate.name);
  }
  return names;
}

JSONValue JSONSchema::jsonValue() const {
  JSONValue::Object members;
  for (const auto& candidate : properties) members.insert_or_assign(candidate.name, candidate.jsonSchema());
  JSONValue schema = JSONValue::object({{"type", JSONValue("object")},
                                        {"properties", JSONValue(std::move(members))},
                                        {"additionalProperties", JSONValue(false)}});
  auto required = requiredNames();
  if (!required.empty()) {
    JSONValue::Array list;
    for (auto& name : required) list.emplace_back(std::move(name));
    schema.set("required", JSONValue(std::move(list)));
  }
  return schema;
}

JSONSchema JSONSchema::fromJSON(const JSONValue& schema) {
  JSONSchema result;
  const JSONValue* members = schema["properties"];
  if (members == nullptr || members->objectValue() == nullptr) return result;
  std::vector<std::string> required = stringList(schema["required"]);
  std::set<std::string> taken;
  for (const auto& name : required) {
    const JSONValue* member = (*members)[name];
    if (member == nullptr || taken.count(name)) continue;
    if (auto property = SchemaProperty::fromJSONSchema(name, *member, true)) {
      result.properties.push_back(std::move(*property));
      taken.insert(name);
    }
  }
  for (const auto& [name, member] : *members->objectValue()) {
    if (taken.count(name)) continue;
    if (auto property = SchemaProperty::fromJSONSchema(name, member, false)) {
      result.properties.push_back(std::move(*property));
    }
  }
  return result;
}

std::vector<SchemaIssue> JSONSchema::validate(const JSONValue& arguments) const {
  const JSONValue::Object* object = arguments.objectValue();
  if (arguments.kind() != JSONValue::Kind::Object || object == nullptr) {
    return {SchemaIssue{"$", "arguments must be an object"}};
  }
  std::vector<SchemaIssue> issues;
  std::set<std::string_view> names;
  for (const auto& candidate : properties) names.insert(candidate.name);
  // The object's keys are already in ascending code-point order.
  for (const auto& [key, value] : *object) {
    if (!names.count(key)) issues.push_back(SchemaIssue{key, "unknown argument"});
  }
  for (const auto& candidate : properties) {
    const JSONValue* value = arguments[candidate.name];
    if (value == nullptr || value->isNull()) {
      if (candidate.required) issues.push_back(SchemaIssue{candidate.name, "required"});
      continue;
    }
    for (auto& issue : check(*value, candidate)) issues.push_back(std::move(issue));
  }
  return issues;
}

std::vector<SchemaIssue> JSONSchema::check(const JSONValue& value, const SchemaProperty& property) {
  const std::string& field = property.name;
  switch (property.type.kind) {
    case SchemaType::Kind::string: {
      auto text = value.stringValue();
      if (value.kind() != JSONValue::Kind::String || !text) return {{field, "expected string"}};
      if (property.enumValues && !contains(*property.enumValues, *text)) {
        return {{field, oneOfMessage(*property.enumValues)}};
      }
      return {};
    }
    case SchemaType::Kind::integer: {
      auto number = value.kind() == JSONValue::Kind::Bool ? std::nullopt : value.intValue();
      if (!number) return {{field, "expected integer"}};
      auto below = [&](double bound) {
        if (std::trunc(bound) == bound && bound >= -9223372036854775808.0 && bound < 9223372036854775808.0) {
          return *number < static_cast<std::int64_t>(bound);
        }
        return static_cast<long double>(*number) < bound;
      };
      auto above = [&](double bound) {
        if (std::trunc(bound) == bound && bound >= -9223372036854775808.0 && bound < 9223372036854775808.0) {
          return *number > static_cast<std::int64_t>(bound);
        }
        return static_cast<long double>(*number) > bound;
      };
      if (property.minimum && below(*property.minimum)) {
        return {{field, "must be \u2265 " + wholeBound(*property.minimum)}};
      }
      if (property.maximum && above(*property.maximum)) {
        return {{field, "must be \u2264 " + wholeBound(*property.maximum)}};
      }
      return {};
    }
    case SchemaType::Kind::number: {
      if (!isNumber(value)) return {{field, "expected number"}};
      long double number = value.kind() == JSONValue::Kind::Int
                               ? static_cast<long double>(*value.intValue())
                               : static_cast<long double>(*value.doubleValue());
      if (property.minimum && number < *property.minimum) {
        return {{field, "must be \u2265 " + NumberText::floating(*property.minimum)}};
      }
      if (property.maximum && number > *property.maximum) {
        return {{field, "must be \u2264 " + NumberText::floating(*property.maximum)}};
      }
      return {};
    }
    case SchemaType::Kind::boolean:
      if (value.kind() != JSONValue::Kind::Bool) return {{field, "expected boolean"}};
      return {};
    case SchemaType::Kind::object:
      if (value.kind() != JSONValue::Kind::Object) return {{field, "expected object"}};
      return {};
    case SchemaType::Kind::array: {
      const JSONValue::Array* elements = value.arrayValue();
      if (value.kind() != JSONValue::Kind::Array || elements == nullptr) return {{field, "expected array"}};
      for (std::size_t index = 0; index < elements->size(); ++index) {
        const JSONValue& element = (*elements)[index];
        std::string elementField = field + "[" + std::to_string(index) + "]";
        if (!acceptsItem(element, property.type.item)) {
          return {{elementField, "expected " + toString(property.type.item)}};
        }
        if (property.type.item == SchemaType::ArrayItem::string && property.enumValues &&
            !contains(*property.enumValues, *element.stringValue())) {
          return {{elementField, oneOfMessage(*property.enumValues)}};
        }
      }
      return {};
    }
  }
  return {};
}

}  // namespace tw
