#pragma once
#include <string>

namespace tw::testsupport {

// The fixtures folder of the source tree and the top of the build tree. Kept out of compile
// commands (see the root CMakeLists.txt) so the compiler cache serves clones in other folders.
const std::string& fixturesDir();
const std::string& binaryDir();

}  // namespace tw::testsupport

#define TW_FIXTURES_DIR (::tw::testsupport::fixturesDir())
#define TW_BINARY_DIR (::tw::testsupport::binaryDir())
