#pragma once
// One transcript row drawn as a text document: the painting delegate of the conversation lays it
// out at the list's width and paints it, and clicks find their anchors in it. Agent text is
// escaped (Markdown through the safe inline renderer), and the document never loads a resource:
// its only images are the window's own symbols.
#include <QString>

#include <memory>
#include <set>
#include <string>

#include "TWExecution/AgentSession.hpp"

class QTextDocument;

namespace tw {

struct ConversationRowLook {
  QString base;       // the list's background
  QString text;       // primary text
  QString secondary;  // secondary text
  QString tertiary;
  QString accent;
  int bodyPointSize = 10;
};

class ConversationRowDocument {
 public:
  // Anchors of the row's controls.
  static inline const QString toggleAnchor = QStringLiteral("tw-toggle");
  static inline const QString copyPrefix = QStringLiteral("tw-copy:");

  // Rows of these heights hold the lines of a capped block; longer text ends in a note and a copy
  // link for the whole text.
  static constexpr int detailLines = 11;   // 160 points
  static constexpr int outputLines = 17;   // 240 points
  static constexpr int diffLines = 20;     // 280 points
  static constexpr int collapsedUserLines = 6;

  // `copied` holds the numbers of the row's copy controls already used.
  static std::unique_ptr<QTextDocument> build(const AgentItem& item, bool expanded, AgentKind kind,
                                              const std::set<int>& copied, const ConversationRowLook& look);
  // The working line: the activity (or "Working…") and the elapsed time.
  static std::unique_ptr<QTextDocument> working(const std::optional<std::string>& activity, const std::string& elapsed,
                                                const ConversationRowLook& look);
  // The full texts behind the copy controls of a row, by number, in the order they appear.
  static std::vector<std::string> copyTexts(const AgentItem& item, bool expanded);
  static QString escaped(const std::string& text);
  // A title cut in the middle to `limit` characters.
  static std::string middleElided(const std::string& text, std::size_t limit);
};

}  // namespace tw
