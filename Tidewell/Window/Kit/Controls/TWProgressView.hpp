#pragma once
#include <QWidget>

#include <optional>

#include "Tidewell/Window/Kit/Controls/AnimatedValue.hpp"

class QLabel;

namespace tw {

// The fill of a determinate bar: at least as wide as the bar is high once anything is done,
// nothing at zero, the whole bar beyond one.
double progressFillWidth(double barWidth, double fraction, double barHeight);

class ProgressBarTrack;
class ProgressSpinner;

// A progress view: a thin capsule bar with an optional label above and value text below, or the
// circular indicator while the amount is unknown.
class TWProgressView final : public QWidget {
 public:
  explicit TWProgressView(double barHeight, QWidget* parent = nullptr);

  // None: indeterminate.
  void setFraction(std::optional<double> fraction);
  std::optional<double> fraction() const { return fraction_; }
  void setLabel(const QString& label);
  void setCurrentValueLabel(const QString& text);

  double barHeight() const { return barHeight_; }
  bool showsBar() const;
  bool showsSpinner() const;
  double shownFillWidth() const;
  double animatedFraction() const { return shown_.value(); }
  std::optional<Animation> lastFractionAnimation() const { return shown_.lastAnimation(); }

 private:
  double barHeight_;
  std::optional<double> fraction_;
  AnimatedValue shown_;
  QLabel* label_;
  ProgressBarTrack* bar_;
  ProgressSpinner* spinner_;
  QLabel* currentValue_;
};

}  // namespace tw
