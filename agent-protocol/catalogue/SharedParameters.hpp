#pragma once
#include <optional>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "agent-protocol/JSONSchema.hpp"
#include "agent-protocol/catalogue/CommandCatalog.hpp"

// Short makers for the properties the tool groups spell out by hand. Every field not named
// stays absent (no allowed values, default, example or bounds).
namespace tw::param {

SchemaProperty text(std::string name, std::string description, bool required = false);
// A string restricted to the allowed values.
SchemaProperty oneOf(std::string name, std::string description, bool required, std::vector<std::string> values,
                     std::optional<JSONValue> defaultValue = std::nullopt);
SchemaProperty integer(std::string name, std::string description, bool required = false,
                       std::optional<double> minimum = std::nullopt, std::optional<double> maximum = std::nullopt,
                       std::optional<JSONValue> defaultValue = std::nullopt);
SchemaProperty number(std::string name, std::string description, bool required = false,
                      std::optional<double> minimum = std::nullopt, std::optional<double> maximum = std::nullopt,
                      std::optional<JSONValue> defaultValue = std::nullopt);
SchemaProperty object(std::string name, std::string description, bool required = false);
SchemaProperty textList(std::string name, std::string description, bool required = false);
SchemaProperty integerList(std::string name, std::string description, bool required = false);
// An optional boolean carrying its default.
SchemaProperty flag(std::string name, std::string description, bool defaultValue = false);

// A shared definition with another description or required flag.
SchemaProperty describedAs(SchemaProperty property, std::string description);
SchemaProperty requiredAs(SchemaProperty property, bool required);

}  // namespace tw::param
