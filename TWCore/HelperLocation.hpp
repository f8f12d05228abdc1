#pragma once
// Where the `tw` helper of this application is: beside the `tidewell` executable once installed,
// else where the build tree made it (the build puts the two programs in different folders).
#include <filesystem>

#include "TWCore/BuildPaths.hpp"

namespace tw::HelperLocation {

// <executableDirectory>/tw when that is an executable file, else `builtHelper` when that is
// one, else <executableDirectory>/tw (what an installation would hold).
std::filesystem::path helperExecutable(const std::filesystem::path& executableDirectory,
                                       const std::filesystem::path& builtHelper = buildHelperPath());

}  // namespace tw::HelperLocation
