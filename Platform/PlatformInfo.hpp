#pragma once
#include <string>

namespace tw::platform {

// The folder of the running executable (from /proc/self/exe), or empty when it cannot be read.
std::string executableDirectory();

}  // namespace tw::platform
