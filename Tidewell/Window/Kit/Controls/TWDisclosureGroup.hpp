#pragma once
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <memory>
#include <optional>

#include "Tidewell/Window/Kit/Controls/AnimatedValue.hpp"

class QLabel;

namespace tw {

class HoverPressButton;
class DisclosureChevronPainter;

// An expandable section: a header row (chevron, label) that toggles anywhere it is clicked, and
// the content below it, indented, that fades in when it opens.
class TWDisclosureGroup final : public QWidget {
 public:
  TWDisclosureGroup(const QString& label, QWidget* content, bool expanded = false, QWidget* parent = nullptr);
  ~TWDisclosureGroup() override;

  bool expanded() const { return expanded_; }
  void setExpanded(bool expanded);
  // Flips the group with the snappy spring, or the quick ease-out when the system reduces motion.
  void toggle();
  std::optional<Animation> lastToggleAnimation() const { return lastToggleAnimation_; }
  // Whether the last opening slid the content down into place (not under Reduce Motion).
  bool lastRevealSlid() const { return lastRevealSlid_; }
  static constexpr int slideDistance = 6;

  QWidget* header() const { return header_; }
  HoverPressButton* chevronButton() const { return chevronButton_; }
  QLabel* label() const { return label_; }
  QWidget* content() const { return content_; }
  const DisclosureChevronPainter& chevron() const;

 private:
  void fadeContent(bool in, const Animation& animation);
  void slideContentIn(const Animation& animation);

  bool expanded_;
  QWidget* header_;
  HoverPressButton* chevronButton_;
  QLabel* label_;
  QWidget* content_;
  std::unique_ptr<DisclosureChevronPainter> chevron_;
  std::optional<Animation> lastToggleAnimation_;
  QPointer<QPropertyAnimation> fade_;
  QPointer<QVariantAnimation> slide_;
  bool lastRevealSlid_ = false;
};

}  // namespace tw
