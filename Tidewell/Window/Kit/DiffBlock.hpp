#pragma once
// The unified diff of one file: its path over the lines, added lines on green, removed ones on
// red, hunk headers in the secondary colour; as high as its lines up to 280 points, then
// scrolling. One text view for the whole diff, however long.
#include <QWidget>

#include <string>

class QPlainTextEdit;

namespace tw {

class DiffBlock final : public QWidget {
 public:
  enum class LineKind { added, removed, hunk, plain };
  static constexpr int maxBodyHeight = 280;

  DiffBlock(const std::string& path, const std::string& diff, QWidget* parent = nullptr);

  static LineKind kindOf(const QString& line);
  QPlainTextEdit* body() const { return body_; }

 private:
  QPlainTextEdit* body_;
};

}  // namespace tw
