#pragma once
#include <QWidget>

namespace tw {

// A thin vertical rule between groups of commands.
class CommandBarSeparator final : public QWidget {
 public:
  explicit CommandBarSeparator(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {3, 20}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace tw
