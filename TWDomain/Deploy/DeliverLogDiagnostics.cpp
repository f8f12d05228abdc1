#include "TWDomain/Deploy/DeliverLogDiagnostics.hpp"

#include <vector>

#include "TWCore/Graphemes.hpp"
#include "TWCore/Regex.hpp"
#include "TWCore/SecretsRedactor.hpp"

namespace tw::DeliverLogDiagnostics {

namespace {

const Regex& escapeSequencePattern() {
  static const Regex pattern("\x1b\\[[0-9;?]*[ -/]*[@-~]");
  return pattern;
}

const Regex& whiteSpaceRunPattern() {
  static const Regex pattern(R"(\s+)");
  return pattern;
}

std::string withoutEscapes(std::string_view text) {
  try {
    return escapeSequencePattern().replacingAll(text, "");
  } catch (const RegexLimitError&) {
    return std::string(text);
  }
}

std::string spacesAndTabsTrimmedLine(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Line breaks: LF, CR, VT, FF, NEL (U+0085), LS (U+2028), PS (U+2029).
std::vector<std::string> outputLines(std::string_view output) {
  std::vector<std::string> lines;
  std::string current;
  const auto flush = [&] {
    if (!current.empty()) lines.push_back(current);
    current.clear();
  };
  for (std::size_t at = 0; at < output.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(output[at]);
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      flush();
    } else if (c == 0xC2 && at + 1 < output.size() && static_cast<unsigned char>(output[at + 1]) == 0x85) {
      flush();
      ++at;
    } else if (c == 0xE2 && at + 2 < output.size() && static_cast<unsigned char>(output[at + 1]) == 0x80 &&
               (static_cast<unsigned char>(output[at + 2]) == 0xA8 || static_cast<unsigned char>(output[at + 2]) == 0xA9)) {
      flush();
      at += 2;
    } else {
      current += output[at];
    }
  }
  flush();
  return lines;
}

std::string withoutTimestamp(const std::string& line) {
  if (!line.starts_with("[")) return line;
  const std::size_t close = line.find(']');
  if (close == std::string::npos || close == 1) return line;
  const std::string inside = line.substr(1, close - 1);
  if (inside.find_first_not_of("0123456789:") != std::string::npos) return line;
  std::string rest = spacesAndTabsTrimmedLine(line.substr(close + 1));
  if (rest.starts_with(":")) rest = spacesAndTabsTrimmedLine(rest.substr(1));
  return rest;
}

std::string clipped(const std::string& line) {
  std::string text = SecretsRedactor::redact(spacesAndTabsTrimmedLine(line));
  try {
    text = whiteSpaceRunPattern().replacingAll(text, " ");
  } catch (const RegexLimitError&) {
  }
  if (graphemeCount(text) <= maxKeyLineLength) return text;
  return *graphemePrefix(text, maxKeyLineLength - 1) + "…";
}

std::string lowerCasedAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

std::optional<std::string> keyErrorLine(std::string_view output) {
  std::vector<std::string> lines;
  for (const std::string& raw : outputLines(output)) {
    std::string line = spacesAndTabsTrimmedLine(withoutEscapes(raw));
    if (!line.empty()) lines.push_back(std::move(line));
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->starts_with("[!]")) return clipped(it->substr(3));
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string stripped = withoutTimestamp(*it);
    if (stripped.starts_with("Error:") || stripped.starts_with("error:") || stripped.starts_with("ERROR:"))
      return clipped(stripped);
  }
  return std::nullopt;
}

bool isLiveVersionMissing(std::string_view text) {
  const std::string lowered = lowerCasedAscii(withoutEscapes(text));
  return lowered.find("no live app was found") != std::string::npos ||
         lowered.find("could not find a live version") != std::string::npos;
}

bool isScreenshotDownloadFailure(std::string_view text) {
  return lowerCasedAscii(withoutEscapes(text)).find("couldn't download already existing screenshots") != std::string::npos;
}

std::string appendingKeyError(const std::string& message, const std::optional<std::string>& output) {
  if (!output) return message;
  const std::optional<std::string> key = keyErrorLine(*output);
  return key ? message + " — " + *key : message;
}

}  // namespace tw::DeliverLogDiagnostics
