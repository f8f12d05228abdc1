#pragma once
// The tab's confirmations: a ConfirmDialog opened without blocking, whose confirming button runs
// the action once the dialog has closed.
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace tw {

class ConfirmDialog;

ConfirmDialog* askToConfirm(QWidget* parent, const std::string& title, const std::string& message,
                            const std::string& confirm, bool destructive, const QString& confirmId,
                            std::function<void()> action, std::function<void()> dismissed = {});

}  // namespace tw
