#pragma once
#include <QWidget>

#include <optional>
#include <vector>

#include "Tidewell/Window/Kit/Controls/AnimatedValue.hpp"
#include "Tidewell/Window/Kit/Controls/InteractiveButton.hpp"
#include "Tidewell/Window/Kit/Controls/SelectionBinding.hpp"

class QLabel;

namespace tw {

class SegmentedTrack;

// One segment: its label over a hover or press highlight; the selected one shows the thumb,
// which the track draws beneath it.
class SegmentButton final : public InteractiveButton {
 public:
  SegmentButton(SegmentedTrack* track, PickerOption option);
  const PickerOption& option() const { return option_; }
  bool selected() const;
  double naturalWidth() const;
  QColor stateFill() const;
  QSize sizeHint() const override;

 protected:
  void paintButton(QPainter& painter) override;

 private:
  SegmentedTrack* track_;
  PickerOption option_;
};

// The recessed track of equal-width segments with the raised thumb under the chosen one.
class SegmentedTrack final : public QWidget {
 public:
  SegmentedTrack(const QString& title, Binding<QVariant> selection, std::vector<PickerOption> options, QWidget* parent = nullptr);

  const std::vector<SegmentButton*>& segments() const { return segments_; }
  std::optional<std::size_t> selectedIndex() const;
  // Where the thumb is drawn now; none when no option matches the selection.
  std::optional<QRectF> thumbRect() const;
  std::optional<Animation> lastThumbAnimation() const { return thumbPosition_.lastAnimation(); }
  // Reads the selection again (after a change made elsewhere).
  void refresh();
  void choose(const PickerOption& option);
  QVariant selection() const { return selection_.get(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<QRectF> segmentFrames() const;
  void placeSegments();

  Binding<QVariant> selection_;
  std::vector<SegmentButton*> segments_;
  std::optional<std::size_t> thumbIndex_;
  AnimatedValue thumbPosition_;
};

// The window's segmented control: the track, with its title beside it unless labels are hidden.
class SegmentedPicker final : public QWidget {
 public:
  SegmentedPicker(const QString& title, Binding<QVariant> selection, std::vector<PickerOption> options, QWidget* parent = nullptr);
  SegmentedTrack* track() const { return track_; }
  QLabel* titleLabel() const { return title_; }
  void refresh() { track_->refresh(); }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void followEnvironment();

  QLabel* title_;
  SegmentedTrack* track_;
};

}  // namespace tw
