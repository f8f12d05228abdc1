#pragma once
// The logins on the portfolio: a tile listing every login that is set up with the time it has
// left, and a strip shown only while a login expires or needs renewal. Both only read the
// monitor; opening the logins sheet is setting its `modalOpen`.
#include <QFrame>

#include <cstdint>
#include <functional>

#include "TWCore/ISODate.hpp"

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace tw {

class LoginStatusMonitor;

class LoginsTileView final : public QFrame {
 public:
  LoginsTileView(LoginStatusMonitor& monitor, std::function<Instant()> now, QWidget* parent = nullptr);
  ~LoginsTileView() override;

  QToolButton* recheckButton() const { return recheck_; }
  // Whether a click opens the logins sheet (only once a report exists).
  bool interactive() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void render();
  void renderAge();
  void activate();

  LoginStatusMonitor& monitor_;
  std::function<Instant()> now_;
  std::uint64_t observer_ = 0;
  QLabel* age_;
  QToolButton* recheck_;
  QWidget* skeleton_;
  QWidget* rows_;
  QVBoxLayout* rowsLayout_;
  QTimer* ageTimer_;
};

class LoginsBannerView final : public QFrame {
 public:
  explicit LoginsBannerView(LoginStatusMonitor& monitor, QWidget* parent = nullptr);
  ~LoginsBannerView() override;

  QLabel* titleLabel() const { return title_; }
  QPushButton* renewButton() const { return renew_; }

 private:
  void render();

  LoginStatusMonitor& monitor_;
  std::uint64_t observer_ = 0;
  QLabel* symbol_;
  QLabel* title_;
  QPushButton* renew_;
  QPushButton* review_;
  std::function<void()> renewAction_;
};

}  // namespace tw
