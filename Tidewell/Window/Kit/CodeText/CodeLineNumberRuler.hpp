#pragma once
// The gutter beside a code text view that numbers its lines: only the rows in sight are
// numbered, each found by a bisection over the line starts; the continuation rows of a wrapped
// line carry no number.
#include <QPointer>
#include <QWidget>

#include <vector>

class QPainter;

namespace tw {

class GitCodeTextView;

class CodeLineNumberRuler final : public QWidget {
 public:
  // The only way to make a ruler: it sits in the view's left margin and follows its scrolling.
  explicit CodeLineNumberRuler(GitCodeTextView* textView);

  // Stores the starts ([0] when empty) and resizes the ruler for the highest line number.
  void setLineStarts(std::vector<int> lineStarts);
  const std::vector<int>& lineStarts() const { return lineStarts_; }
  int ruleThickness() const { return ruleThickness_; }
  // The largest line index whose start is at or before the character; 0 with fewer than two.
  int lineIndex(int characterIndex) const;

  // The numbers drawn in the last paint, top to bottom, with their rows' tops.
  struct DrawnNumber {
    int number = 0;
    qreal y = 0;
  };
  const std::vector<DrawnNumber>& drawnNumbers() const { return drawnNumbers_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void drawLineNumbers(QPainter& painter);

  QPointer<GitCodeTextView> codeTextView_;
  std::vector<int> lineStarts_{0};
  int ruleThickness_ = 0;
  std::vector<DrawnNumber> drawnNumbers_;
};

}  // namespace tw
