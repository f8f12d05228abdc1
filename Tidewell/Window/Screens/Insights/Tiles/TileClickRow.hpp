#pragma once
// A row of a tile's sheet that acts as one button: the panel fill, a hover highlight, an optional
// bar along its leading edge, and its action on a click or Return.
#include <QColor>
#include <QFrame>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tw {

class TileClickRow final : public QFrame {
 public:
  TileClickRow(std::function<void()> action, std::optional<QColor> leadingBar, QWidget* parent = nullptr);
  QVBoxLayout* column() const { return column_; }
  void click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::function<void()> action_;
  std::optional<QColor> leadingBar_;
  QVBoxLayout* column_;
  bool hovered_ = false;
};

}  // namespace tw
