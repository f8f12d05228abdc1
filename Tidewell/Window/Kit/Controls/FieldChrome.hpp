#pragma once
#include <QColor>
#include <QWidget>

#include "Tidewell/Window/Kit/Controls/AnimatedValue.hpp"

class QLineEdit;
class QPlainTextEdit;

namespace tw {

struct FieldMetrics {
  int minimumHeight = 28;
  int horizontalPadding = 8;
  int cornerRadius = 7;
  bool operator==(const FieldMetrics&) const = default;
};
// Heights and radii match the buttons' at the same size, so a field and a button line up.
FieldMetrics fieldMetrics(ControlSize size);

class FocusGlowEffect;

// What the single-line field and the multi-line editor share: a rounded filled box whose hairline
// border turns into a thicker tint border with a soft outer glow while its input has the focus.
class TextChrome : public QWidget {
 public:
  bool focused() const { return focused_; }
  double borderWidth() const;
  QColor borderColour() const;
  // The glow's colour at full strength; clear when there is no glow.
  QColor glowColour() const;
  QColor fillColour() const;

 protected:
  TextChrome(QWidget* input, QWidget* parent);
  QWidget* input() const { return input_; }
  virtual double cornerRadius() const = 0;
  virtual bool invalid() const { return false; }
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setFocused(bool focused);

  QWidget* input_;
  bool focused_ = false;
  AnimatedValue glow_;
  FocusGlowEffect* effect_;
};

// The frame of a single-line text field, sized by the control size in the environment.
class TWField final : public TextChrome {
 public:
  explicit TWField(QWidget* parent = nullptr);
  QLineEdit* lineEdit() const { return lineEdit_; }
  FieldMetrics metrics() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  double cornerRadius() const override { return metrics().cornerRadius; }
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* lineEdit_;
};

// The frame of a multi-line editor, one size, with an invalid state that turns the border red.
class TWEditorChrome final : public TextChrome {
 public:
  TWEditorChrome(QPlainTextEdit* editor, bool invalid, QWidget* parent = nullptr);
  QPlainTextEdit* editor() const { return editor_; }
  void setInvalid(bool invalid);

 protected:
  double cornerRadius() const override { return 8; }
  bool invalid() const override { return invalid_; }

 private:
  QPlainTextEdit* editor_;
  bool invalid_;
};

// Wraps an editor in its chrome; the screen updates the flag with `setInvalid` as its text changes.
TWEditorChrome* editorChrome(QPlainTextEdit* editor, bool invalid, QWidget* parent = nullptr);

}  // namespace tw
