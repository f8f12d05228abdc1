#pragma once
#include <QWidget>

namespace tw {

// Takes a widget out of its window at once (lookups and layouts no longer see it) and deletes it
// once the event that may still run inside it has returned.
inline void discardWidget(QWidget* widget) {
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

}  // namespace tw
