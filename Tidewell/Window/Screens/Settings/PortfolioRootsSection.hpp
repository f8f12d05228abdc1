#pragma once
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Tidewell/Window/Shell/WindowContext.hpp"

class QVBoxLayout;

namespace tw {

class PlainLabel;
class SettingsSectionCard;

// The folders the scanner walks, with the projects the last scan found under each. The rows
// re-render from the configuration; every change goes through the container's folder operations.
class PortfolioRootsSection final : public QWidget {
 public:
  using ChooseFolder = std::function<std::optional<std::string>()>;

  PortfolioRootsSection(WindowContext context, QWidget* parent = nullptr);
  void setFolderChooser(ChooseFolder choose) { choose_ = std::move(choose); }

 private:
  void refresh();
  QWidget* makeRow(const std::string& rootId);

  WindowContext context_;
  ChooseFolder choose_;
  QWidget* rows_;
  QVBoxLayout* rowsLayout_;
  std::map<std::string, QWidget*> rowById_;
};

}  // namespace tw
