#include "Tidewell/Window/Screens/Files/FilesTabModel.hpp"

#include <QTimer>

#include <algorithm>
#include <future>
#include <sys/stat.h>
#include <utility>

#include "TWCore/Localization.hpp"
#include "TWDomain/Developer/GitWorkbench.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Window/Screens/Files/FilesText.hpp"

namespace tw {

using namespace FilesText;

namespace {

// What the file system says of a path, read on a worker: none when nothing is there.
std::optional<FileExplorer::Entry> stattedEntry(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  }
  return FileExplorer::Entry{lastComponent(path), path, S_ISDIR(info.st_mode), false, 0, std::nullopt};
}

}  // namespace

struct FilesTabModel::ReloadResult {
  std::map<std::string, std::vector<FileExplorer::Entry>> listings;
  GitWorkingState git;
  std::optional<std::pair<std::string, std::optional<FileExplorer::Entry>>> selection;
};

std::string FilesTabModel::title(SidebarMode mode) {
  return mode == SidebarMode::explorer ? TW_L("Explorer", "Files tab sidebar segment: the file tree")
                                       : TW_L("Search", "Files tab sidebar segment: search in files");
}

const std::vector<std::string>& FilesTabModel::pinnedFileNames() {
  static const std::vector<std::string> names{"CLAUDE.md", "AGENTS.md", "README.md", "pubspec.yaml"};
  return names;
}

FilesTabModel::FilesTabModel(std::shared_ptr<AppServices> services, AppSummary app, QObject* parent)
    : QObject(parent), services_(std::move(services)), app_(std::move(app)), rootPath_(app_.path) {
  autoRefresh_ = new QTimer(this);
  autoRefresh_->setObjectName(QStringLiteral("files-auto-refresh"));
  autoRefresh_->setInterval(refreshSeconds * 1000);
  connect(autoRefresh_, &QTimer::timeout, this, &FilesTabModel::autoRefreshBeat);
}

FilesTabModel::~FilesTabModel() { OffGuiRunner::shared().cancel(this); }

std::string FilesTabModel::parentOf(const std::string& path) const {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return slash == 0 ? "/" : path.substr(0, slash);
}

// ---- Rows ----

void FilesTabModel::dropRowsCache() const {
  rowsCache_.reset();
  rowIndexCache_.clear();
}

const std::vector<FilesTabModel::Row>& FilesTabModel::rows() const {
  if (rowsCache_) return *rowsCache_;
  std::vector<Row> rows;
  std::map<std::string, std::size_t> index;
  std::function<void(const std::string&, int)> walk = [&](const std::string& folder, int depth) {
    auto listed = children_.find(folder);
    if (listed == children_.end()) return;
    for (const auto& entry : listed->second) {
      index[entry.path] = rows.size();
      rows.push_back({entry, depth});
      if (entry.isDirectory && expanded_.contains(entry.path)) walk(entry.path, depth + 1);
    }
  };
  walk(rootPath_, 0);
  rowIndexCache_ = std::move(index);
  rowsCache_ = std::move(rows);
  return *rowsCache_;
}

std::optional<std::size_t> FilesTabModel::rowIndex(const std::string& path) const {
  rows();
  auto found = rowIndexCache_.find(path);
  if (found == rowIndexCache_.end()) return std::nullopt;
  return found->second;
}

// ---- Selection ----

std::optional<FileExplorer::Entry> FilesTabModel::resolveEntry(const std::optional<std::string>& path) const {
  if (!path) return std::nullopt;
  // A visible row is found through the rows' index, without walking a long listing.
  if (rowsCache_) {
    if (auto at = rowIndexCache_.find(*path); at != rowIndexCache_.end()) return (*rowsCache_)[at->second].entry;
  }
  if (auto listed = children_.find(parentOf(*path)); listed != children_.end()) {
    for (const auto& entry : listed->second) {
      if (entry.path == *path) return entry;
    }
  }
  if (statted_ && statted_->first == *path) return statted_->second;
  return std::nullopt;
}

void FilesTabModel::syncSelectedEntry() {
  auto entry = resolveEntry(selectedPath_);
  // Outside the listed folders the file system answers, on a worker.
  if (!entry && selectedPath_ && !(statted_ && statted_->first == *selectedPath_)) statSelection(*selectedPath_);
  if (entry == selectedEntry_) return;
  selectedEntry_ = std::move(entry);
  Q_EMIT selectionChanged();
}

void FilesTabModel::statSelection(const std::string& path) {
  offGui<std::optional<FileExplorer::Entry>>(
      "stat", [path] { return stattedEntry(path); },
      [this, path](std::optional<FileExplorer::Entry> entry) {
        statted_ = std::make_pair(path, std::move(entry));
        if (selectedPath_ == path) syncSelectedEntry();
      });
}

void FilesTabModel::setSelectedPath(std::optional<std::string> path) {
  const bool differs = path != selectedPath_;
  selectedPath_ = std::move(path);
  if (differs) Q_EMIT selectionChanged();
  syncSelectedEntry();
}

void FilesTabModel::setChildren(std::map<std::string, std::vector<FileExplorer::Entry>> children) {
  children_ = std::move(children);
  dropRowsCache();
  Q_EMIT treeChanged();
  syncSelectedEntry();
}

void FilesTabModel::selectRow(const FileExplorer::Entry& shown) {
  // A copy: the caller's entry may live in the rows, which a change below rebuilds.
  const FileExplorer::Entry entry = shown;
  setSelectedPath(entry.path);
  if (entry.isDirectory) {
    clearPreview();
  } else {
    // A task of its own: selecting does not wait for the read.
    QTimer::singleShot(0, this, [this, path = entry.path] { loadPreview(path); });
  }
}

void FilesTabModel::select(const FileExplorer::Entry& entry) { selectRow(entry); }

void FilesTabModel::toggleExpansion(const FileExplorer::Entry& shown) {
  const FileExplorer::Entry entry = shown;
  if (!entry.isDirectory) return;
  if (expanded_.erase(entry.path)) {
    dropRowsCache();
    Q_EMIT treeChanged();
    return;
  }
  expanded_.insert(entry.path);
  dropRowsCache();
  Q_EMIT treeChanged();
  loadChildren(entry.path);
}

void FilesTabModel::collapseAll() {
  expanded_.clear();
  dropRowsCache();
  Q_EMIT treeChanged();
}

void FilesTabModel::moveSelection(int step) {
  const auto& all = rows();
  if (all.empty()) return;
  std::optional<std::size_t> at = selectedPath_ ? rowIndex(*selectedPath_) : std::nullopt;
  std::size_t target = 0;
  if (at) {
    const auto moved = static_cast<long long>(*at) + step;
    target = static_cast<std::size_t>(std::clamp<long long>(moved, 0, static_cast<long long>(all.size()) - 1));
  } else {
    target = step > 0 ? 0 : all.size() - 1;
  }
  selectRow(all[target].entry);
}

void FilesTabModel::expandOrEnterSelection() {
  if (!selectedEntry_ || !selectedEntry_->isDirectory) return;
  const auto entry = *selectedEntry_;
  if (!expanded_.contains(entry.path)) {
    toggleExpansion(entry);
    return;
  }
  auto listed = children_.find(entry.path);
  if (listed == children_.end() || listed->second.empty()) return;
  selectRow(listed->second.front());
}

void FilesTabModel::collapseOrSelectParent() {
  if (!selectedPath_) return;
  if (selectedEntry_ && selectedEntry_->isDirectory && expanded_.contains(selectedEntry_->path)) {
    expanded_.erase(selectedEntry_->path);
    dropRowsCache();
    Q_EMIT treeChanged();
    return;
  }
  const auto parent = parentOf(*selectedPath_);
  if (!parent.starts_with(rootPath_) || parent == rootPath_) return;
  if (auto at = rowIndex(parent)) selectRow(rows()[*at].entry);
}

void FilesTabModel::activateSelection() {
  if (!selectedEntry_) return;
  if (selectedEntry_->isDirectory) {
    toggleExpansion(*selectedEntry_);
  } else {
    services_->openInEditor(selectedEntry_->path);
  }
}

std::string FilesTabModel::newItemDirectory() const {
  if (!selectedEntry_) return rootPath_;
  if (selectedEntry_->isDirectory) return selectedEntry_->path;
  const auto parent = parentOf(selectedEntry_->path);
  return parent.starts_with(rootPath_) ? parent : rootPath_;
}

void FilesTabModel::setSidebarMode(SidebarMode mode) {
  if (mode == sidebarMode_) return;
  sidebarMode_ = mode;
  Q_EMIT headerChanged();
}

// ---- Listing ----

void FilesTabModel::loadChildren(const std::string& folder, Done done) {
  if (children_.contains(folder)) {
    if (done) done();
    return;
  }
  offGui<std::vector<FileExplorer::Entry>>(
      "list", [folder] { return FileExplorer::listDirectory(folder); },
      [this, folder, done = std::move(done)](std::vector<FileExplorer::Entry> listing) {
        auto children = children_;
        children[folder] = std::move(listing);
        setChildren(std::move(children));
        refreshIgnoredPaths(done);
      });
}

void FilesTabModel::reload(Done done) {
  std::vector<std::string> folders{rootPath_};
  folders.insert(folders.end(), expanded_.begin(), expanded_.end());
  const auto generation = ++refreshGeneration_;
  // The selection is looked up afresh on the same worker, for one outside the listed folders.
  const std::optional<std::string> outside = selectedPath_;
  offGui<ReloadResult>(
      "reload",
      [root = rootPath_, folders, outside] {
        auto git = std::async(std::launch::async, [root] { return GitWorkbench::workingState(root); });
        ReloadResult result;
        for (const auto& folder : folders) result.listings[folder] = FileExplorer::listDirectory(folder);
        if (outside) result.selection = std::make_pair(*outside, stattedEntry(*outside));
        result.git = git.get();
        return result;
      },
      [this, generation, folders, done = std::move(done)](ReloadResult result) {
        if (generation != refreshGeneration_) {
          if (done) done();
          return;
        }
        if (result.selection) statted_ = std::move(result.selection);
        applyGitState(result.git);
        for (const auto& folder : expanded_) {
          if (result.listings.contains(folder)) continue;
          if (auto kept = children_.find(folder); kept != children_.end()) result.listings[folder] = kept->second;
        }
        setChildren(std::move(result.listings));
        recomputePinned();
        refreshIgnoredPaths([this, done] {
          if (selectedPath_ && !selectedEntry_) {
            setSelectedPath(std::nullopt);
            clearPreview();
          }
          reloadPreviewIfChanged([this, done] { invalidateSearchIndex(done); });
        });
      });
}

void FilesTabModel::refreshIfIdle(Done done) {
  if (loading_ || previewLoading_) {
    if (done) done();
    return;
  }
  reload(std::move(done));
}

void FilesTabModel::load(Done done) {
  if (children_.contains(rootPath_)) {
    refreshIfIdle(std::move(done));
    return;
  }
  loading_ = true;
  Q_EMIT headerChanged();
  reload([this, done = std::move(done)] {
    auto finish = [this, done] {
      loading_ = false;
      Q_EMIT headerChanged();
      if (done) done();
    };
    if (selectedPath_) {
      finish();
      return;
    }
    std::optional<FileExplorer::Entry> lib;
    const auto top = children_.find(rootPath_);
    for (const auto& entry : top == children_.end() ? std::vector<FileExplorer::Entry>{} : top->second) {
      if (entry.name == "lib" && entry.isDirectory) {
        lib = entry;
        break;
      }
    }
    auto chooseDefault = [this, finish] {
      std::optional<FileExplorer::Entry> candidate;
      if (!pinned_.empty()) {
        candidate = pinned_.front();
      } else {
        const auto listed = children_.find(rootPath_);
        for (const auto& entry : listed == children_.end() ? std::vector<FileExplorer::Entry>{} : listed->second) {
          if (entry.name == "pubspec.yaml") {
            candidate = entry;
            break;
          }
        }
      }
      if (candidate && !selectedPath_) selectRow(*candidate);
      finish();
    };
    if (!lib) {
      chooseDefault();
      return;
    }
    expanded_.insert(lib->path);
    dropRowsCache();
    Q_EMIT treeChanged();
    loadChildren(lib->path, chooseDefault);
  });
}

void FilesTabModel::revealInTree(const std::string& path, Done done) {
  std::vector<std::string> folders;
  for (auto folder = parentOf(path); folder != rootPath_ && folder.starts_with(rootPath_ + "/"); folder = parentOf(folder)) {
    folders.push_back(folder);
  }
  std::reverse(folders.begin(), folders.end());
  revealStep(std::move(folders), 0, std::move(done));
}

void FilesTabModel::revealStep(std::vector<std::string> folders, std::size_t next, Done done) {
  if (next >= folders.size()) {
    if (done) done();
    return;
  }
  const auto folder = folders[next];
  expanded_.insert(folder);
  dropRowsCache();
  Q_EMIT treeChanged();
  loadChildren(folder, [this, folders = std::move(folders), next, done = std::move(done)]() mutable {
    revealStep(std::move(folders), next + 1, std::move(done));
  });
}

void FilesTabModel::startAutoRefresh() { autoRefresh_->start(); }

void FilesTabModel::stopAutoRefresh() { autoRefresh_->stop(); }

void FilesTabModel::autoRefreshBeat() {
  if (!AppVisibility::shared().isVisible()) return;
  if (!loading_ && !previewLoading_) reload();
}

// ---- Pinned files ----

std::vector<FileExplorer::Entry> FilesTabModel::pinnedEntries(const std::vector<FileExplorer::Entry>& listing) {
  std::vector<FileExplorer::Entry> pinned;
  for (const auto& name : pinnedFileNames()) {
    for (const auto& entry : listing) {
      if (!entry.isDirectory && equalsIgnoringASCIICase(entry.name, name)) {
        pinned.push_back(entry);
        break;
      }
    }
  }
  return pinned;
}

void FilesTabModel::recomputePinned() {
  auto listed = children_.find(rootPath_);
  auto pinned = listed == children_.end() ? std::vector<FileExplorer::Entry>{} : pinnedEntries(listed->second);
  if (pinned == pinned_) return;
  pinned_ = std::move(pinned);
  Q_EMIT headerChanged();
}

// ---- Git decoration ----

void FilesTabModel::applyGitState(const GitWorkingState& state) {
  std::optional<std::string> repoRoot;
  std::map<std::string, GitFileChange::Kind> kinds;
  std::set<std::string> dirs;
  if (state.status.state == GitStatus::State::ok) {
    repoRoot = state.status.repoRoot.value_or(rootPath_);
    for (const auto& change : state.changes) {
      auto path = change.path;
      if (path.ends_with('/')) path.pop_back();
      const auto key = *repoRoot + "/" + path;
      kinds[key] = change.kind;
      for (auto folder = parentOf(key); folder.starts_with(rootPath_ + "/"); folder = parentOf(folder)) {
        if (!dirs.insert(folder).second) break;
      }
    }
  }
  // A changed .gitignore (or any other change) may change what git ignores.
  if (repoRoot != repoRoot_ || state.changes != lastChanges_) ignoreCache_.clear();
  lastChanges_ = state.changes;
  const bool differs = repoRoot != repoRoot_ || kinds != changeKinds_ || dirs != changedDirs_;
  repoRoot_ = std::move(repoRoot);
  untrackedPaths_.clear();
  for (const auto& [path, kind] : kinds) {
    if (kind == GitFileChange::Kind::untracked) untrackedPaths_.insert(path);
  }
  changeKinds_ = std::move(kinds);
  changedDirs_ = std::move(dirs);
  if (differs) Q_EMIT decorationChanged();
}

std::optional<GitFileChange::Kind> FilesTabModel::changeKind(const std::string& path) const {
  if (auto found = changeKinds_.find(path); found != changeKinds_.end()) return found->second;
  // Asked for every painted row: the folders above are looked up without copying the path.
  if (untrackedPaths_.empty()) return std::nullopt;
  std::string_view folder(path);
  for (auto slash = folder.rfind('/'); slash != std::string_view::npos; slash = folder.rfind('/')) {
    folder = folder.substr(0, slash);
    if (folder.size() <= rootPath_.size() || !folder.starts_with(rootPath_)) break;
    if (untrackedPaths_.contains(folder)) return GitFileChange::Kind::untracked;
  }
  return std::nullopt;
}

void FilesTabModel::refreshIgnoredPaths(Done done) {
  if (!repoRoot_) {
    if (!ignoredPaths_.empty()) {
      ignoredPaths_.clear();
      Q_EMIT decorationChanged();
    }
    if (done) done();
    return;
  }
  const std::string prefix = *repoRoot_ + "/";
  std::set<std::string> fresh;
  std::vector<std::string> ask;
  std::map<std::string, std::vector<std::string>> askedFolders;
  for (const auto& [folder, listing] : children_) {
    if (ignoredPaths_.contains(folder)) {
      for (const auto& entry : listing) fresh.insert(entry.path);
      continue;
    }
    std::vector<std::string> paths;
    for (const auto& entry : listing) {
      if (entry.path.starts_with(prefix)) paths.push_back(entry.path);
    }
    if (auto cached = ignoreCache_.find(folder); cached != ignoreCache_.end() && cached->second.paths == paths) {
      fresh.insert(cached->second.ignored.begin(), cached->second.ignored.end());
      continue;
    }
    for (const auto& path : paths) ask.push_back(path.substr(prefix.size()));
    askedFolders[folder] = std::move(paths);
  }
  auto finish = [this, prefix, askedFolders, done](std::set<std::string> fresh, const std::set<std::string>& answered) {
    for (const auto& relative : answered) fresh.insert(prefix + relative);
    for (const auto& [folder, paths] : askedFolders) {
      IgnoreCacheEntry cached{paths, {}};
      for (const auto& path : paths) {
        if (fresh.contains(path)) cached.ignored.insert(path);
      }
      ignoreCache_[folder] = std::move(cached);
    }
    for (bool grew = true; grew;) {
      grew = false;
      for (const auto& [folder, listing] : children_) {
        if (!fresh.contains(folder)) continue;
        for (const auto& entry : listing) grew |= fresh.insert(entry.path).second;
      }
    }
    if (fresh != ignoredPaths_) {
      ignoredPaths_ = std::move(fresh);
      Q_EMIT decorationChanged();
    }
    if (done) done();
  };
  if (ask.empty()) {
    finish(std::move(fresh), {});
    return;
  }
  ++ignoreQueries_;
  offGui<std::set<std::string>>(
      "ignored", [repo = *repoRoot_, ask = std::move(ask)] { return FileExplorer::ignoredPaths(repo, ask); },
      [finish, fresh = std::move(fresh)](std::set<std::string> answered) mutable { finish(std::move(fresh), answered); });
}

// ---- Naming action ----

std::string FilesTabModel::NamingAction::id() const {
  switch (kind) {
    case Kind::newFile: return "newFile:" + path;
    case Kind::newFolder: return "newFolder:" + path;
    case Kind::rename: return "rename:" + path;
  }
  return path;
}

std::string FilesTabModel::NamingAction::title() const {
  switch (kind) {
    case Kind::newFile: return TW_L("New file", "Naming sheet title");
    case Kind::newFolder: return TW_L("New folder", "Naming sheet title");
    case Kind::rename: return TW_L("Rename", "Naming sheet title");
  }
  return {};
}

std::string FilesTabModel::NamingAction::failureTitle() const {
  switch (kind) {
    case Kind::newFile: return TW_L("New file failed", "Toast title");
    case Kind::newFolder: return TW_L("New folder failed", "Toast title");
    case Kind::rename: return TW_L("Rename failed", "Toast title");
  }
  return {};
}

void FilesTabModel::setNamingAction(std::optional<NamingAction> action) {
  if (action == namingAction_) return;
  namingAction_ = std::move(action);
  Q_EMIT namingActionChanged();
}

}  // namespace tw
