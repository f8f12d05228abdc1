#pragma once
// The card every portfolio tile draws: an icon badge, a one-line title and an accessory in the
// header, the tile's body below. The whole card is one button when the tile says so: a click, the
// Return key (only while the window shows the portfolio) and the accessible press all run the same
// action, and the pointer lights it. Controls inside keep their own actions.
#include <QColor>
#include <QFrame>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tw {

class NavigationModel;

class PortfolioTile final : public QFrame {
 public:
  PortfolioTile(const char* icon, QColor tint, const std::string& title, std::shared_ptr<NavigationModel> navigation,
                QWidget* parent = nullptr);
  ~PortfolioTile() override;

  void setInteractive(bool interactive);
  bool interactive() const { return interactive_; }
  void setOnActivate(std::function<void()> action) { onActivate_ = std::move(action); }
  // The accessory at the right end of the header, and the body (the tile's previous one goes).
  void setTrailing(QWidget* trailing);
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  QLabel* titleLabel() const { return title_; }
  bool hovered() const { return hovered_; }
  // Runs the action when the card is interactive: what a click and the accessible press do.
  void activate();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void followRoute();
  bool onPortfolio() const;

  std::shared_ptr<NavigationModel> navigation_;
  std::uint64_t routeObserver_ = 0;
  bool interactive_ = false;
  bool hovered_ = false;
  bool pressed_ = false;
  std::function<void()> onActivate_;
  QLabel* title_ = nullptr;
  QHBoxLayout* header_ = nullptr;
  QWidget* trailing_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* content_ = nullptr;
};

}  // namespace tw
