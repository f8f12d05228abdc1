#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/support/TestFiles.hpp"

namespace tw::configtest {

// A fresh folder per test, with HOME pointed at its "home" sub-folder until the end of the test.
class ScratchHome : public testsupport::TempFolder {
 public:
  ScratchHome() : TempFolder("tw-config", Home::redirect) {}
};

using testsupport::readText;
using testsupport::writeText;

}  // namespace tw::configtest
