#pragma once
#include <QLabel>
#include <QWidget>

#include <string>

class QGridLayout;

namespace tw {

// The value cell of a fact row: verbatim, selectable, wrapped; code-like values monospaced. The
// placeholder "—" for a missing value is drawn faint.
class FactValue final : public QLabel {
 public:
  static constexpr const char* missing = "—";

  FactValue(const std::string& text, bool code = false, QWidget* parent = nullptr);
  bool isPlaceholder() const { return placeholder_; }

 private:
  bool placeholder_;
};

// Label and value pairs in two columns, 16 pt between them and 10 pt between rows; labels never
// wrap, values take the rest of the width.
class FactGrid final : public QWidget {
 public:
  explicit FactGrid(QWidget* parent = nullptr);
  void addRow(const std::string& label, QWidget* value);

 private:
  QGridLayout* grid_;
};

}  // namespace tw
