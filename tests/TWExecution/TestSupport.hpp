#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tests/support/TestFiles.hpp"

namespace tw::test {

// A fresh folder under /tmp, removed with its content at the end of the test.
class TempDir : public testsupport::TempFolder {
 public:
  TempDir() : TempFolder("tw-exec") {}
};

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
  testsupport::writeText(path, content);
}
inline std::string readFile(const std::filesystem::path& path) { return testsupport::readText(path); }

using testsupport::writeScript;

// The minimal environment the test children get.
inline std::map<std::string, std::string> plainEnvironment() {
  return {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C"}};
}

using testsupport::ScopedEnv;

}  // namespace tw::test
