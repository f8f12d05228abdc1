#include "Tidewell/Window/Shell/PlaceholderScreen.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tw {

QWidget* makePlaceholderScreen(const std::string& id, const std::string& title, const std::string& text, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(QString::fromStdString(id + "-screen"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(24, 24, 24, 24);
  auto* heading = new PlainLabel(QString::fromStdString(title), page);
  heading->setObjectName(QString::fromStdString(id + "-title"));
  heading->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
  layout->addWidget(heading);
  auto* body = new PlainLabel(QString::fromStdString(text), page);
  body->setObjectName(QString::fromStdString(id + "-placeholder"));
  body->setWordWrap(true);
  body->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  layout->addWidget(body);
  layout->addStretch();
  return page;
}

}  // namespace tw
