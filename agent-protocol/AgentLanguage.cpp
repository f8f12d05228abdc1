#include "agent-protocol/AgentLanguage.hpp"

namespace tw {

const std::string& AgentLanguage::conversationBase() {
  static const std::string text =
      "Talk to the person in their language: the one they write to you in (Korean \u2192 Korean, English "
      "\u2192 English). Tidewell's tool results, skills, prompts and runbooks are in English for you, not "
      "for them \u2014 say everything you tell them in their language, the messages you suggest they send "
      "included, and keep tool names, ids, file paths, commands and code as they are. Store text keeps its "
      "own language: a listing or release notes are written for their store locale, a review reply in the "
      "review's language.";
  return text;
}

std::string AgentLanguage::code(const std::optional<std::string>& languageIdentifier) {
  if (languageIdentifier && languageIdentifier->rfind("ko", 0) == 0) return "ko";
  return "en";
}

std::string AgentLanguage::displayName(std::string_view code) {
  return code == "ko" ? "Korean (\ud55c\uad6d\uc5b4)" : "English";
}

std::string AgentLanguage::conversationInstruction(std::string_view code) {
  std::string name = displayName(code);
  return conversationBase() +
         " Until they have written anything (they may have started from an Tidewell prompt, which is "
         "English), use " +
         name + ": Tidewell's own screens are in " + name + ".";
}

std::string AgentLanguage::replyInstruction(std::string_view code) {
  return "Language: Tidewell wrote this message for you in English. Reply to me in my language \u2014 the "
         "language of anything I write to you myself; until then " +
         displayName(code) +
         ", the language my Tidewell is set to. Say everything to me in that language, the messages you "
         "suggest I send included, and keep tool names, ids, paths and commands as they are. Store text "
         "keeps its own language: listings and release notes for their store locale, review replies in the "
         "review's language.";
}

}  // namespace tw
