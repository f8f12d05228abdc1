#pragma once
// Text helpers the signing models share.
#include <atomic>
#include <cstdint>
#include <string>

namespace tw::SigningText {

// Spaces and tabs removed at both ends (line breaks are kept).
inline std::string trimmedSpacesAndTabs(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// White space and line breaks removed at both ends.
inline std::string trimmedWhitespace(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

inline std::string asciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// "<prefix>-<n>", new for every model of the process.
inline std::string nextModelId(const std::string& prefix) {
  static std::atomic<std::uint64_t> counter{0};
  return prefix + "-" + std::to_string(++counter);
}

}  // namespace tw::SigningText
