#pragma once
#include <QWidget>

#include "Tidewell/Window/Screens/Settings/SaveBarStatus.hpp"

namespace tw {

class StatusBadge;

// The badge of a row's save state; takes no space when there is nothing to say.
class SaveBarStatusText final : public QWidget {
 public:
  explicit SaveBarStatusText(QWidget* parent = nullptr);
  void display(const SaveBarStatus& status, bool dirty);
  QString text() const;

 private:
  StatusBadge* badge_;
};

}  // namespace tw
