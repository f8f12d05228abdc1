#include "Tidewell/Window/Screens/Assets/AssetDialogs.hpp"

#include <QTimer>

#include "Tidewell/Window/Kit/ConfirmDialog.hpp"

namespace tw {

ConfirmDialog* askToConfirm(QWidget* parent, const std::string& title, const std::string& message,
                            const std::string& confirm, bool destructive, const QString& confirmId,
                            std::function<void()> action, std::function<void()> dismissed) {
  ConfirmDialog::Texts texts;
  texts.title = title;
  texts.message = message;
  texts.confirm = confirm;
  texts.destructive = destructive;
  auto* dialog = new ConfirmDialog(texts, confirmId, parent);
  dialog->setObjectName(confirmId + QStringLiteral("-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, parent,
                   [parent, action = std::move(action), dismissed = std::move(dismissed)](int result) {
                     if (result == QDialog::Accepted) {
                       QTimer::singleShot(0, parent, action);
                     } else if (dismissed) {
                       dismissed();
                     }
                   });
  dialog->open();
  return dialog;
}

}  // namespace tw
