#include "Tidewell/Window/Kit/ConfirmDialog.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

ConfirmDialog::ConfirmDialog(const Texts& texts, const QString& confirmId, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("confirm-dialog"));
  setWindowTitle(QString::fromStdString(texts.title));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(10);
  auto* title = new PlainLabel(QString::fromStdString(texts.title), this);
  title->setObjectName(QStringLiteral("confirm-dialog-title"));
  title->setFont(Theme::sectionTitleFont());
  title->setWordWrap(true);
  column->addWidget(title);
  auto* message = new PlainLabel(QString::fromStdString(texts.message), this);
  message->setObjectName(QStringLiteral("confirm-dialog-message"));
  message->setWordWrap(true);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(message);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  cancel_ = new QPushButton(QString::fromStdString(localized("Cancel")), this);
  cancel_->setObjectName(QStringLiteral("sheet-cancel"));
  confirm_ = new QPushButton(QString::fromStdString(texts.confirm), this);
  confirm_->setObjectName(confirmId);
  Theme::styleButton(confirm_, texts.destructive ? Theme::ButtonKind::destructive : Theme::ButtonKind::primary);
  buttons->addWidget(cancel_);
  buttons->addWidget(confirm_);
  column->addLayout(buttons);
  // Escape rejects (QDialog's own); Return takes the default button.
  (texts.destructive ? cancel_ : confirm_)->setDefault(true);
  (texts.destructive ? confirm_ : cancel_)->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
}

bool ConfirmDialog::ask(QWidget* parent, const Texts& texts, const QString& confirmId) {
  ConfirmDialog dialog(texts, confirmId, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace tw
