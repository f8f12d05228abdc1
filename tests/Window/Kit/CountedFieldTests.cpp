// The labelled field counts what the store counts (scalars, trailing line breaks dropped), keeps
// the text exactly as typed, and reports edits but not loads.
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "../WindowFixture.hpp"
#include "Tidewell/Window/Kit/CharacterCounter.hpp"
#include "Tidewell/Window/Kit/Controls/FieldChrome.hpp"
#include "Tidewell/Window/Kit/CountedField.hpp"

namespace tw::testing {
namespace {

// Typing as an input method commits it: the way an emoji or an accent reaches the field.
void type(QWidget* input, const QString& text) {
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QApplication::sendEvent(input, &commit);
}

TEST(CountedFieldTest, TheOneLineFieldCountsScalarsNotUtf16Units) {
  offscreenApplication();
  CountedField field("Title", 30, {});
  field.setInputObjectName(QStringLiteral("metadata-field-title"));
  std::vector<std::string> edits;
  field.setOnChange([&](const std::string& value) { edits.push_back(value); });
  field.setValue("Tide pools");
  EXPECT_TRUE(edits.empty()) << "loading is not an edit";
  EXPECT_EQ(field.counter()->text(), QStringLiteral("10/30"));

  ASSERT_EQ(field.findChild<QLineEdit*>(QStringLiteral("metadata-field-title")), field.lineEdit());
  EXPECT_EQ(field.lineEdit()->accessibleName(), QStringLiteral("Title"));
  field.lineEdit()->setCursorPosition(field.lineEdit()->text().size());
  // A wave emoji (two UTF-16 units) and an e with a combining accent (two scalars).
  type(field.lineEdit(), QString::fromUtf8(" \xF0\x9F\x8C\x8A e\xCC\x81"));
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits.back(), "Tide pools \xF0\x9F\x8C\x8A e\xCC\x81");
  EXPECT_EQ(field.count(), 15);
  EXPECT_EQ(field.lineEdit()->text().size(), 16) << "Qt's own length counts the emoji twice";

  field.setValue(std::string(28, 'a'));
  EXPECT_EQ(field.counter()->level(), CharacterCounter::Level::nearLimit);
  type(field.lineEdit(), QStringLiteral("bcd"));
  EXPECT_TRUE(field.overLimit());
  EXPECT_EQ(field.counter()->text(), QStringLiteral("31/30"));
  EXPECT_EQ(field.counter()->level(), CharacterCounter::Level::overLimit);
  field.resize(360, field.sizeHint().height());
  field.show();
  saveScreenshot(&field, "kit-counted-field-over-limit");
}

TEST(CountedFieldTest, TheEditorKeepsTheTextAsTypedAndDropsTrailingBreaksFromTheCount) {
  offscreenApplication();
  CountedField field("Promotional text", 170, {.rows = 10, .monospaced = false, .invalidOverLimit = true});
  ASSERT_NE(field.editor(), nullptr);
  EXPECT_EQ(field.lineEdit(), nullptr);
  EXPECT_GE(field.editor()->minimumHeight(), 192);

  field.setValue("Line one\xC2\xA0with a no-break space");
  field.editor()->moveCursor(QTextCursor::End);
  QKeyEvent shiftReturn(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier);
  QApplication::sendEvent(field.editor(), &shiftReturn);
  type(field.editor(), QStringLiteral("two"));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(field.editor(), &enter);
  QApplication::sendEvent(field.editor(), &enter);
  EXPECT_EQ(field.value(), "Line one\xC2\xA0with a no-break space\ntwo\n\n");
  EXPECT_EQ(field.count(), 34) << "trailing line feeds do not count";

  auto* chrome = dynamic_cast<TWEditorChrome*>(field.editor()->parentWidget());
  ASSERT_NE(chrome, nullptr);
  field.setLimit(30);
  EXPECT_TRUE(field.overLimit());
  EXPECT_EQ(chrome->borderColour(), QColor(255, 59, 48)) << "over the limit marks the editor";
  field.setLimit(170);
  EXPECT_NE(chrome->borderColour(), QColor(255, 59, 48));
  field.resize(420, field.sizeHint().height());
  field.show();
  saveScreenshot(&field, "kit-counted-field-editor");
}

}  // namespace
}  // namespace tw::testing
