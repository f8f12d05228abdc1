#pragma once
// The pieces the skill hand-off reply sheets are built from: the phase badge, the status box,
// a labelled field, the framed editor and the sidebar of recently recorded results.
#include <QWidget>

#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Reviews/ReviewReplyModel.hpp"

class QPlainTextEdit;
class QVBoxLayout;

namespace tw {

class InlineNotice;
class StatusBadge;

namespace CSSheetParts {

struct BadgeLook {
  std::string text;
  Theme::Tone tone;
};
BadgeLook phaseBadge(const CSHandoffPhase& phase);
void showPhase(StatusBadge* badge, const CSHandoffPhase& phase);
// A notice: "xmark.octagon.fill" for a critical tone, "hourglass" for any other.
InlineNotice* statusBox(Theme::Tone tone, const std::string& title, const std::string& detail, QWidget* parent);
const char* statusBoxSymbol(Theme::Tone tone);
// The label above its content, 6 apart.
QWidget* field(const std::string& label, QWidget* content, QWidget* parent);
// A plain-text editor in the editor frame, at least `minHeight` high.
QPlainTextEdit* textEditor(const std::string& label, const std::string& id, int minHeight, QWidget* parent,
                           QWidget** framed);

// A history row's label and content: the "ts" and "output" strings, or the numbered fallback.
std::string historyLabel(const JSONValue::Object& entry, std::size_t position);
std::string historyOutput(const JSONValue::Object& entry);

}  // namespace CSSheetParts

// The column of recent results beside a reply sheet: rows when there are entries, a placeholder
// while the first read runs, a short note when there is nothing yet.
class CSHistorySidebar final : public QWidget {
 public:
  CSHistorySidebar(const std::string& title, QWidget* parent = nullptr);
  void setEntries(const std::vector<JSONValue::Object>& entries, bool loading);

 private:
  QVBoxLayout* rows_;
  std::vector<JSONValue::Object> shown_;
  int state_ = -1;
};

}  // namespace tw
