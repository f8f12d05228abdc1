#pragma once
#include <QWidget>

#include <optional>
#include <vector>

#include "Tidewell/Window/Kit/Controls/InteractiveButton.hpp"
#include "Tidewell/Window/Kit/Controls/SelectionBinding.hpp"

class QLabel;
class QMenu;

namespace tw {

class MenuPicker;

// The pop-up button of a menu picker: the chosen option (or the title, dimmed, when none
// matches) and an up-down chevron on the standard secondary button surface.
class MenuPickerButton final : public InteractiveButton {
 public:
  explicit MenuPickerButton(MenuPicker* picker);
  QString shownText() const;
  bool showsPlaceholder() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintButton(QPainter& painter) override;

 private:
  MenuPicker* picker_;
};

// A compact single choice: a button that shows the chosen option and opens the list of options.
class MenuPicker final : public QWidget {
 public:
  MenuPicker(const QString& title, Binding<QVariant> selection, std::vector<PickerOption> options, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  const std::vector<PickerOption>& options() const { return options_; }
  // The first option matching the selection; the button shows it.
  std::optional<std::size_t> chosenIndex() const;
  MenuPickerButton* button() const { return button_; }
  QLabel* titleLabel() const { return titleLabel_; }
  QMenu* menu() const { return menu_; }
  // Reads the selection again (after a change made elsewhere).
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString title_;
  Binding<QVariant> selection_;
  std::vector<PickerOption> options_;
  QLabel* titleLabel_;
  MenuPickerButton* button_;
  QMenu* menu_;
};

}  // namespace tw
