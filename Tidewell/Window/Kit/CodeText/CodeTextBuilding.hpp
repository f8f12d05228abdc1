#pragma once
// Code text as the code view shows it. Every position is a UTF-16 index into the text after
// `normalizeLineBreaks`: the text document merges a CR LF into one break and breaks at a lone
// CR, so ranges counted on the raw text would drift by one per earlier break.
#include <QString>

#include <vector>

#include "TWDomain/Developer/CodeSyntax.hpp"

#include "Tidewell/Window/Kit/CodeText/BuiltAttributedText.hpp"
#include "Tidewell/Window/Kit/CodeText/DiffLine.hpp"

namespace tw {

// CR LF and a lone CR become LF; a text without CR comes back as it was, uncopied.
QString normalizeLineBreaks(const QString& text);

// The offsets at which lines begin: 0, then one past every line feed (so a text ending in a
// line feed ends with its own length). A CR does not break a line.
std::vector<int> computeLineStarts(const QString& text);

// Every line's text and a line feed; lines that are not context carry their kind's style over
// their text and line feed. Runs on any thread; the document is handed to the GUI thread.
BuiltAttributedText buildDiffText(const std::vector<DiffLine>& lines);

// The whole text in the code face and the view's text colour, literally (markup is text).
// Runs on any thread; the document is handed to the GUI thread.
BuiltAttributedText buildPlainText(const QString& text);

// The whole text (already normalised) in the code face and the view's text colour, each token
// that lies inside the text in its kind's colour for the light or dark appearance. Runs on any
// thread; the document is handed to the GUI thread.
BuiltAttributedText buildSyntaxText(const QString& text, const std::vector<CodeSyntax::Token>& tokens, bool dark);

}  // namespace tw
