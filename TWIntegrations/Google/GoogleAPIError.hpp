#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// One readable line out of a Google error body: the OAuth shape ({"error": "code",
// "error_description": ...}) or the API shape ({"error": {"status", "message", "errors"}}).
struct GoogleAPIError {
  GoogleAPIError() = delete;

  // The message, or none when the body holds no recognisable error document. Text before the
  // first "{" is skipped.
  static std::optional<std::string> parse(std::string_view body);
  // parse, else the body's first `limit` characters.
  static std::string message(std::string_view body, std::size_t limit);
};

}  // namespace tw
