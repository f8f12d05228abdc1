#pragma once
#include <QPointer>
#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Tidewell/Window/Screens/Settings/SettingsPageModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QTimer;
class QVBoxLayout;

namespace tw {

// The settings page: a header with the file's actions, then every section in a fixed order. The
// costly sections are drawn one per tick behind stand-ins; a pending section request scrolls its
// section to the top once that section is drawn.
class SettingsScreen final : public QScrollArea {
 public:
  explicit SettingsScreen(WindowContext context, QWidget* parent = nullptr);
  ~SettingsScreen() override;

  const SettingsPageModel& page() const { return page_; }
  // The widget registered under an anchor, or null.
  QWidget* sectionSlot(const std::string& anchor) const;

 private:
  struct Section {
    std::string anchor;  // may be empty
    QString title;
    int stage = 0;
    int rows = 1;
    bool tall = false;
    bool legacyOnly = false;
    std::function<QWidget*(QWidget* parent)> build;
    QWidget* slot = nullptr;
    bool real = false;
  };

  QWidget* buildHeader();
  void buildSections(QVBoxLayout* column);
  void revealUpTo(int stage);
  void tick();
  void servePendingSection();
  void scrollToPinned();
  void applyLegacyVisibility();

  WindowContext context_;
  SettingsPageModel page_;
  std::vector<Section> sections_;
  QTimer* stager_;
  QWidget* reimport_ = nullptr;
  std::uint64_t navigationToken_ = 0;
  // The requested section stays at the top while sections above it still change height, until
  // the person scrolls.
  QPointer<QWidget> pinned_;
};

}  // namespace tw
