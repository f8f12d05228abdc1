#include "TWCore/HelperLocation.hpp"

#include <unistd.h>

namespace tw::HelperLocation {

namespace fs = std::filesystem;

namespace {

bool isExecutableFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

fs::path helperExecutable(const fs::path& executableDirectory, const fs::path& builtHelper) {
  const fs::path beside = executableDirectory / "tw";
  if (isExecutableFile(beside)) return beside;
  if (!builtHelper.empty() && isExecutableFile(builtHelper)) return builtHelper;
  return beside;
}

}  // namespace tw::HelperLocation
