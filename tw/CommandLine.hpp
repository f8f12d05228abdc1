#pragma once
#include <string>
#include <vector>

#include "tw/HelperContext.hpp"

namespace tw {

// The command-line form: `tw help`, `tw tools`, `tw --version` and `tw GROUP [VERB] ...`.
// Returns the exit status.
int runCommandLine(const std::vector<std::string>& arguments, const HelperContext& context);

}  // namespace tw
