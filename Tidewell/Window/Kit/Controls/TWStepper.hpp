#pragma once
#include <QWidget>

#include "Tidewell/Window/Kit/Controls/SelectionBinding.hpp"

namespace tw {

class HoverPressButton;

// A label beside minus and plus buttons that move an integer by a step within a closed range.
class TWStepper final : public QWidget {
 public:
  TWStepper(Binding<int> value, int lower, int upper, int step, QWidget* label, QWidget* parent = nullptr);

  void increment();
  void decrement();
  bool canDecrement() const { return lower_ < value_.get(); }
  bool canIncrement() const { return value_.get() < upper_; }
  HoverPressButton* minusButton() const { return minus_; }
  HoverPressButton* plusButton() const { return plus_; }
  // Reads the value again (after a change made elsewhere).
  void refresh();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  HoverPressButton* makeStepButton(const char* symbol, const char* accessibleName, bool plus);

  Binding<int> value_;
  int lower_;
  int upper_;
  int step_;
  HoverPressButton* minus_ = nullptr;
  HoverPressButton* plus_ = nullptr;
};

}  // namespace tw
