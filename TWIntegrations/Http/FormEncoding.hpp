#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

// application/x-www-form-urlencoded bodies, as the OAuth token endpoints read them.
struct FormEncoding {
  FormEncoding() = delete;

  // name=value pairs joined with "&", in order. Names go out as given (callers pass fixed ASCII
  // names); values are percent-encoded, a space as %20, never "+".
  static std::string encode(const std::vector<std::pair<std::string, std::string>>& pairs);

  // Every byte outside A-Z a-z 0-9 - . _ ~ written as %XX (upper-case hex) of its UTF-8 bytes.
  static std::string percentEncode(std::string_view value);
};

}  // namespace tw
