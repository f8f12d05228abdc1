#pragma once
#include <string>
#include <vector>

namespace tw {

// Expands a file pattern such as ~/keys/*.json.
struct PathGlob {
  // Matching paths sorted ascending by byte value; empty on no match or any failure.
  static std::vector<std::string> matches(const std::string& pattern);
};

}  // namespace tw
