#pragma once
#include <QWidget>

#include <optional>

#include "Tidewell/Window/Kit/Controls/AnimatedValue.hpp"

namespace tw {

// The turning chevron of an expandable section, drawn into the widget that owns it: right when
// collapsed, down when expanded; the turn keeps its quick ease-out under Reduce Motion.
class DisclosureChevronPainter {
 public:
  explicit DisclosureChevronPainter(QWidget* owner, bool expanded = false);
  void setExpanded(bool expanded);
  bool expanded() const { return expanded_; }
  double rotationDegrees() const { return rotation_.value(); }
  std::optional<Animation> lastAnimation() const { return rotation_.lastAnimation(); }
  void paint(QPainter& painter, const QRectF& box, const QColor& colour) const;

 private:
  QWidget* owner_;
  bool expanded_;
  AnimatedValue rotation_;
};

// The chevron alone, as a view; hidden from accessibility.
class DisclosureChevron final : public QWidget {
 public:
  explicit DisclosureChevron(bool expanded = false, QWidget* parent = nullptr);
  void setExpanded(bool expanded) { chevron_.setExpanded(expanded); }
  const DisclosureChevronPainter& chevron() const { return chevron_; }
  QSize sizeHint() const override { return {9, 9}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DisclosureChevronPainter chevron_;
};

}  // namespace tw
