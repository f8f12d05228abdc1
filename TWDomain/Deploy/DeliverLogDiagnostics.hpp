#pragma once
// Picks the one line that explains a failure out of fastlane's long, coloured output.
#include <optional>
#include <string>
#include <string_view>

namespace tw::DeliverLogDiagnostics {

inline constexpr std::size_t maxKeyLineLength = 200;

std::optional<std::string> keyErrorLine(std::string_view output);
bool isLiveVersionMissing(std::string_view text);
bool isScreenshotDownloadFailure(std::string_view text);
std::string appendingKeyError(const std::string& message, const std::optional<std::string>& output);

}  // namespace tw::DeliverLogDiagnostics
