#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

// Small text and JSON helpers shared by the Google clients.
struct GoogleText {
  GoogleText() = delete;

  // Ill-formed UTF-8 sequences replaced by U+FFFD.
  static std::string repairedUTF8(std::string_view bytes);
  // The first `limit` user-perceived characters (grapheme clusters) of UTF-8 text.
  static std::string characterPrefix(std::string_view utf8, std::size_t limit);
  // The body as text, repaired, cut to `limit` characters.
  static std::string bodyPrefix(std::string_view body, std::size_t limit);
  // Unicode lower case in the root locale, whatever the process locale.
  static std::string lowercased(std::string_view utf8);
  // Trims white space and line breaks (Unicode) at both ends.
  static std::string trimmedWhitespaceAndNewlines(std::string_view utf8);
  // Trims space separators and tabs (not line breaks) at both ends.
  static std::string trimmedWhitespace(std::string_view utf8);

  // An optional "+" or "-", then ASCII digits only, within the signed 64-bit range.
  static std::optional<std::int64_t> strictInt64(std::string_view text);
  // A decimal or exponent floating-point number, the whole text; none otherwise.
  static std::optional<double> strictDouble(std::string_view text);
  static std::string decimal(std::int64_t value);
  // Shortest text that reads back as the same double.
  static std::string shortestDecimal(double value);

  // The parsed JSON, or none when the bytes are not JSON.
  static std::optional<JSONValue> parseJSON(std::string_view bytes);
  // The parsed object; an empty body, text that is not JSON, or another kind gives {}.
  static JSONValue objectOrEmpty(std::string_view bytes);
  // The members of an object that the clients read leniently: none when absent or of another kind.
  static std::optional<std::string> text(const JSONValue& object, std::string_view key);
  static const JSONValue::Object* object(const JSONValue& object, std::string_view key);
  static const JSONValue::Array* array(const JSONValue& object, std::string_view key);
  // The array's elements when every one is an object; otherwise none.
  static std::optional<std::vector<JSONValue>> arrayOfObjects(const JSONValue& object, std::string_view key);

  static std::string base64(std::string_view bytes);
  // Base64 with "-" and "_" and no padding.
  static std::string base64URL(std::string_view bytes);
  // Strict standard base64 with padding; none on anything else.
  static std::optional<std::string> decodeBase64(std::string_view text);

  // A leading "~" or "~/" replaced by the home folder.
  static std::string expandTilde(std::string_view path, const std::filesystem::path& home);
  // The user's home folder: $HOME, else the password database.
  static std::filesystem::path processHome();

  // The text an error shows: what() of a standard exception, else a fixed description.
  static std::string describe(const std::exception_ptr& error);

  // True when the text is an absolute URL with a host.
  static bool isURL(std::string_view text);
};

}  // namespace tw
