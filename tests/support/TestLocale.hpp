#pragma once
#include <clocale>
#include <ctime>
#include <optional>
#include <string>

#include "tests/support/TestFiles.hpp"

namespace tw::testsupport {

// LC_ALL=de_DE.UTF-8 and TZ=Europe/Berlin until the end of the scope: decimal commas and a
// zone away from UTC catch texts written through the C locale or the local clock.
class GermanBerlin {
 public:
  GermanBerlin() {
    zone_.emplace("TZ", "Europe/Berlin");
    oldLocale_ = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    ::tzset();
  }
  ~GermanBerlin() {
    std::setlocale(LC_ALL, oldLocale_.c_str());
    zone_.reset();
    ::tzset();
  }
  GermanBerlin(const GermanBerlin&) = delete;
  GermanBerlin& operator=(const GermanBerlin&) = delete;

 private:
  std::string oldLocale_;
  std::optional<ScopedEnv> zone_;
};

}  // namespace tw::testsupport
