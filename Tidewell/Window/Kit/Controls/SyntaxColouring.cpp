#include "Tidewell/Window/Kit/Controls/SyntaxColouring.hpp"

#include <QApplication>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>

#include <array>

#include "Tidewell/Window/Kit/FixedPitchFont.hpp"

namespace tw {

namespace {

struct SyntaxPaletteEntry {
  QColor light;
  QColor dark;
};

const std::array<SyntaxPaletteEntry, 8>& syntaxPalette() {
  static const std::array<SyntaxPaletteEntry, 8> entries = {{
      {QColor(0x9B, 0x23, 0x93), QColor(0xFC, 0x5F, 0xA3)},  // keyword
      {QColor(0x0B, 0x4F, 0x79), QColor(0x4E, 0xC9, 0xB0)},  // type
      {QColor(0xC4, 0x1A, 0x16), QColor(0xFC, 0x6A, 0x5D)},  // string
      {QColor(0x0F, 0x68, 0xA1), QColor(0x67, 0xB7, 0xA4)},  // interpolation
      {QColor(0x1C, 0x00, 0xCF), QColor(0xD0, 0xBF, 0x69)},  // number
      {QColor(0x5D, 0x6C, 0x79), QColor(0x6C, 0x79, 0x86)},  // comment
      {QColor(0x64, 0x38, 0x20), QColor(0xFD, 0x8F, 0x3F)},  // annotation
      {QColor(0x32, 0x6D, 0x74), QColor(0x9C, 0xDC, 0xFE)},  // property
  }};
  return entries;
}

}  // namespace

QColor syntaxColour(CodeSyntax::TokenKind kind, bool dark) {
  const SyntaxPaletteEntry& entry = syntaxPalette()[static_cast<std::size_t>(kind)];
  return dark ? entry.dark : entry.light;
}

const QFont& codeFont() {
  static const QFont font = [] {
    QFont fixed = Theme::fixedPitchFont();
    fixed.setPixelSize(12);
    fixed.setWeight(QFont::Normal);
    return fixed;
  }();
  return font;
}

std::unique_ptr<QTextDocument> syntaxHighlightedText(const QString& text, const std::vector<CodeSyntax::Token>& tokens, bool dark) {
  auto document = std::make_unique<QTextDocument>();
  document->setDefaultFont(codeFont());
  document->setPlainText(text);
  QTextCursor cursor(document.get());
  // One edit block: the layout bookkeeping runs once for every colour change.
  cursor.beginEditBlock();
  QTextCharFormat base;
  base.setFont(codeFont());
  base.setForeground(QApplication::palette().color(QPalette::WindowText));
  cursor.select(QTextCursor::Document);
  cursor.setCharFormat(base);
  const auto length = static_cast<std::int64_t>(text.size());
  for (const CodeSyntax::Token& token : tokens) {
    if (token.start < 0 || token.length <= 0 || token.start + token.length > length) continue;
    QTextCharFormat coloured;
    coloured.setForeground(syntaxColour(token.kind, dark));
    cursor.setPosition(static_cast<int>(token.start));
    cursor.setPosition(static_cast<int>(token.start + token.length), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(coloured);
  }
  cursor.endEditBlock();
  return document;
}

}  // namespace tw
