#pragma once
// The model behind one app's Files tab: the project folder's tree as far as it has been opened
// (listed folder by folder), its git decoration, the selection, the filter over a flat index of
// the whole project, the content search, the preview with find in file, the pinned files and
// the naming and trash operations. Lives on the GUI thread; every disk, git and colouring step
// runs on the window's pool, and a result that a newer request overtook is dropped.
#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWDomain/AppSummary.hpp"
#include "TWDomain/Developer/FileExplorer.hpp"
#include "TWDomain/Developer/GitWorkingState.hpp"
#include "Tidewell/Window/Kit/CodeText/BuiltAttributedText.hpp"
#include "Tidewell/Window/Kit/CodeText/TextRange.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Screens/Files/FileFilterIndex.hpp"

class QTimer;

namespace tw {

class AppServices;

class FilesTabModel final : public QObject {
  Q_OBJECT

 public:
  struct Row {
    FileExplorer::Entry entry;
    int depth = 0;
    bool operator==(const Row&) const = default;
  };

  enum class SidebarMode { explorer, search };
  static std::string title(SidebarMode mode);

  struct NamingAction {
    enum class Kind { newFile, newFolder, rename };
    Kind kind = Kind::newFile;
    std::string path;  // the folder of a new item, or the item to rename
    std::string id() const;
    std::string title() const;
    std::string failureTitle() const;
    bool operator==(const NamingAction&) const = default;
  };

  struct SearchGroup {
    std::string path;
    std::vector<FileExplorer::ContentMatch> matches;
    bool operator==(const SearchGroup&) const = default;
  };

  static constexpr int refreshSeconds = 15;
  static constexpr std::size_t findLimit = 2000;
  static const std::vector<std::string>& pinnedFileNames();
  static const std::set<std::string>& imageExtensions();
  static const std::set<std::string>& wrappedExtensions();

  using Done = std::function<void()>;

  FilesTabModel(std::shared_ptr<AppServices> services, AppSummary app, QObject* parent = nullptr);
  ~FilesTabModel() override;

  const AppSummary& app() const { return app_; }
  const std::string& rootPath() const { return rootPath_; }
  AppServices& services() const { return *services_; }

  // ---- Tree ----
  const std::map<std::string, std::vector<FileExplorer::Entry>>& children() const { return children_; }
  const std::set<std::string>& expanded() const { return expanded_; }
  const std::vector<Row>& rows() const;
  std::optional<std::size_t> rowIndex(const std::string& path) const;
  const std::optional<std::string>& selectedPath() const { return selectedPath_; }
  const std::optional<FileExplorer::Entry>& selectedEntry() const { return selectedEntry_; }
  bool loading() const { return loading_; }
  std::uint64_t refreshGeneration() const { return refreshGeneration_; }

  void load(Done done = {});
  void reload(Done done = {});
  void refreshIfIdle(Done done = {});
  void loadChildren(const std::string& folder, Done done = {});
  void revealInTree(const std::string& path, Done done = {});
  void select(const FileExplorer::Entry& entry);
  void setSelectedPath(std::optional<std::string> path);
  void toggleExpansion(const FileExplorer::Entry& entry);
  void collapseAll();
  void moveSelection(int step);
  void expandOrEnterSelection();
  void collapseOrSelectParent();
  void activateSelection();
  std::string newItemDirectory() const;
  // The 15 s refresh while the application is visible and the tab idle.
  void startAutoRefresh();
  void stopAutoRefresh();
  void autoRefreshBeat();

  SidebarMode sidebarMode() const { return sidebarMode_; }
  void setSidebarMode(SidebarMode mode);

  // ---- Git decoration ----
  const std::optional<std::string>& repoRoot() const { return repoRoot_; }
  const std::map<std::string, GitFileChange::Kind>& changeKinds() const { return changeKinds_; }
  const std::set<std::string>& changedDirs() const { return changedDirs_; }
  const std::set<std::string>& ignoredPaths() const { return ignoredPaths_; }
  void applyGitState(const GitWorkingState& state);
  void refreshIgnoredPaths(Done done = {});
  std::optional<GitFileChange::Kind> changeKind(const std::string& path) const;
  // How many times git was asked about ignored entries (the decoration is cached per listing).
  std::uint64_t ignoreQueries() const { return ignoreQueries_; }

  // ---- Pinned files ----
  const std::vector<FileExplorer::Entry>& pinned() const { return pinned_; }
  static std::vector<FileExplorer::Entry> pinnedEntries(const std::vector<FileExplorer::Entry>& listing);
  void recomputePinned();

  // ---- File operations ----
  const std::optional<NamingAction>& namingAction() const { return namingAction_; }
  void setNamingAction(std::optional<NamingAction> action);
  void commitNaming(const NamingAction& action, const std::string& name, Done done = {});
  void trash(const FileExplorer::Entry& entry, Done done = {});

  // ---- Filter ----
  const std::string& filter() const { return filter_; }
  void setFilter(std::string filter);
  bool isFilterActive() const;
  const std::vector<std::string>& filterResults() const { return filterResults_; }
  bool filterTruncated() const { return filterTruncated_; }
  bool filterPending() const { return filterPending_; }
  bool hasSearchIndex() const { return searchIndex_ != nullptr; }
  void runFilter(Done done = {});
  void invalidateSearchIndex(Done done = {});
  void openFilterResult(const std::string& relativePath, Done done = {});

  // ---- Content search ----
  const std::string& searchQuery() const { return searchQuery_; }
  void setSearchQuery(std::string query);
  const std::vector<SearchGroup>& searchGroups() const { return searchGroups_; }
  bool searchTruncated() const { return searchTruncated_; }
  bool searchRan() const { return searchRan_; }
  bool searchRunning() const { return searchRunning_; }
  const std::set<std::string>& collapsedSearchFiles() const { return collapsedSearchFiles_; }
  void toggleSearchGroup(const std::string& path);
  const std::optional<std::string>& selectedSearchMatchID() const { return selectedSearchMatchID_; }
  void runContentSearch(Done done = {});
  void selectSearchMatch(const FileExplorer::ContentMatch& match, Done done = {});
  // The range to reveal for a hit on the 1-based `line`: the query's first occurrence in that
  // line, else the whole line; none when the line does not exist.
  static std::optional<TextRange> lineMatchRange(int line, const QString& query, const QString& text);

  // ---- Preview ----
  const std::optional<FileExplorer::Preview>& preview() const { return preview_; }
  // The shown text with its line breaks normalised: what positions count in.
  const QString& previewText() const { return previewText_; }
  const BuiltAttributedText& previewAttributed() const { return previewAttributed_; }
  const std::vector<int>& previewLineStarts() const { return previewLineStarts_; }
  std::int64_t previewVersion() const { return previewVersion_; }
  const QImage& previewImage() const { return previewImage_; }
  bool previewLoading() const { return previewLoading_; }
  bool previewFailed() const { return previewFailed_; }
  const std::optional<std::string>& previewLanguageName() const { return previewLanguageName_; }
  int previewLineCount() const { return previewLineCount_; }
  const std::optional<std::string>& previewedPath() const { return previewedPath_; }
  bool wrapsLines() const { return wrapsLines_; }
  void loadPreview(const std::string& path, Done done = {});
  void clearPreview();
  void reloadPreviewIfChanged(Done done = {});
  void toggleWrap();

  // ---- Find in file ----
  const std::string& fileFindQuery() const { return fileFindQuery_; }
  void setFileFindQuery(std::string query);
  const std::vector<TextRange>& fileFindMatches() const { return fileFindMatches_; }
  int fileFindCurrent() const { return fileFindCurrent_; }
  std::int64_t fileFindVersion() const { return fileFindVersion_; }
  const std::optional<TextRange>& revealRange() const { return revealRange_; }
  std::int64_t revealVersion() const { return revealVersion_; }
  void applyFindQuery(Done done = {});
  void recomputeFind(bool revealFirst, std::function<void(bool)> done = {});
  void clearFind();
  void clearReveal();
  void stepFind(int step);
  // Non-overlapping occurrences, ignoring case, at most `limit`.
  static std::vector<TextRange> findRanges(const QString& query, const QString& text, std::size_t limit);

 Q_SIGNALS:
  void treeChanged();        // children, expanded: the rows
  void selectionChanged();   // selectedPath, selectedEntry
  void decorationChanged();  // git state, ignored paths
  void headerChanged();      // loading, pinned, sidebar mode
  void namingActionChanged();
  void filterChanged();
  void searchChanged();
  void previewChanged();
  void findChanged();

 private:
  struct ReloadResult;
  std::optional<FileExplorer::Entry> resolveEntry(const std::optional<std::string>& path) const;
  void syncSelectedEntry();
  void setChildren(std::map<std::string, std::vector<FileExplorer::Entry>> children);
  void dropRowsCache() const;
  void selectRow(const FileExplorer::Entry& entry);
  void statSelection(const std::string& path);
  std::string parentOf(const std::string& path) const;
  void revealStep(std::vector<std::string> folders, std::size_t next, Done done);
  void finishNaming(const NamingAction& action, const std::string& newPath, Done done);

  // Work on the pool; the result reaches `deliver` on the GUI thread while the model lives. Each
  // request has its own key (4,096 of them in turn): staleness is decided by the model's own
  // generation counters, and every caller hears back.
  template <class Result>
  void offGui(const char* kind, std::function<Result()> work, std::function<void(Result)> deliver) {
    OffGuiRunner::shared().run<Result>(this, std::string(kind) + std::to_string(++jobSequence_ % 4096),
                                       [work = std::move(work)](std::stop_token) { return work(); },
                                       std::move(deliver));
  }

  std::shared_ptr<AppServices> services_;
  AppSummary app_;
  std::string rootPath_;

  std::map<std::string, std::vector<FileExplorer::Entry>> children_;
  std::set<std::string> expanded_;
  std::uint64_t refreshGeneration_ = 0;
  std::set<std::string> ignoredPaths_;
  std::map<std::string, GitFileChange::Kind> changeKinds_;
  std::set<std::string> changedDirs_;
  std::set<std::string, std::less<>> untrackedPaths_;  // the untracked among changeKinds_
  std::optional<std::string> repoRoot_;
  std::vector<GitFileChange> lastChanges_;
  // What git said of each listed folder's entries, kept while the folder's list of paths is
  // the same: an unchanged tree costs no git run on refresh.
  struct IgnoreCacheEntry {
    std::vector<std::string> paths;
    std::set<std::string> ignored;
  };
  std::map<std::string, IgnoreCacheEntry> ignoreCache_;
  std::uint64_t ignoreQueries_ = 0;
  std::optional<std::string> selectedPath_;
  std::optional<FileExplorer::Entry> selectedEntry_;
  // The file system's answer for a selection outside the listed folders, read on a worker.
  std::optional<std::pair<std::string, std::optional<FileExplorer::Entry>>> statted_;
  bool loading_ = false;

  std::optional<FileExplorer::Preview> preview_;
  QString previewText_;
  BuiltAttributedText previewAttributed_;
  std::vector<int> previewLineStarts_;
  std::int64_t previewVersion_ = 0;
  QImage previewImage_;
  bool previewLoading_ = false;
  bool previewFailed_ = false;
  std::optional<std::string> previewLanguageName_;
  int previewLineCount_ = 0;
  std::optional<std::int64_t> previewMtime_;
  std::optional<std::string> previewedPath_;
  std::uint64_t previewGeneration_ = 0;

  std::string fileFindQuery_;
  std::string appliedFindQuery_;
  std::vector<TextRange> fileFindMatches_;
  int fileFindCurrent_ = 0;
  std::int64_t fileFindVersion_ = 0;
  std::uint64_t fileFindGeneration_ = 0;
  std::optional<TextRange> revealRange_;
  std::int64_t revealVersion_ = 0;

  SidebarMode sidebarMode_ = SidebarMode::explorer;
  std::string searchQuery_;
  std::vector<SearchGroup> searchGroups_;
  bool searchTruncated_ = false;
  bool searchRan_ = false;
  bool searchRunning_ = false;
  std::set<std::string> collapsedSearchFiles_;
  std::optional<std::string> selectedSearchMatchID_;
  std::uint64_t contentSearchGeneration_ = 0;

  std::string filter_;
  std::vector<std::string> filterResults_;
  bool filterTruncated_ = false;
  bool filterPending_ = false;
  std::shared_ptr<const std::vector<FilterEntry>> searchIndex_;
  std::uint64_t searchIndexGeneration_ = 0;
  std::uint64_t filterGeneration_ = 0;

  bool wrapsLines_ = false;
  std::optional<bool> wrapOverride_;
  std::vector<FileExplorer::Entry> pinned_;
  mutable std::optional<std::vector<Row>> rowsCache_;
  mutable std::map<std::string, std::size_t> rowIndexCache_;
  std::optional<NamingAction> namingAction_;

  QTimer* autoRefresh_ = nullptr;
  std::uint64_t jobSequence_ = 0;
};

}  // namespace tw
