#pragma once
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace tw {

// The frame of one settings section: a title, the rows in one card with a divider between
// neighbouring visible rows, and a wrapping caption. With no visible row the card is not drawn.
class SettingsSectionCard final : public QWidget {
 public:
  SettingsSectionCard(const QString& title, const QString& footer, QWidget* parent = nullptr);

  void addRow(QWidget* row);
  // Replaces the caption (a section whose caption depends on what the disk holds).
  void setFooter(const QString& footer);
  void setRowVisible(QWidget* row, bool visible);
  // The dividers drawn now, for tests.
  int visibleDividerCount() const;

 private:
  void relayoutDividers();

  QWidget* card_;
  QLabel* footer_ = nullptr;
  QVBoxLayout* rowsLayout_;
  struct Row {
    QWidget* divider;
    QWidget* row;
    bool visible;
  };
  std::vector<Row> rows_;
};

}  // namespace tw
