#pragma once
#include <QListView>
#include <QTableView>

#include <functional>
#include <string>

namespace tw {

class AppCardDelegate;

// The grid of app cards: columns of at least 380 sharing the width, one painted card per app.
class PortfolioGridView final : public QListView {
 public:
  PortfolioGridView(AppCardDelegate* delegate, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayoutCards();
  AppCardDelegate* delegate_;
};

// The app table: a mouse click, Return or a double-click on a row opens its app; arrow keys
// only move the selection.
class PortfolioTableView final : public QTableView {
 public:
  explicit PortfolioTableView(QWidget* parent = nullptr);

  void setOnOpen(std::function<void(const QModelIndex&)> onOpen) { onOpen_ = std::move(onOpen); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::function<void(const QModelIndex&)> onOpen_;
  QPersistentModelIndex pressedSelected_;
};

}  // namespace tw
