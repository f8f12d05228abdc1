#pragma once
// Settings' bridge to tovrik, the earlier tool: its checkout, the runtime-state folders found
// under it, a one-way import with per-file results, and a side-by-side parity report of one app.
// Nothing here writes into tovrik's folders.
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWDomain/Legacy/LegacyRuntimeImporter.hpp"
#include "Tidewell/Window/Screens/Settings/ParityReportSheet.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tw {

class SettingsSectionCard;

class LegacyTovrikSection final : public QWidget {
 public:
  // Asks for the checkout folder; none: cancelled.
  using ChooseFolder = std::function<std::optional<std::filesystem::path>()>;
  using ImportRuns = std::vector<std::pair<std::filesystem::path, LegacyRuntimeImporter::Report>>;

  LegacyTovrikSection(WindowContext context, QWidget* parent = nullptr, ChooseFolder chooseFolder = {},
                      ParityReportSheet::ChooseFile chooseReportFile = {});

  bool loaded() const { return loaded_; }
  bool importing() const { return importing_; }
  bool buildingParity() const { return buildingParity_; }
  QWidget* paritySheet() const { return paritySheet_; }

 private:
  struct Loaded {
    std::string repoPath;
    std::vector<std::filesystem::path> candidates;
  };

  void reload();
  void chooseRepo();
  void clearRepo();
  void runImport();
  void compare();
  void render();
  void renderRuns();
  void fillApps();
  void saveRepo(const std::string& path);

  WindowContext context_;
  ChooseFolder chooseFolder_;
  ParityReportSheet::ChooseFile chooseReportFile_;
  std::string repoPath_;
  std::vector<std::filesystem::path> candidates_;
  bool loaded_ = false;
  bool importing_ = false;
  bool hasImported_ = false;
  ImportRuns importRuns_;
  bool buildingParity_ = false;
  QWidget* paritySheet_ = nullptr;

  SettingsSectionCard* card_;
  QWidget* repoSkeleton_;
  QLabel* repoValue_;
  QPushButton* clear_;
  QWidget* foldersSkeleton_;
  QWidget* folders_;
  QVBoxLayout* foldersLayout_;
  QPushButton* import_;
  QWidget* runsRow_;
  QVBoxLayout* runsLayout_;
  QComboBox* apps_;
  QPushButton* compare_;
};

}  // namespace tw
