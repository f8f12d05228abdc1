#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// The fixed texts that tell an agent which language to speak to the person behind it.
struct AgentLanguage {
  static const std::string& conversationBase();
  // "ko" when the identifier begins with "ko" (case-sensitive), otherwise "en".
  static std::string code(const std::optional<std::string>& languageIdentifier);
  static std::string displayName(std::string_view code);
  static std::string conversationInstruction(std::string_view code);
  static std::string replyInstruction(std::string_view code);
};

}  // namespace tw
