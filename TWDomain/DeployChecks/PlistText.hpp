#pragma once
// Reads and edits an Info.plist as text: an edit changes the bytes of one value (or adds one
// key) and leaves comments, order, indentation and line ends exactly as the developer wrote them.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

struct PlistText {
  PlistText() = delete;

  class EditError : public std::exception {
   public:
    explicit EditError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }
    bool operator==(const EditError& other) const { return message_ == other.message_; }

   private:
    std::string message_;
  };

  // The key's first occurrence anywhere in the text (nested dictionaries and comments included).
  static bool hasKey(std::string_view text, std::string_view key);
  // The string element's text as written (entities not decoded).
  static std::optional<std::string> stringValue(std::string_view text, std::string_view key);
  static std::optional<bool> boolValue(std::string_view text, std::string_view key);
  // Whether the array after the key holds `needle` as a plain substring.
  static bool arrayBody(std::string_view text, std::string_view key, std::string_view needle);
  // The text with the key's value set to <true/> or <false/>; identical when already so. Throws
  // EditError for a complex or unrecognised value, or a text without "</dict>".
  static std::string setBool(std::string_view text, std::string_view key, bool value);
  // Adds the key and value element just before the last "</dict>", with the file's indent.
  static std::string insertKey(std::string_view text, std::string_view key, std::string_view valueElement);

  // The key as a literal pattern.
  static std::string escapedKey(std::string_view key);
};

}  // namespace tw
