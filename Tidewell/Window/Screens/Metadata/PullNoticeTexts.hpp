#pragma once
// The wording of the store pull notices: a pull's headline, the hint shown when nothing was
// written, and the list of skipped targets.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

std::string pullSummaryText(const std::string& storeLabel, std::int64_t count, const std::vector<std::string>& skipped,
                            const std::optional<std::string>& note);
std::string pullNothingPulledHint(const std::string& storeLabel);
// The first six targets joined by ", ", then ", +<k> more" for the rest.
std::string pullSkippedListText(const std::vector<std::string>& skipped);
std::string pullFailureText(const std::string& message);

}  // namespace tw
