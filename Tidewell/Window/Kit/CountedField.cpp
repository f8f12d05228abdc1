#include "Tidewell/Window/Kit/CountedField.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <limits>

#include "Tidewell/Window/Kit/CharacterCounter.hpp"
#include "Tidewell/Window/Kit/Controls/FieldChrome.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {

// The editor's text exactly as typed. toPlainText would turn no-break spaces into spaces and so
// change what the store receives; only the block breaks become line feeds.
std::string editorText(const QPlainTextEdit* editor) {
  QString raw = editor->document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return raw.toStdString();
}

// Shift+Return would put a Unicode line separator into the text: it starts a new line like Return.
class PlainLineBreaks final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !(key->modifiers() & Qt::ShiftModifier))
      return false;
    if (auto* editor = qobject_cast<QPlainTextEdit*>(watched); editor && !editor->isReadOnly()) {
      editor->textCursor().insertBlock();
      return true;
    }
    return false;
  }
};

}  // namespace

CountedField::CountedField(const std::string& label, std::int64_t limit, Options options, QWidget* parent)
    : QWidget(parent), limit_(limit), options_(options) {
  setObjectName(QStringLiteral("counted-field"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  heading_ = new QHBoxLayout();
  heading_->setSpacing(8);
  label_ = new PlainLabel(QString::fromStdString(label), this);
  label_->setObjectName(QStringLiteral("counted-field-label"));
  label_->setFont(Theme::rowTitleFont());
  heading_->addWidget(label_, 1, Qt::AlignBaseline);
  counter_ = new CharacterCounter(limit, this);
  heading_->addWidget(counter_, 0, Qt::AlignBaseline);
  column->addLayout(heading_);

  if (options.rows <= 1) {
    auto* field = new TWField(this);
    lineEdit_ = field->lineEdit();
    // Qt's default cap would silently cut a pasted text short.
    lineEdit_->setMaxLength(std::numeric_limits<int>::max());
    if (options.monospaced) lineEdit_->setFont(Theme::codeValueFont());
    lineEdit_->setAccessibleName(QString::fromStdString(label));
    connect(lineEdit_, &QLineEdit::textEdited, this, [this] { edited(); });
    column->addWidget(field);
  } else {
    editor_ = new QPlainTextEdit(this);
    if (options.monospaced) editor_->setFont(Theme::codeValueFont());
    editor_->setAccessibleName(QString::fromStdString(label));
    editor_->setMinimumHeight(options.rows * 18 + 12);
    editor_->installEventFilter(new PlainLineBreaks(editor_));
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
      if (!loading_) edited();
    });
    chrome_ = editorChrome(editor_, false, this);
    column->addWidget(chrome_);
  }
  recount();
}

QWidget* CountedField::input() const {
  if (lineEdit_) return lineEdit_;
  return editor_;
}

std::string CountedField::value() const {
  if (lineEdit_) return lineEdit_->text().toStdString();
  return editorText(editor_);
}

void CountedField::setValue(const std::string& value) {
  const QString text = QString::fromStdString(value);
  loading_ = true;
  if (lineEdit_) {
    lineEdit_->setText(text);
  } else {
    editor_->setPlainText(text);
  }
  loading_ = false;
  recount();
}

void CountedField::setLimit(std::int64_t limit) {
  limit_ = limit;
  counter_->setLimit(limit);
  recount();
}

void CountedField::setInputObjectName(const QString& name) { input()->setObjectName(name); }

void CountedField::addHeadingAccessory(QWidget* accessory) {
  accessory->setParent(this);
  heading_->insertWidget(heading_->indexOf(counter_), accessory, 0, Qt::AlignBaseline);
}

std::int64_t CountedField::count() const { return counter_->count(); }

void CountedField::edited() {
  recount();
  if (onChange_) onChange_(value());
}

void CountedField::recount() {
  counter_->setText(value());
  if (chrome_ && options_.invalidOverLimit) chrome_->setInvalid(overLimit());
}

}  // namespace tw
