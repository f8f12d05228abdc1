#include "Tidewell/Window/Kit/AXID.hpp"

#include <cstdio>

#include "Tidewell/Window/Kit/TextGraphemes.hpp"

namespace tw::AXID {

namespace {

bool keptInSlug(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// ASCII punctuation (Unicode category P) and "-" separate words without losing anything;
// ASCII symbols such as "$" or "+" do lose something.
bool quietAsciiSeparator(unsigned char c) {
  static constexpr std::string_view punctuation = "!#%&'()*,/:;?[\\]{}\"@-";
  return punctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string withNumber(std::string_view prefix, std::string_view a, std::int64_t n) {
  return std::string(prefix) + slug(a) + "-" + std::to_string(n);
}

std::string withTwo(std::string_view prefix, std::string_view a, std::string_view b) {
  return std::string(prefix) + slug(a) + "-" + slug(b);
}

}  // namespace

std::string stableHash(std::string_view text) {
  std::uint32_t h = 5381;
  for (const char c : text) h = h * 33u + static_cast<unsigned char>(c);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06x", static_cast<unsigned>(h & 0xFFFFFFu));
  return digits;
}

std::string slug(std::string_view text) {
  std::string output;
  bool dash = false;
  bool lossy = false;
  for (const auto& character : splitGraphemes(text, true)) {
    const bool ascii = (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) || character == "\r\n";
    const auto first = static_cast<unsigned char>(character[0]);
    if (ascii && character.size() == 1 && keptInSlug(first)) {
      output += character;
      dash = false;
      continue;
    }
    const bool quiet = graphemeIsWhiteSpace(character) || (ascii && character.size() == 1 && quietAsciiSeparator(first));
    if (!quiet) lossy = true;
    if (!dash && !output.empty()) {
      output += '-';
      dash = true;
    }
  }
  if (!output.empty() && output.back() == '-') output.pop_back();
  if (lossy || output.empty()) {
    if (!output.empty()) output += '-';
    output += stableHash(text);
  }
  return output;
}

std::string assetsSeatPrompt(std::string_view a, std::int64_t n) { return withNumber("assets-seat-prompt-", a, n); }
std::string assetsSeatUpload(std::string_view a, std::int64_t n) { return withNumber("assets-seat-upload-", a, n); }
std::string pullChecklistItem(std::string_view a, std::string_view b) { return withTwo("pull-checklist-item-", a, b); }
std::string sectionGuideWizardOption(std::string_view a, std::int64_t n) {
  return withNumber("section-guide-wizard-option-", a, n);
}
std::string codingAgentInstall(std::string_view a, std::string_view b) { return withTwo("coding-agent-install-", a, b); }
std::string conversationOption(std::string_view a, std::string_view b) {
  return "conversation-option-" + stableHash(a) + "-" + slug(b);
}
std::string loginsAction(std::string_view a, std::int64_t n) { return withNumber("logins-action-", a, n); }
std::string gptImageRemoveReference(std::string_view a, std::int64_t n) {
  return withNumber("gpt-image-remove-reference-", a, n);
}
std::string askAgent(std::string_view a, std::string_view b) { return withTwo("ask-agent-", a, b); }
std::string askAgentCopy(std::string_view a, std::string_view b) { return withTwo("ask-agent-copy-", a, b); }
std::string askAgentTerminal(std::string_view a, std::string_view b) { return withTwo("ask-agent-terminal-", a, b); }
std::string askAgentOpenApp(std::string_view a, std::string_view b) { return withTwo("ask-agent-open-app-", a, b); }
std::string askAgentConnect(std::string_view a, std::string_view b) { return withTwo("ask-agent-connect-", a, b); }
std::string connectAgentCopyFollowup(std::string_view a, std::string_view b) {
  return withTwo("connect-agent-copy-followup-", a, b);
}

}  // namespace tw::AXID
