#pragma once
#include <string>
#include <string_view>

namespace tw {

// The rule for app identifiers, which end up in file and lock names.
struct AppID {
  // Stands for the whole portfolio where an app identifier is expected.
  static constexpr std::string_view portfolio = "__portfolio__";
  static constexpr std::size_t maxLength = 80;

  // Returns the text unchanged when valid; throws TWError::invalidAppID with it otherwise.
  static std::string validate(std::string_view text);
  static bool isValid(std::string_view text);
};

}  // namespace tw
