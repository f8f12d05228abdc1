#pragma once
#include <string>
#include <vector>

namespace tw::QuitConfirmation {

// The texts of the question asked before a quit would cancel running work.
std::string message(std::size_t count);
std::string informative(const std::vector<std::string>& labels);

}  // namespace tw::QuitConfirmation
