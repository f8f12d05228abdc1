#pragma once
#include <QPlainTextEdit>

class QLineEdit;

namespace tw {

// The console's text: dark, read-only, selectable, wrapped to the width, with an incremental
// find field (Ctrl+F; Return for the next match, Shift+Return for the previous, Escape closes).
class ConsoleTextView final : public QPlainTextEdit {
 public:
  static constexpr int textInset = 10;
  // Closer to the end than this still counts as at the end.
  static constexpr int bottomSlackPx = 16;

  static QColor background();

  explicit ConsoleTextView(QWidget* parent = nullptr);

  // How far, in pixels, the visible part ends above the end of the text.
  int distanceFromEnd() const;
  bool isAtEnd() const { return distanceFromEnd() <= bottomSlackPx; }
  void scrollToEnd();

  void openFind();
  void closeFind();
  QLineEdit* findField() const { return findField_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void findIncrementally(bool fromSelectionStart, bool backward);
  void placeFindField();

  QLineEdit* findField_ = nullptr;
};

}  // namespace tw
