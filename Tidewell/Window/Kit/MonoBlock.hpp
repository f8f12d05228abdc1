#pragma once
// Preformatted text in a monospaced font, never wrapped, in a rounded box as high as its lines up
// to a cap, then scrolling both ways. Selectable; shown literally.
#include <QPlainTextEdit>

namespace tw {

class MonoBlock final : public QPlainTextEdit {
 public:
  MonoBlock(const QString& text, int maxHeight, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  // The height the box takes: its lines' height, at most the cap.
  int boxHeight() const;

 private:
  int maxHeight_;
};

}  // namespace tw
