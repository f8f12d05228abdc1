#pragma once
// The Files tab of one app: the sidebar (explorer with pinned files, toolbar and filter, or the
// content search) beside the preview; Ctrl+F finds in the previewed file, Ctrl+Shift+F searches
// the project. It owns the app's FilesTabModel, which lives as long as the detail screen keeps
// the tab; the first showing lists the project, later ones refresh it.
#include <QWidget>

#include <memory>
#include <optional>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Developer/FileExplorer.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QHBoxLayout;
class QLineEdit;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QTimer;

namespace tw {

class ConfirmDialog;
class ContentUnavailableView;
class FileNamingSheet;
class FilePreviewPane;
class FileTreeView;
class FilesTabModel;
class FilterResultsView;
class IconButton;
class SearchResultsView;
class SegmentedPicker;

class FilesTab final : public QWidget {
 public:
  static constexpr int filterDebounceMs = 150;
  static constexpr int searchDebounceMs = 350;

  FilesTab(const WindowContext& context, const AppSummary& app, QWidget* parent = nullptr);
  ~FilesTab() override;

  FilesTabModel& model() const { return *model_; }
  FileTreeView* tree() const { return tree_; }
  FilterResultsView* filterResults() const { return filterResults_; }
  SearchResultsView* searchResults() const { return searchResults_; }
  FilePreviewPane* preview() const { return preview_; }
  FileNamingSheet* namingSheet() const { return sheet_; }
  ConfirmDialog* trashDialog() const { return trashDialog_; }
  // What the tree's "Move to Trash…" does: asks before the entry goes.
  void requestTrash(const FileExplorer::Entry& entry);
  // The two shortcuts' actions.
  void focusFind();
  void focusSearch();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* buildSidebar();
  QWidget* buildExplorer();
  QWidget* buildSearch();
  void renderHeader();
  void renderPinned();
  void renderExplorer();
  void renderSearch();
  void presentNamingSheet();

  WindowContext context_;
  std::unique_ptr<FilesTabModel> model_;
  QSplitter* split_ = nullptr;
  SegmentedPicker* mode_ = nullptr;
  QStackedWidget* sidebarPages_ = nullptr;
  QWidget* explorer_ = nullptr;
  QWidget* search_ = nullptr;
  QScrollArea* pinnedArea_ = nullptr;
  QWidget* pinnedStrip_ = nullptr;
  QHBoxLayout* pinnedLayout_ = nullptr;
  QWidget* pinnedSkeleton_ = nullptr;
  QWidget* pinnedDivider_ = nullptr;
  QLineEdit* filterField_ = nullptr;
  IconButton* clearFilter_ = nullptr;
  QStackedWidget* explorerBody_ = nullptr;
  QWidget* treeSkeleton_ = nullptr;
  FileTreeView* tree_ = nullptr;
  FilterResultsView* filterResults_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QWidget* searchSpinner_ = nullptr;
  IconButton* clearSearch_ = nullptr;
  QStackedWidget* searchBody_ = nullptr;
  ContentUnavailableView* searchEmpty_ = nullptr;
  SearchResultsView* searchResults_ = nullptr;
  QWidget* searchSkeleton_ = nullptr;
  ContentUnavailableView* searchNone_ = nullptr;
  FilePreviewPane* preview_ = nullptr;
  QTimer* filterDebounce_ = nullptr;
  QTimer* searchDebounce_ = nullptr;
  FileNamingSheet* sheet_ = nullptr;
  ConfirmDialog* trashDialog_ = nullptr;
};

}  // namespace tw
