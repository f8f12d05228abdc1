#include "Tidewell/Window/Screens/Files/FileFindBar.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Files/FileTypeIcons.hpp"
#include "Tidewell/Window/Screens/Files/FilesRowPainting.hpp"
#include "Tidewell/Window/Screens/Files/FilesTabModel.hpp"
#include "Tidewell/Window/Screens/Files/FilesText.hpp"

namespace tw {

using namespace FilesText;

namespace {

IconButton* iconButton(const char* symbol, const char* id, const std::string& help, QWidget* parent) {
  auto* button = new IconButton(symbol, 14, parent);
  button->setObjectName(QString::fromLatin1(id));
  button->setToolTip(plainToolTip(qt(help)));
  button->setAccessibleName(qt(help));
  return button;
}

}  // namespace

FileFindBar::FileFindBar(FilesTabModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("files-find-bar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 5, 12, 5);
  row->setSpacing(6);

  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("files-find-box"));
  box->setMaximumWidth(340);
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("#files-find-box { background: %1; border-radius: 6px; }").arg(Theme::cssColor(Theme::fieldFill())));
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(8, 3, 8, 3);
  boxRow->setSpacing(4);
  auto* glass = new QLabel(box);
  glass->setPixmap(tintedSymbol("magnifyingglass", tertiaryTextColour(), 14));
  boxRow->addWidget(glass);
  field_ = new QLineEdit(box);
  field_->setObjectName(QStringLiteral("files-find"));
  field_->setFrame(false);
  field_->setPlaceholderText(qt(TW_L("Find in file  (Ctrl+F)", "Find field placeholder")));
  field_->installEventFilter(this);
  boxRow->addWidget(field_, 1);
  result_ = new PlainLabel(box);
  result_->setObjectName(QStringLiteral("files-find-result"));
  boxRow->addWidget(result_);
  clear_ = iconButton("xmark.circle.fill", "files-clear-find", TW_L("Clear find", "Find bar"), box);
  boxRow->addWidget(clear_);
  row->addWidget(box, 1);

  previous_ = iconButton("chevron.up", "files-find-previous", TW_L("Previous match (Shift+Return)", "Find bar"), this);
  next_ = iconButton("chevron.down", "files-find-next", TW_L("Next match (Return)", "Find bar"), this);
  row->addWidget(previous_);
  row->addWidget(next_);
  row->addStretch(1);

  debounce_ = new QTimer(this);
  debounce_->setSingleShot(true);
  debounce_->setInterval(debounceMs);
  connect(debounce_, &QTimer::timeout, this, [this] { model_.applyFindQuery(); });
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& value) {
    model_.setFileFindQuery(value.toStdString());
    debounce_->start();
  });
  connect(clear_, &QAbstractButton::clicked, this, [this] {
    model_.setFileFindQuery({});
    debounce_->start();
  });
  connect(previous_, &QAbstractButton::clicked, this, [this] { model_.stepFind(-1); });
  connect(next_, &QAbstractButton::clicked, this, [this] { model_.stepFind(1); });
  connect(&model, &FilesTabModel::findChanged, this, &FileFindBar::render);
  render();
}

void FileFindBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing the bar applies what is in the field; an applied query costs nothing.
  debounce_->start();
}

bool FileFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      model_.stepFind(key->modifiers() & Qt::ShiftModifier ? -1 : 1);
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      model_.setFileFindQuery({});
      debounce_->start();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FileFindBar::render() {
  const auto& query = model_.fileFindQuery();
  if (field_->text().toStdString() != query) field_->setText(qt(query));
  const auto& matches = model_.fileFindMatches();
  result_->setVisible(!query.empty());
  clear_->setVisible(!query.empty());
  if (matches.empty()) {
    result_->setText(qt(TW_L("0 results", "Find bar")));
    result_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(namedColour(NamedColour::orange))));
  } else {
    result_->setText(qt(localizedFormat("%lld of %lld", {model_.fileFindCurrent() + 1, static_cast<long long>(matches.size())})));
    result_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(secondaryTextColour())));
  }
  previous_->setEnabled(!matches.empty());
  next_->setEnabled(!matches.empty());
}

}  // namespace tw
