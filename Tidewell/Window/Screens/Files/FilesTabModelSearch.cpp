// The filter over the project's flat file index, and the content search.
#include <QTimer>

#include "Tidewell/Window/Screens/Files/FilesTabModel.hpp"
#include "Tidewell/Window/Screens/Files/FilesText.hpp"

namespace tw {

using namespace FilesText;

namespace {

// Spaces and tabs, not line breaks.
}  // namespace

// ---- Filter ----

void FilesTabModel::setFilter(std::string filter) {
  if (filter == filter_) return;
  filter_ = std::move(filter);
  filterPending_ = true;
  Q_EMIT filterChanged();
}

bool FilesTabModel::isFilterActive() const { return !trimmedBlanks(filter_).empty(); }

void FilesTabModel::runFilter(Done done) {
  const auto generation = ++filterGeneration_;
  const auto query = FileFilterIndex::lowered(trimmedBlanks(filter_));
  if (query.empty()) {
    filterResults_.clear();
    filterTruncated_ = false;
    filterPending_ = false;
    Q_EMIT filterChanged();
    if (done) done();
    return;
  }
  auto match = [this, generation, query, done](std::shared_ptr<const std::vector<FilterEntry>> index) {
    offGui<FilterMatch>(
        "match", [index, query] { return FileFilterIndex::match(*index, query, FileFilterIndex::resultLimit); },
        [this, generation, query, done](FilterMatch outcome) {
          if (generation == filterGeneration_) {
            filterTruncated_ = outcome.truncated;
            filterResults_ = std::move(outcome.paths);
            if (FileFilterIndex::lowered(trimmedBlanks(filter_)) == query) filterPending_ = false;
            Q_EMIT filterChanged();
          }
          if (done) done();
        });
  };
  if (searchIndex_) {
    match(searchIndex_);
    return;
  }
  const auto indexGeneration = searchIndexGeneration_;
  offGui<std::shared_ptr<const std::vector<FilterEntry>>>(
      "index",
      [repo = repoRoot_, root = rootPath_] {
        return std::make_shared<const std::vector<FilterEntry>>(FileFilterIndex::build(repo, root));
      },
      [this, generation, indexGeneration, match, done](std::shared_ptr<const std::vector<FilterEntry>> index) {
        if (indexGeneration == searchIndexGeneration_ && !searchIndex_) searchIndex_ = index;
        if (generation != filterGeneration_) {
          if (done) done();
          return;
        }
        match(searchIndex_ ? searchIndex_ : std::make_shared<const std::vector<FilterEntry>>());
      });
}

void FilesTabModel::invalidateSearchIndex(Done done) {
  searchIndex_.reset();
  ++searchIndexGeneration_;
  if (isFilterActive()) {
    runFilter(std::move(done));
  } else if (done) {
    done();
  }
}

void FilesTabModel::openFilterResult(const std::string& relativePath, Done done) {
  const auto path = rootPath_ + "/" + relativePath;
  setSelectedPath(path);
  QTimer::singleShot(0, this, [this, path, done = std::move(done)] {
    loadPreview(path, [this, path, done] { revealInTree(path, done); });
  });
}

// ---- Content search ----

void FilesTabModel::setSearchQuery(std::string query) {
  if (query == searchQuery_) return;
  searchQuery_ = std::move(query);
  searchRan_ = false;
  Q_EMIT searchChanged();
}

void FilesTabModel::toggleSearchGroup(const std::string& path) {
  if (!collapsedSearchFiles_.erase(path)) collapsedSearchFiles_.insert(path);
  Q_EMIT searchChanged();
}

void FilesTabModel::runContentSearch(Done done) {
  const auto generation = ++contentSearchGeneration_;
  const auto query = trimmedBlanks(searchQuery_);
  if (query.empty()) {
    searchGroups_.clear();
    searchTruncated_ = false;
    searchRan_ = false;
    searchRunning_ = false;
    Q_EMIT searchChanged();
    if (done) done();
    return;
  }
  searchRunning_ = true;
  Q_EMIT searchChanged();
  offGui<FileExplorer::ContentSearchOutcome>(
      "search",
      [root = rootPath_, inRepository = repoRoot_.has_value(), query] {
        return FileExplorer::searchContents(root, inRepository, query);
      },
      [this, generation, query, done = std::move(done)](FileExplorer::ContentSearchOutcome outcome) {
        if (generation != contentSearchGeneration_) {
          if (done) done();
          return;
        }
        searchRunning_ = false;
        searchRan_ = trimmedBlanks(searchQuery_) == query;
        searchTruncated_ = outcome.truncated;
        std::vector<SearchGroup> groups;
        std::map<std::string, std::size_t> placeOf;
        for (auto& match : outcome.matches) {
          auto [place, added] = placeOf.emplace(match.path, groups.size());
          if (added) groups.push_back({match.path, {}});
          groups[place->second].matches.push_back(std::move(match));
        }
        searchGroups_ = std::move(groups);
        collapsedSearchFiles_.clear();
        Q_EMIT searchChanged();
        if (done) done();
      });
}

void FilesTabModel::selectSearchMatch(const FileExplorer::ContentMatch& match, Done done) {
  selectedSearchMatchID_ = match.id();
  Q_EMIT searchChanged();
  const auto path = rootPath_ + "/" + match.path;
  setSelectedPath(path);
  loadPreview(path, [this, path, line = match.line, done] {
    if (previewedPath_ != path || !preview_ || !preview_->text) {
      if (done) done();
      return;
    }
    const auto query = trimmedBlanks(searchQuery_);
    fileFindQuery_ = query;
    appliedFindQuery_ = query;
    Q_EMIT findChanged();
    offGui<std::optional<TextRange>>(
        "line", [line, query = QString::fromStdString(query), text = previewText_] { return lineMatchRange(line, query, text); },
        [this, path, query, done](std::optional<TextRange> range) {
          recomputeFind(false, [this, path, query, range, done](bool published) {
            if (previewedPath_ != path || fileFindQuery_ != query) {
              if (done) done();
              return;
            }
            if (range) {
              if (published) {
                for (std::size_t i = 0; i < fileFindMatches_.size(); ++i) {
                  const auto& hit = fileFindMatches_[i];
                  if (hit.location < range->end() && range->location < hit.end()) {
                    fileFindCurrent_ = static_cast<int>(i);
                    break;
                  }
                }
              }
              revealRange_ = range;
              ++revealVersion_;
              Q_EMIT findChanged();
            }
            revealInTree(path, done);
          });
        });
  });
}

}  // namespace tw
