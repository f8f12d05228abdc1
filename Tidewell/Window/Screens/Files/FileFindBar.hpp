#pragma once
// Find in the previewed file: the query field (applied 200 ms after the last edit), the current
// match of the total, clear, and previous and next. Return steps forward, Shift-Return back,
// Escape empties the field.
#include <QWidget>

class QLabel;
class QLineEdit;
class QTimer;

namespace tw {

class FilesTabModel;
class IconButton;

class FileFindBar final : public QWidget {
 public:
  static constexpr int debounceMs = 200;

  explicit FileFindBar(FilesTabModel& model, QWidget* parent = nullptr);
  QLineEdit* field() const { return field_; }
  void render();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  FilesTabModel& model_;
  QLineEdit* field_;
  QLabel* result_;
  IconButton* clear_;
  IconButton* previous_;
  IconButton* next_;
  QTimer* debounce_;
};

}  // namespace tw
