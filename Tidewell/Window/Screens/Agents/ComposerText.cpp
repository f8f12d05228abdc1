#include "Tidewell/Window/Screens/Agents/ComposerText.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "TWCore/Localization.hpp"

namespace tw::ComposerText {

namespace {

std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isUnicodeSpace(char32_t c) {
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string withValue(std::string text, const std::string& value) {
  const auto at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

bool hasWhitespace(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (std::isspace(byte)) return true;
      ++i;
      continue;
    }
    int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    char32_t code = byte & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
    for (int k = 1; k < length && i + k < text.size(); ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (isUnicodeSpace(code)) return true;
    i += static_cast<std::size_t>(length);
  }
  return false;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

std::vector<AgentSlashCommand> slashSuggestions(const std::string& draft, const std::vector<AgentSlashCommand>& commands) {
  if (draft.empty() || draft.front() != '/' || hasWhitespace(draft)) return {};
  const std::string query = lowerAscii(draft.substr(1));
  std::vector<AgentSlashCommand> prefix, inside;
  for (const auto& command : commands) {
    const std::string name = lowerAscii(command.name);
    if (name.rfind(query, 0) == 0) {
      prefix.push_back(command);
    } else if (name.find(query) != std::string::npos) {
      inside.push_back(command);
    }
  }
  prefix.insert(prefix.end(), inside.begin(), inside.end());
  if (prefix.size() > maxSuggestions) prefix.resize(maxSuggestions);
  return prefix;
}

std::string applySlashCommand(const std::string& name) { return "/" + name + " "; }

std::string placeholder(bool isPortfolio, const std::string& commandLabel, const std::string& displayName) {
  if (isPortfolio) return withValue(TW_L("Message %@…", "Composer placeholder"), commandLabel);
  return withValue(withValue(TW_L("Message %@ about %@…", "Composer placeholder"), commandLabel), displayName);
}

std::string hint(bool turnRuns) {
  return turnRuns ? TW_L("⏎ queue · Alt+⏎ new line · esc stop", "Composer footer")
                  : TW_L("⏎ send · Alt+⏎ new line · / skills", "Composer footer");
}

std::string sendHelp(bool turnRuns) {
  return turnRuns ? TW_L("Send — it runs after the current turn", "Composer help") : TW_L("Send (⏎)", "Composer help");
}

std::optional<std::string> modelName(const AgentTranscriptMeta& meta, const std::optional<AgentSessionStatus>& status) {
  if (meta.model) return meta.model;
  if (status && status->model) return status->model;
  return std::nullopt;
}

std::optional<std::string> costText(std::optional<double> costUSD) {
  if (!costUSD || !(*costUSD > 0)) return std::nullopt;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "$%.2f", *costUSD);
  return std::string(buffer);
}

bool canSend(const std::string& draft, const std::vector<std::string>& attachments) {
  return !trimmed(draft).empty() || !attachments.empty();
}

}  // namespace tw::ComposerText
