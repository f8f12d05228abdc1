#pragma once
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "Tidewell/Window/Controls/AnimatedValue.hpp"
#include "Tidewell/Window/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Controls/HoverPressButton.hpp"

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

// An icon-only button: secondary glyph, primary on the hover fill under the pointer, press fill
// and shrink while pressed; tertiary, unlit and still when disabled.
class IconButton final : public InteractiveButton {
 public:
  IconButton(const char* systemImage, int iconSide, QWidget* parent = nullptr);
  ControlEnvironment::Level foregroundLevel() const;
  QColor stateFill() const;
  QSize sizeHint() const override { return {iconSide_ + 6, iconSide_ + 6}; }

 protected:
  void paintButton(QPainter& painter) override;

 private:
  const char* systemImage_;
  int iconSide_;
};

// A tab-like label that always takes the room of its bold form, so selecting it moves nothing.
class SelectableText final : public QWidget {
 public:
  SelectableText(const QString& text, bool selected, const QFont& font, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool selected_;
  QFont font_;
};

// A title that reserves the size of the largest text it may show and centres the current one.
class StableTitle final : public QWidget {
 public:
  // Shown as given, never looked up.
  StableTitle(const QString& current, const QStringList& candidates, QWidget* parent = nullptr);
  // Looks each key up in the window's translations first.
  static StableTitle* localized(const char* current, const std::vector<const char*>& candidates, QWidget* parent = nullptr);

  void setCurrent(const QString& current);
  QString current() const { return current_; }
  void setTitleFont(const QFont& font);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString current_;
  QStringList candidates_;
};

// The close button of sheets: an x on a hover-press square, Escape runs it.
class CloseButton final : public HoverPressButton {
 public:
  explicit CloseButton(std::function<void()> action, const std::optional<QString>& help = std::nullopt,
                       QWidget* parent = nullptr);
};

}  // namespace tw
