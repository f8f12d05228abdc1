#pragma once
#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "Tidewell/Window/Kit/Controls/AnimatedValue.hpp"
#include "Tidewell/Window/Kit/Controls/SelectionBinding.hpp"

class QLabel;

namespace tw {

// One radio option: a 16-point disc with a growing centre dot, the label on its first line.
class RadioOption final : public QAbstractButton {
 public:
  RadioOption(const QString& label, std::function<void()> action, QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool selected() const { return selected_; }
  bool hovering() const { return hovering_; }
  double dotLevel() const { return dot_.value(); }
  std::optional<Animation> lastSelectionAnimation() const { return dot_.lastAnimation(); }
  // The unselected ring: stronger while the pointer is over an enabled option.
  double ringOpacity() const { return hovering_ && isEnabled() ? 0.40 : 0.24; }
  QRectF circleRect() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QRectF labelRect() const;

  bool selected_ = false;
  bool hovering_ = false;
  AnimatedValue dot_;
};

// A vertical list of radio options under a title; clicking one writes its tag, even when it is
// already the selection.
class RadioPicker final : public QWidget {
 public:
  RadioPicker(const QString& title, Binding<QVariant> selection, double spacing, std::vector<PickerOption> options,
              QWidget* parent = nullptr);
  const std::vector<RadioOption*>& radioOptions() const { return radioOptions_; }
  QLabel* titleLabel() const { return title_; }
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Binding<QVariant> selection_;
  std::vector<PickerOption> options_;
  QLabel* title_;
  std::vector<RadioOption*> radioOptions_;
};

}  // namespace tw
