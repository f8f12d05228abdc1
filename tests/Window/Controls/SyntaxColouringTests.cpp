#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "ControlsFixture.hpp"
#include "Tidewell/Window/Kit/Controls/SyntaxColouring.hpp"

namespace tw::testing {
namespace {

using Kind = CodeSyntax::TokenKind;

QColor colourAt(const QTextDocument& document, int position) {
  QTextCursor cursor(const_cast<QTextDocument*>(&document));
  cursor.setPosition(position + 1);  // the format of the character before the cursor
  return cursor.charFormat().foreground().color();
}

class SyntaxColouringTest : public ControlsTest {};

TEST_F(SyntaxColouringTest, TokensThatFitAreColouredAndLaterOnesWinOverlaps) {
  const QString text = QStringLiteral("final x = 42;");
  const QColor label = QApplication::palette().color(QPalette::WindowText);

  const auto plain = syntaxHighlightedText(text, {}, false);
  EXPECT_EQ(plain->toPlainText(), text);
  EXPECT_EQ(colourAt(*plain, 0), label);
  QTextCursor cursor(plain.get());
  cursor.setPosition(3);
  EXPECT_EQ(cursor.charFormat().font().pixelSize(), 12);
  EXPECT_TRUE(QFontInfo(cursor.charFormat().font()).fixedPitch());

  const std::vector<CodeSyntax::Token> tokens = {
      {0, 5, Kind::keyword}, {10, 3, Kind::number}, {12, 2, Kind::string}, {8, 3, Kind::comment}, {9, 1, Kind::type}};
  const auto coloured = syntaxHighlightedText(text, tokens, false);
  EXPECT_EQ(colourAt(*coloured, 0), QColor(0x9B, 0x23, 0x93));
  EXPECT_EQ(colourAt(*coloured, 12), QColor(0x1C, 0x00, 0xCF));  // the number ends exactly at the end
  EXPECT_EQ(colourAt(*coloured, 8), QColor(0x5D, 0x6C, 0x79));
  EXPECT_EQ(colourAt(*coloured, 9), QColor(0x0B, 0x4F, 0x79));   // later token wins
  EXPECT_EQ(colourAt(*coloured, 10), QColor(0x5D, 0x6C, 0x79));
  EXPECT_EQ(colourAt(*coloured, 11), QColor(0x1C, 0x00, 0xCF));

  const auto dark = syntaxHighlightedText(text, {{0, 5, Kind::keyword}, {12, 2, Kind::string}}, true);
  EXPECT_EQ(colourAt(*dark, 0), QColor(0xFC, 0x5F, 0xA3));
  EXPECT_EQ(colourAt(*dark, 12), label);  // one unit beyond the end: skipped
}

TEST_F(SyntaxColouringTest, PositionsCountUtf16UnitsPastEmojiAndLineBreaks) {
  const QString text = QStringLiteral("// 🚀\nvar a = \"b\";");
  const int stringStart = static_cast<int>(text.indexOf(QLatin1Char('"')));
  const auto document = syntaxHighlightedText(
      text, {{0, 5, Kind::comment}, {6, 3, Kind::keyword}, {stringStart, 3, Kind::string}, {-2, 4, Kind::number}}, false);
  EXPECT_EQ(colourAt(*document, 4), QColor(0x5D, 0x6C, 0x79));  // the emoji's second unit
  EXPECT_EQ(colourAt(*document, 6), QColor(0x9B, 0x23, 0x93));
  EXPECT_EQ(colourAt(*document, stringStart + 1), QColor(0xC4, 0x1A, 0x16));
  EXPECT_EQ(colourAt(*document, 10), QApplication::palette().color(QPalette::WindowText));
}

}  // namespace
}  // namespace tw::testing
