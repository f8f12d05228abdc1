#pragma once
// A loading placeholder drawn from skeleton pieces in the skeleton tint: it appears 60 ms after it
// is shown (a load that ends sooner never flashes it), carries a highlight band that sweeps across
// every skeleton of the window in step (off under Reduce Motion, gone after 20 s), ignores the
// mouse, and reads as one accessible element with its label.
#include <QElapsedTimer>
#include <QWidget>

#include <functional>

#include "Tidewell/Window/Kit/SkeletonShapes.hpp"

class QStackedWidget;

namespace tw {

class SkeletonCanvas final : public QWidget {
 public:
  using Layout = std::function<SkeletonShapes::Pieces(double width)>;

  static constexpr int appearDelayMs = 60;
  static constexpr int sheenLifetimeMs = 20'000;

  SkeletonCanvas(const QString& label, Layout layout, bool sheen = true, QWidget* parent = nullptr);
  ~SkeletonCanvas() override;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  bool isShown() const { return shown_; }
  bool sheenRunning() const;
  // The band's left edge in window coordinates at a moment (seconds): the same for every skeleton.
  static double sheenPhase(double seconds);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  Layout layout_;
  bool sheen_;
  bool shown_ = false;
  bool armed_ = false;
  QElapsedTimer sinceShown_;
};

// Shows the placeholder while loading and the content afterwards; content that replaces a
// placeholder seen for more than 60 ms fades in, sooner content shows at once.
class SkeletonSwap final : public QWidget {
 public:
  SkeletonSwap(QWidget* skeleton, QWidget* content, QWidget* parent = nullptr);

  void setLoading(bool loading);
  bool loading() const { return loading_; }
  // Whether the last switch to the content faded it in.
  bool lastRevealFaded() const { return lastRevealFaded_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QStackedWidget* stack_;
  QWidget* skeleton_;
  QWidget* content_;
  bool loading_ = true;
  bool lastRevealFaded_ = false;
  QElapsedTimer skeletonSince_;
};

}  // namespace tw
