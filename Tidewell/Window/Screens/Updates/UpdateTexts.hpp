#pragma once
// The words of the update banner, sheet and pill, from one snapshot of the self-updater.
#include <cstdint>
#include <optional>
#include <string>

#include "Tidewell/Window/Screens/Updates/UpdateWatch.hpp"

namespace tw::UpdateTexts {

std::string headline(const UpdateSnapshot& state);
std::string bannerDetail(const UpdateSnapshot& state);
// The first line of release notes that says something, without heading or bullet marks and
// Markdown emphasis; none when no line does.
std::optional<std::string> summaryLine(const std::string& notes);
std::string sheetSubtitle(const UpdateSnapshot& state);
std::optional<std::string> pillText(const UpdateSnapshot& state);
// "<version> (<build>)", "?" for a missing build.
std::string versionWithBuild(const std::string& version, std::optional<std::int64_t> build);
std::string byteCount(std::int64_t bytes);
// The pending release is critical.
bool offerCritical(const UpdateSnapshot& state);

}  // namespace tw::UpdateTexts
