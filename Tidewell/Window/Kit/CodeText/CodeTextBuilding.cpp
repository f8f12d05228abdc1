#include "Tidewell/Window/Kit/CodeText/CodeTextBuilding.hpp"

#include <QCoreApplication>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>
#include <QThread>

#include "Tidewell/Window/Kit/CodeText/CodeTextStyles.hpp"
#include "Tidewell/Window/Kit/Controls/SyntaxColouring.hpp"

namespace tw {

namespace {

// Inset between the text and the view's edges.
constexpr qreal documentMargin = 6;

// A document ready for a plain-text view: its layout is the lazy plain one (only what is seen
// is laid out), and nothing is kept for undo.
QTextDocument* newCodeDocument() {
  auto* document = new QTextDocument;
  document->setUndoRedoEnabled(false);
  document->setDocumentLayout(new QPlainTextDocumentLayout(document));
  document->setDefaultFont(CodeTextStyles::codeFont());
  document->setDocumentMargin(documentMargin);
  // The view's usual mode: set here, switching it does not touch every row on the GUI thread.
  QTextOption option = document->defaultTextOption();
  option.setWrapMode(QTextOption::NoWrap);
  document->setDefaultTextOption(option);
  return document;
}

// A document moved to the GUI thread may still be dropped on a worker (a cancelled load): it
// is then deleted by its own thread.
void deleteDocument(QTextDocument* document) {
  if (document->thread() == QThread::currentThread() || !QCoreApplication::instance()) {
    delete document;
  } else {
    document->deleteLater();
  }
}

// Each row's layout object is made here, on the worker: made on the GUI thread when the view
// first sizes the text, they would stall it for a long file.
BuiltAttributedText handOver(QTextDocument* document) {
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) block.layout();
  if (QCoreApplication* application = QCoreApplication::instance())
    if (document->thread() != application->thread()) document->moveToThread(application->thread());
  return BuiltAttributedText{std::shared_ptr<QTextDocument>(document, deleteDocument)};
}

QTextCharFormat charFormat(const CodeTextStyles::DiffLineStyle& style) {
  QTextCharFormat format;
  format.setFont(style.font);
  if (style.foreground) format.setForeground(*style.foreground);
  return format;
}

// One diff line's text; a CR before its line feed goes with the break it belonged to.
QString diffLineText(const DiffLine& line) {
  QString text = QString::fromUtf8(line.text);
  if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
  return normalizeLineBreaks(text);
}

}  // namespace

QString normalizeLineBreaks(const QString& text) {
  if (!text.contains(QLatin1Char('\r'))) return text;
  QString normalized;
  normalized.reserve(text.size());
  const qsizetype size = text.size();
  for (qsizetype index = 0; index < size; ++index) {
    const QChar unit = text.at(index);
    if (unit != QLatin1Char('\r')) {
      normalized.append(unit);
      continue;
    }
    normalized.append(QLatin1Char('\n'));
    if (index + 1 < size && text.at(index + 1) == QLatin1Char('\n')) ++index;
  }
  return normalized;
}

std::vector<int> computeLineStarts(const QString& text) {
  std::vector<int> starts{0};
  const QChar* units = text.constData();
  const qsizetype size = text.size();
  for (qsizetype index = 0; index < size; ++index)
    if (units[index] == QLatin1Char('\n')) starts.push_back(static_cast<int>(index + 1));
  return starts;
}

BuiltAttributedText buildDiffText(const std::vector<DiffLine>& lines) {
  std::vector<QString> texts;
  texts.reserve(lines.size());
  qsizetype capacity = 0;
  for (const DiffLine& line : lines) {
    texts.push_back(diffLineText(line));
    capacity += texts.back().size() + 1;
  }
  QString joined;
  joined.reserve(capacity);
  for (const QString& text : texts) {
    joined.append(text);
    joined.append(QLatin1Char('\n'));
  }

  QTextDocument* document = newCodeDocument();
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  cursor.insertText(joined, charFormat(CodeTextStyles::diffLineStyle(DiffLineKind::context)));
  int offset = 0;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const int length = static_cast<int>(texts[index].size()) + 1;
    if (lines[index].kind != DiffLineKind::context) {
      const auto& style = CodeTextStyles::diffLineStyle(lines[index].kind);
      cursor.setPosition(offset);
      cursor.setPosition(offset + length, QTextCursor::KeepAnchor);
      cursor.setCharFormat(charFormat(style));
      // The fill spans the whole row, as far as the view is wide.
      if (style.background) {
        QTextBlockFormat block;
        block.setBackground(*style.background);
        cursor.setPosition(offset);
        cursor.setPosition(offset + length - 1, QTextCursor::KeepAnchor);
        cursor.mergeBlockFormat(block);
      }
    }
    offset += length;
  }
  cursor.endEditBlock();
  return handOver(document);
}

BuiltAttributedText buildPlainText(const QString& text) {
  QTextDocument* document = newCodeDocument();
  QTextCursor cursor(document);
  cursor.beginEditBlock();
  cursor.insertText(normalizeLineBreaks(text), charFormat(CodeTextStyles::diffLineStyle(DiffLineKind::context)));
  cursor.endEditBlock();
  return handOver(document);
}

BuiltAttributedText buildSyntaxText(const QString& text, const std::vector<CodeSyntax::Token>& tokens, bool dark) {
  QTextDocument* document = newCodeDocument();
  QTextCursor cursor(document);
  // One edit block: the bookkeeping runs once for every colour change.
  cursor.beginEditBlock();
  cursor.insertText(text, charFormat(CodeTextStyles::diffLineStyle(DiffLineKind::context)));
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
  return handOver(document);
}

}  // namespace tw
