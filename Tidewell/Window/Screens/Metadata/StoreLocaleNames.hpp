#pragma once
// Human names of the stores' locale codes, and the codes a store offers for a new listing.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"

namespace tw {

// Code (exact, case-sensitive) -> localized name; built once.
const std::map<std::string, std::string>& storeLocaleNames();
std::optional<std::string> storeLocaleName(const std::string& code);
// The codes the platform's store uses, ascending by character code.
std::vector<std::string> storeLocaleCodes(Platform platform);

}  // namespace tw
