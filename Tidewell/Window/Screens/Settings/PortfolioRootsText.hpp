#pragma once
#include <optional>
#include <string>

namespace tw::PortfolioRootsText {

// "1 project", "3 projects".
std::string projectCount(long long count);
// The question before a root is removed, by what the last scan found under it.
std::string removalTitle(const std::string& label, std::optional<long long> count);
// The label to store after an edit, or nothing when the stored one is to be shown again.
std::optional<std::string> labelToSave(const std::string& typed, const std::string& stored);

}  // namespace tw::PortfolioRootsText
