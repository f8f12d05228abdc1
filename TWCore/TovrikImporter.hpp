#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "TWCore/JSONValue.hpp"
#include "TWCore/TWConfig.hpp"

namespace tw {

class ConfigStore;

// One-way conversion of the earlier tool's (tovrik's) config.json into a configuration. The
// earlier tool's file is only ever read.
namespace TovrikImporter {

// Who asked for the import. Script overrides (`skills`) name programs that the application runs
// later, so an import started by an agent never brings them in.
enum class ImportOrigin { user, agent };

// <base>/tovrik/config.json when something exists there; the base defaults to the
// Application Support folder ($XDG_DATA_HOME).
std::optional<std::filesystem::path> defaultConfigURL(
    const std::optional<std::filesystem::path>& base = std::nullopt);

// Parses and converts the file's bytes. Throws JSONParseError for text that is not a JSON object
// or array, TWConfigError::malformed for an array, and the root errors of importConfigObject.
TWConfig importConfig(std::string_view bytes, ImportOrigin origin);

// Reads the whole file (throws std::filesystem::filesystem_error when it cannot) and converts it.
TWConfig importConfigFile(const std::filesystem::path& file, ImportOrigin origin);

// Converts a parsed object. Throws only the portfolio-root errors of TWConfigError.
TWConfig importConfigObject(const JSONValue::Object& object, ImportOrigin origin);

// Reads and converts the file, then replaces the store's configuration with it; returns the
// configuration as the store now holds it. Nothing reaches the store when reading or converting
// fails. An agent's import keeps the script overrides the store already had.
TWConfig importIntoStore(const std::filesystem::path& file, ConfigStore& store, ImportOrigin origin);

// One element of "portfolio_roots" (or the value of "portfolio_root").
TWConfig::PortfolioRoot portfolioRoot(const JSONValue& entry);

}  // namespace TovrikImporter

}  // namespace tw
