#pragma once
#include <QColor>
#include <QFont>
#include <QString>

#include <memory>
#include <vector>

#include "TWDomain/Developer/CodeSyntax.hpp"

class QTextDocument;

namespace tw {

// The colour of a token kind under the light or the dark appearance.
QColor syntaxColour(CodeSyntax::TokenKind kind, bool dark);
// The code font: the monospaced system font at 12.
const QFont& codeFont();

// A code preview ready for a text view: the text in the code font and the label colour, each
// token that fits inside the text in its kind's colour (later tokens win where they overlap).
// Token positions are UTF-16 code units, as QString counts them.
std::unique_ptr<QTextDocument> syntaxHighlightedText(const QString& text, const std::vector<CodeSyntax::Token>& tokens, bool dark);

}  // namespace tw
