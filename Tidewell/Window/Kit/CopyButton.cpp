#include "Tidewell/Window/Kit/CopyButton.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

CopyButton::CopyButton(std::function<QString()> text, QWidget* parent)
    : QPushButton(parent),
      text_(std::move(text)),
      idleTitle_(QString::fromStdString(localized("Copy"))),
      copiedTitle_(QString::fromStdString(localized("Copied"))) {
  setObjectName(QStringLiteral("copy-button"));
  connect(this, &QPushButton::clicked, this, [this] { copyNow(); });
  showCopied(false);
}

void CopyButton::setTitles(const QString& idle, const QString& copied) {
  idleTitle_ = idle;
  copiedTitle_ = copied;
  showCopied(copied_);
  updateGeometry();
}

QSize CopyButton::sizeHint() const {
  // As wide as the wider of its two titles, so the row does not move when it flashes.
  QSize size = QPushButton::sizeHint();
  for (const QString& title : {idleTitle_, copiedTitle_}) {
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = title;
    const QSize contents(fontMetrics().horizontalAdvance(option.text) + iconSize().width() + 4,
                         std::max(fontMetrics().height(), iconSize().height()));
    size.setWidth(std::max(size.width(), style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this).width()));
  }
  return size;
}

void CopyButton::copyNow() {
  QApplication::clipboard()->setText(text_ ? text_() : QString());
  showCopied(true);
  QPointer<CopyButton> guarded(this);
  auto reset = [guarded] {
    if (guarded) guarded->showCopied(false);
  };
  if (scheduler_) {
    scheduler_(flash_, reset);
  } else {
    QTimer::singleShot(flash_, this, reset);
  }
}

void CopyButton::showCopied(bool copied) {
  copied_ = copied;
  setText(copied ? copiedTitle_ : idleTitle_);
  setIcon(symbolIcon(copied ? "checkmark" : "doc.on.doc"));
}

std::string CommandBox::firstLine(const std::string& command) {
  std::size_t start = 0;
  while (start <= command.size()) {
    const std::size_t end = command.find('\n', start);
    const std::string line = command.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) return line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return command;
}

CommandBox::CommandBox(const std::string& command, const QString& idPrefix, FailureReport reportFailure,
                       QWidget* parent, RunInTerminal run)
    : QWidget(parent) {
  setObjectName(QStringLiteral("command-box"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#command-box { background: rgba(128,128,128,0.04);"
                               " border: 1px solid rgba(128,128,128,0.15); border-radius: 8px; }"));
  if (!run)
    run = [](const std::string& text, std::function<void(const std::string&)> failed) {
      OffGuiRunner::shared().post([text, failed](std::stop_token) {
        try {
          OpenIn::terminal(text, failed);
        } catch (const std::exception& error) {
          failed(error.what());
        }
      });
    };
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* text = new PlainLabel(QString::fromStdString(command), this);
  text->setObjectName(QStringLiteral("command-box-text"));
  text->setFont(Theme::codeValueFont());
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setContentsMargins(12, 12, 12, 12);
  row->addWidget(text, 1);

  auto* buttons = new QVBoxLayout();
  buttons->setContentsMargins(8, 8, 8, 8);
  buttons->setSpacing(4);
  const QString first = QString::fromStdString(firstLine(command));
  run_ = new QPushButton(symbolIcon("terminal"), QString::fromStdString(localized("Run")), this);
  run_->setObjectName(idPrefix + QStringLiteral("run"));
  run_->setAccessibleName(QString::fromStdString(localized("Run in Terminal: ")) + first);
  run_->setToolTip(plainToolTip(
      QString::fromStdString(localized("Open Terminal, show this command, and run it when you press Enter:\n") + command)));
  Theme::styleButton(run_, Theme::ButtonKind::secondary);
  copy_ = new CopyButton([command] { return QString::fromStdString(command); }, this);
  copy_->setObjectName(idPrefix + QStringLiteral("copy"));
  copy_->setAccessibleName(QString::fromStdString(localized("Copy command: ")) + first);
  copy_->setToolTip(QString::fromStdString(localized("Copy the command")));
  Theme::styleButton(copy_, Theme::ButtonKind::secondary);
  buttons->addWidget(run_);
  buttons->addWidget(copy_);
  buttons->addStretch(1);
  row->addLayout(buttons);

  QPointer<CommandBox> guarded(this);
  connect(run_, &QPushButton::clicked, this, [run, command, guarded, reportFailure] {
    run(command, [guarded, reportFailure](const std::string& message) {
      // The failure may arrive on any thread; it is reported on the GUI thread while the box lives.
      QMetaObject::invokeMethod(
          qApp,
          [guarded, reportFailure, message] {
            if (guarded && reportFailure) reportFailure(message);
          },
          Qt::QueuedConnection);
    });
  });
}

}  // namespace tw
