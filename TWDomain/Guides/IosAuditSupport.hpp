#pragma once
// Helpers the iOS audit's checks share: reading files, plist keys, localized titles with values.
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "TWDomain/Guides/IosBootstrapAudit.hpp"

namespace tw::IosBootstrapAudit {

namespace fs = std::filesystem;

// The localized template with each "{}" replaced by the next value.
std::string filled(const char* english, std::initializer_list<std::string> values);
std::optional<std::string> readAuditText(const fs::path& file);
bool plistHasKey(const std::string& text, std::string_view key);
Finding skillFinding(Category category, Severity severity, std::string title, std::string evidence, const char* skill);
Finding manualFinding(Category category, Severity severity, std::string title, std::string evidence, std::string fix);
// Visits regular files below `folder` (links skipped, depth and count capped) until `visit` says stop.
void walkAuditFiles(const fs::path& folder, const std::function<bool(const fs::path&)>& visit);

}  // namespace tw::IosBootstrapAudit
