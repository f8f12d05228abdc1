#pragma once
// The header of one slot row: the slot's badge, its name, its folder and an optional detail line;
// plus the one-line label the tab uses wherever a long text is shortened in the middle or at the
// end instead of wrapping.
#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>
#include <string>

#include "Tidewell/Window/Kit/PlainText.hpp"

namespace tw {

QColor slotTint(const std::string& slot);
// The fixed-pitch face at the size of `base` (the theme sizes some fonts in pixels), `smaller`
// steps below it.
QFont monospacedLike(const QFont& base, int smaller = 0);

// Shows its text literally on one line, shortened with "…" where the width runs out; the full
// text stays the tooltip.
class ElidingLabel final : public PlainLabel {
 public:
  ElidingLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr);
  void setFullText(const QString& text);
  const QString& fullText() const { return full_; }
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();

  QString full_;
  Qt::TextElideMode mode_;
};

class SlotTitle final : public QWidget {
 public:
  SlotTitle(const std::string& slot, const std::optional<std::string>& detail, QWidget* parent = nullptr);
  void setDetail(const std::optional<std::string>& detail);
  QString nameText() const;
  std::optional<QString> detailText() const;

 private:
  QLabel* name_;
  ElidingLabel* detail_;
};

}  // namespace tw
