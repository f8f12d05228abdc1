#include "Tidewell/Window/Kit/RevealableSecureField.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"

namespace tw {

RevealableSecureField::RevealableSecureField(const QString& prompt, const QString& label, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  field_ = new QLineEdit(this);
  field_->setPlaceholderText(prompt);
  field_->setAccessibleName(label);
  row->addWidget(field_, 1);
  eye_ = new QToolButton(this);
  eye_->setAutoRaise(true);
  eye_->setContentsMargins(4, 4, 4, 4);
  row->addWidget(eye_);
  connect(eye_, &QToolButton::clicked, this, [this] {
    revealed_ = !revealed_;
    apply();
  });
  apply();
}

void RevealableSecureField::apply() {
  field_->setEchoMode(revealed_ ? QLineEdit::Normal : QLineEdit::Password);
  eye_->setIcon(symbolIcon(revealed_ ? "eye.slash" : "eye"));
  eye_->setToolTip(plainToolTip(localized(revealed_ ? "Hide the password" : "Show the password")));
  eye_->setAccessibleName(QString::fromStdString(localized(revealed_ ? "Hide password" : "Show password")));
}

}  // namespace tw
