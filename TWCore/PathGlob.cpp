#include "TWCore/PathGlob.hpp"

#include <glob.h>

#include <algorithm>

namespace tw {

std::vector<std::string> PathGlob::matches(const std::string& pattern) {
  glob_t found{};
  // Tilde expansion only: no braces, backslash quotes, unreadable folders skipped, no trailing "/".
  int rc = ::glob(pattern.c_str(), GLOB_TILDE, nullptr, &found);
  std::vector<std::string> paths;
  if (rc == 0) {
    paths.reserve(found.gl_pathc);
    for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
  }
  ::globfree(&found);
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace tw
