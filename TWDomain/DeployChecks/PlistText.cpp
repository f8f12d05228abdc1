#include "TWDomain/DeployChecks/PlistText.hpp"

#include <cctype>
#include <memory>

#include "TWCore/Localization.hpp"
#include "TWCore/Regex.hpp"

namespace tw {

namespace {

// Compiled per call: the key is part of the pattern. A pattern that does not compile, or a
// search that hits its limits, counts as no match.
std::optional<Regex::Match> firstMatch(const std::string& pattern, std::string_view subject,
                                       Regex::Options options = {}) {
  try {
    return Regex(pattern, options).search(subject);
  } catch (const RegexError&) {
    return std::nullopt;
  }
}

std::string keyPattern(std::string_view key) { return "<key>\\s*" + PlistText::escapedKey(key) + "\\s*</key>"; }

std::string complexValueMessage(std::string_view key) {
  return localized("plist key '") + std::string(key) +
         localized("' currently holds a complex value (array/dict/data); refusing to overwrite — a human should "
                   "reconcile.");
}

std::string unrecognisedSiblingMessage(std::string_view key) {
  return localized("plist key '") + std::string(key) +
         localized("' is present but the next sibling is not a recognised value tag — refusing to overwrite.");
}

}  // namespace

std::string PlistText::escapedKey(std::string_view key) {
  std::string escaped;
  for (char c : key) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && !std::isalnum(byte) && c != ' ' && c != '_') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool PlistText::hasKey(std::string_view text, std::string_view key) {
  return firstMatch(keyPattern(key), text).has_value();
}

std::optional<std::string> PlistText::stringValue(std::string_view text, std::string_view key) {
  auto match = firstMatch(keyPattern(key) + "\\s*<string>([^<]*)</string>", text);
  if (!match) return std::nullopt;
  return std::string(match->group(text, 1).value_or(""));
}

std::optional<bool> PlistText::boolValue(std::string_view text, std::string_view key) {
  auto match = firstMatch(keyPattern(key) + "\\s*<(true|false)\\s*/>", text);
  if (!match) return std::nullopt;
  return match->group(text, 1) == "true";
}

bool PlistText::arrayBody(std::string_view text, std::string_view key, std::string_view needle) {
  Regex::Options options;
  options.dotAll = true;
  auto match = firstMatch(keyPattern(key) + "\\s*<array>(.*?)</array>", text, options);
  if (!match) return false;
  return match->group(text, 1).value_or("").find(needle) != std::string_view::npos;
}

std::string PlistText::setBool(std::string_view text, std::string_view key, bool value) {
  const std::string element = value ? "<true/>" : "<false/>";
  auto keyMatch = firstMatch(keyPattern(key), text);
  if (!keyMatch) return insertKey(text, key, element);

  const std::size_t keyEnd = keyMatch->end();
  const std::string_view rest = text.substr(keyEnd);
  const std::size_t blanks = firstMatch("^\\s*", rest).value().end();
  const std::string_view candidate = rest.substr(blanks);

  std::size_t replaced = 0;
  if (auto boolean = firstMatch("^<(true|false)\\s*/>", candidate)) {
    if ((boolean->group(candidate, 1) == "true") == value) return std::string(text);
    replaced = boolean->end();
  } else if (auto scalar = firstMatch("^<string>[^<]*</string>", candidate)) {
    replaced = scalar->end();
  } else if (auto number = firstMatch("^<(integer|real)>[^<]*</\\1>", candidate)) {
    replaced = number->end();
  } else if (firstMatch("^<(array|dict|data)\\b", candidate)) {
    throw EditError(complexValueMessage(key));
  } else {
    throw EditError(unrecognisedSiblingMessage(key));
  }
  return std::string(text.substr(0, keyEnd + blanks)) + element + std::string(candidate.substr(replaced));
}

std::string PlistText::insertKey(std::string_view text, std::string_view key, std::string_view valueElement) {
  const std::size_t closing = text.rfind("</dict>");
  if (closing == std::string_view::npos) throw EditError(localized("malformed plist: no closing </dict> found"));
  Regex::Options multiline;
  multiline.multiline = true;
  std::string indent = "\t";
  if (auto match = firstMatch("^([ \\t]+)<key>", text, multiline)) indent = std::string(*match->group(text, 1));
  const std::string block =
      indent + "<key>" + std::string(key) + "</key>\n" + indent + std::string(valueElement) + "\n";
  return std::string(text.substr(0, closing)) + block + std::string(text.substr(closing));
}

}  // namespace tw
