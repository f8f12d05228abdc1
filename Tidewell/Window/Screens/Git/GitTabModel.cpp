#include "Tidewell/Window/Screens/Git/GitTabModel.hpp"

#include <QTimer>

#include <algorithm>
#include <cctype>
#include <future>
#include <utility>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeTextBuilding.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"

namespace tw {

namespace {

struct RefreshResult {
  GitWorkingState state;
  std::optional<std::vector<GitLogEntry>> log;
  std::vector<GitBranch> branches;
};

struct DiffResult {
  std::optional<GitDiff> diff;
  BuiltAttributedText built;
  std::optional<QImage> image;
};

// The whole file decoded; none when it cannot be read or is no image.
std::optional<QImage> readImage(const std::string& path) {
  QImage image;
  if (!image.load(QString::fromStdString(path)) || image.isNull()) return std::nullopt;
  return image;
}

struct OperationOutcome {
  bool ok = false;
  std::string text;
  std::string errorTitle;
  std::string errorDetail;
};

// A localized text with its one "%@" filled in.
std::string localizedWith(const char* english, const std::string& value) {
  std::string text = localized(english);
  if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
  return text;
}

long long count(std::size_t size) { return static_cast<long long>(size); }

std::set<std::string> pathsOf(const std::vector<GitFileChange>& changes) {
  std::set<std::string> paths;
  for (const auto& change : changes) paths.insert(change.path);
  return paths;
}

}  // namespace

GitTabModel::GitTabModel(std::shared_ptr<AppServices> services, std::string appId, std::string path, QObject* parent)
    : QObject(parent), services_(std::move(services)), appId_(std::move(appId)), path_(std::move(path)) {
  poll_ = new QTimer(this);
  poll_->setInterval(pollSeconds * 1000);
  connect(poll_, &QTimer::timeout, this, &GitTabModel::pollOnce);
}

// ---- Derived values ----

std::string GitTabModel::headLabel() const {
  if (!state_ || state_->status.state != GitStatus::State::ok) return "—";
  if (state_->status.detached) {
    // Key "detached @ %@" (Git: detached HEAD at a commit).
    return localizedWith("detached @ %@", state_->detachedShortSha.value_or("?"));
  }
  return state_->status.branch.value_or("—");
}

std::string GitTabModel::repoKey() const {
  if (state_ && state_->status.repoRoot) return *state_->status.repoRoot;
  return path_;
}

std::string GitTabModel::repoFolder() const { return repoKey(); }

std::optional<GitFileChange> GitTabModel::selectedChange() const {
  if (!state_ || !selectedPath_) return std::nullopt;
  for (const auto& change : state_->changes) {
    if (change.path == *selectedPath_) return change;
  }
  return std::nullopt;
}

std::vector<GitFileChange> GitTabModel::includedChanges() const {
  std::vector<GitFileChange> included;
  if (!state_) return included;
  for (const auto& change : state_->changes) {
    if (!excludedPaths_.contains(change.path)) included.push_back(change);
  }
  return included;
}

bool GitTabModel::allIncluded() const { return excludedPaths_.empty(); }

bool GitTabModel::canCommit() const {
  if (opLabel_ || !state_ || state_->status.state != GitStatus::State::ok) return false;
  if (state_->status.detached) return false;
  const bool hasMessage = commitMessage_.find_first_not_of(" \t\r\n") != std::string::npos;
  if (!hasMessage) return false;
  return amend_ || !includedChanges().empty();
}

// ---- What the views write ----

void GitTabModel::setSelectedPath(std::optional<std::string> path) {
  if (path == selectedPath_) return;
  if (path) diffLoading_ = true;
  selectedPath_ = std::move(path);
  notify();
}

void GitTabModel::setDiffWraps(bool wraps) {
  diffWraps_ = wraps;
  notify();
}

void GitTabModel::setCommitMessage(std::string message) {
  if (message == commitMessage_) return;
  commitMessage_ = std::move(message);
  notify();
}

void GitTabModel::setAmend(bool amend) {
  if (amend == amend_) return;
  amend_ = amend;
  if (amend) {
    // An empty box is seeded with the last commit's message, read off the GUI thread.
    if (commitMessage_.empty()) {
      OffGuiRunner::shared().run<std::optional<std::string>>(
          this, "amend-seed", [repo = repoFolder()](std::stop_token) { return GitWorkbench::lastCommitMessage(repo); },
          [this](std::optional<std::string> message) {
            if (!amend_ || !commitMessage_.empty() || !message) return;
            amendSeed_ = *message;
            commitMessage_ = *message;
            notify();
          });
    }
  } else if (amendSeed_) {
    if (commitMessage_ == *amendSeed_) commitMessage_.clear();
    amendSeed_.reset();
  }
  notify();
}

void GitTabModel::setSegment(Segment segment) {
  if (segment == segment_) return;
  segment_ = segment;
  notify();
}

void GitTabModel::setSelectedCommitSha(std::optional<std::string> sha) {
  if (sha == selectedCommitSha_) return;
  selectedCommitSha_ = std::move(sha);
  commitDetail_.reset();
  commitDetailFailed_ = false;
  const std::uint64_t generation = ++detailGeneration_;
  notify();
  if (!selectedCommitSha_) return;
  OffGuiRunner::shared().run<std::optional<std::string>>(
      this, "detail",
      [repo = repoFolder(), sha = *selectedCommitSha_](std::stop_token) -> std::optional<std::string> {
        try {
          return GitWorkbench::showCommit(repo, sha);
        } catch (const std::exception&) {
          return std::nullopt;
        }
      },
      [this, generation](std::optional<std::string> detail) {
        if (generation != detailGeneration_) return;
        commitDetail_ = std::move(detail);
        commitDetailFailed_ = !commitDetail_;
        notify();
      });
}

void GitTabModel::setAllIncluded(bool included) {
  if (included) {
    excludedPaths_.clear();
  } else {
    std::set<std::string> all = state_ ? pathsOf(state_->changes) : std::set<std::string>{};
    if (all == excludedPaths_) return;
    excludedPaths_ = std::move(all);
  }
  notify();
}

void GitTabModel::toggleIncluded(const std::string& path) {
  if (!excludedPaths_.erase(path)) excludedPaths_.insert(path);
  notify();
}

void GitTabModel::dismissError() {
  if (!lastError_) return;
  lastError_.reset();
  notify();
}

// ---- Refresh ----

void GitTabModel::answer(Waiters& waiters, std::uint64_t upTo) {
  Waiters due;
  std::erase_if(waiters, [&](auto& waiter) {
    if (waiter.first > upTo) return false;
    due.push_back(std::move(waiter));
    return true;
  });
  for (auto& waiter : due) waiter.second();
}

void GitTabModel::refresh(std::function<void()> done) {
  const std::uint64_t ticket = ++refreshTicket_;
  if (done) refreshWaiters_.emplace_back(ticket, std::move(done));
  if (!state_) loading_ = true;
  refreshing_ = true;
  notify();
  const std::uint64_t generation = stateGeneration_;
  const int limit = historyLimit_;
  OffGuiRunner::shared().run<RefreshResult>(
      this, "refresh",
      [path = path_, limit](std::stop_token) {
        RefreshResult result{GitWorkbench::workingState(path), std::nullopt, {}};
        if (result.state.status.state != GitStatus::State::ok) return result;
        const std::string repo = result.state.status.repoRoot.value_or(path);
        // The log and the branches are read side by side.
        auto branches = std::async(std::launch::async, [repo] { return GitWorkbench::branches(repo); });
        result.log = GitWorkbench::log(repo, limit);
        result.branches = branches.get();
        return result;
      },
      [this, generation, limit, ticket](RefreshResult result) {
        // An operation finished meanwhile: its own refresh follows and wins.
        if (generation != stateGeneration_) return finishRefresh(ticket);
        apply(std::move(result.state));
        if (!result.log) return finishRefresh(ticket);
        if (historyLimit_ == limit) {
          historyExhausted_ = static_cast<int>(result.log->size()) < limit;
          history_ = std::move(*result.log);
          historyLoaded_ = true;
        }
        branches_ = std::move(result.branches);
        if (selectedCommitSha_ &&
            std::none_of(history_.begin(), history_.end(),
                         [&](const GitLogEntry& entry) { return entry.sha == *selectedCommitSha_; })) {
          selectedCommitSha_.reset();
          commitDetail_.reset();
          commitDetailFailed_ = false;
        }
        notify();
        loadDiff([this, ticket] { finishRefresh(ticket); });
      });
}

void GitTabModel::finishRefresh(std::uint64_t ticket) {
  if (ticket == refreshTicket_) {
    loading_ = false;
    refreshing_ = false;
    notify();
  }
  answer(refreshWaiters_, ticket);
}

void GitTabModel::apply(GitWorkingState fresh) {
  const std::set<std::string> paths = pathsOf(fresh.changes);
  if (!state_ || *state_ != fresh) state_ = std::move(fresh);
  std::erase_if(excludedPaths_, [&](const std::string& path) { return !paths.contains(path); });
  if (selectedPath_ && !paths.contains(*selectedPath_)) {
    selectedPath_.reset();
    diff_.reset();
  }
  if (!selectedPath_ && !state_->changes.empty()) setSelectedPath(state_->changes.front().path);
  notify();
}

// ---- Diff ----

void GitTabModel::clearDiff() {
  if (diff_) ++diffVersion_;
  diff_.reset();
  diffAttributed_ = {};
  binaryPreviewImage_.reset();
}

void GitTabModel::loadDiff(std::function<void()> done) {
  const std::uint64_t generation = ++diffGeneration_;
  if (done) diffWaiters_.emplace_back(generation, std::move(done));
  const std::optional<GitFileChange> change = selectedChange();
  if (!change) {
    clearDiff();
    diffLoading_ = false;
    diffShownPath_.reset();
    return finishDiff(generation);
  }
  diffLoading_ = true;
  if (diffShownPath_ != change->path) {
    clearDiff();
    diffShownPath_ = change->path;
  }
  notify();
  OffGuiRunner::shared().run<DiffResult>(
      this, "diff",
      [repo = repoFolder(), change = *change, image = isPreviewableImage(*change),
       previous = diff_ ? std::optional<std::string>(diff_->text) : std::nullopt](std::stop_token) {
        DiffResult result;
        try {
          result.diff = GitWorkbench::diff(repo, change);
          // An unchanged text keeps the one on screen; only a new one is styled.
          if (result.diff->text != previous) result.built = buildDiffText(parseDiffLines(result.diff->text));
        } catch (const std::exception&) {
          result.diff.reset();
          return result;
        }
        if (result.diff->isBinary && image) result.image = readImage(repo + "/" + change.path);
        return result;
      },
      [this, generation](DiffResult result) {
        if (generation != diffGeneration_) return finishDiff(generation);
        diffLoading_ = false;
        if (!result.diff) {
          clearDiff();
          return finishDiff(generation);
        }
        if (!diff_ || diff_->text != result.diff->text) {
          ++diffVersion_;
          diffAttributed_ = result.built.value ? result.built : buildDiffText(parseDiffLines(result.diff->text));
        }
        diff_ = std::move(result.diff);
        binaryPreviewImage_ = std::move(result.image);
        finishDiff(generation);
      });
}

void GitTabModel::finishDiff(std::uint64_t generation) {
  notify();
  answer(diffWaiters_, generation);
}

std::vector<DiffLine> GitTabModel::parseDiffLines(const std::string& text) {
  std::vector<DiffLine> lines;
  // Inside a hunk "+++" and "---" are changed lines; the next file header ends the hunk.
  bool inHunk = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    DiffLineKind kind = DiffLineKind::context;
    if (line.starts_with("diff ")) {
      kind = DiffLineKind::meta;
      inHunk = false;
    } else if (line.starts_with("@@")) {
      kind = DiffLineKind::hunk;
      inHunk = true;
    } else if (!inHunk && (line.starts_with("+++") || line.starts_with("---"))) {
      kind = DiffLineKind::meta;
    } else if (line.starts_with("index ") || line.starts_with("new file") || line.starts_with("deleted file") ||
               line.starts_with("rename ") || line.starts_with("similarity ") || line.starts_with("old mode") ||
               line.starts_with("new mode")) {
      kind = DiffLineKind::meta;
    } else if (line.starts_with("+")) {
      kind = DiffLineKind::addition;
    } else if (line.starts_with("-")) {
      kind = DiffLineKind::removal;
    }
    lines.push_back({kind, std::move(line)});
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

bool GitTabModel::isPreviewableImage(const GitFileChange& change) {
  static const std::set<std::string> extensions{"png", "jpg", "jpeg", "gif", "webp", "heic",
                                                "heif", "bmp", "tiff", "icns", "ico"};
  if (change.kind == GitFileChange::Kind::deleted) return false;
  const auto dot = change.path.rfind('.');
  if (dot == std::string::npos || change.path.find('/', dot) != std::string::npos) return false;
  std::string extension = change.path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extensions.contains(extension);
}

// ---- History ----

void GitTabModel::loadMoreHistory(std::function<void()> done) {
  if (historyExhausted_ || historyLoadingMore_) {
    if (done) done();
    return;
  }
  historyLimit_ += historyPage;
  historyLoadingMore_ = true;
  notify();
  const int limit = historyLimit_;
  OffGuiRunner::shared().run<std::vector<GitLogEntry>>(
      this, "history", [repo = repoFolder(), limit](std::stop_token) { return GitWorkbench::log(repo, limit); },
      [this, limit, done = std::move(done)](std::vector<GitLogEntry> entries) {
        historyLoadingMore_ = false;
        if (limit == historyLimit_) {
          historyExhausted_ = static_cast<int>(entries.size()) < limit;
          history_ = std::move(entries);
          historyLoaded_ = true;
        }
        notify();
        if (done) done();
      });
}

// ---- Polling ----

void GitTabModel::startPolling() { poll_->start(); }

void GitTabModel::stopPolling() { poll_->stop(); }

void GitTabModel::pollOnce() {
  if (!AppVisibility::shared().isVisible()) return;
  if (!opLabel_ && !refreshing_) refresh();
}

// ---- Operations ----

bool GitTabModel::runOperation(const std::string& verb, const std::string& successMessage, Body body, Done done) {
  if (opLabel_) return false;
  opLabel_ = verb;
  lastError_.reset();
  notify();
  OffGuiRunner::shared().run<OperationOutcome>(
      this, "operation",
      [services = services_, appId = appId_, key = repoKey(), verb, body = std::move(body)](std::stop_token) {
        OperationOutcome outcome;
        try {
          services->runGitOperation(appId, key, verb, [&] { outcome.text = body(); });
          outcome.ok = true;
        } catch (const GitOpFailure& failure) {
          outcome.errorTitle = failure.message();
          outcome.errorDetail = failure.detail.empty() ? failure.message() : failure.detail;
        } catch (const std::exception& error) {
          outcome.errorTitle = error.what();
          outcome.errorDetail = error.what();
        }
        return outcome;
      },
      [this, verb, successMessage, done = std::move(done)](OperationOutcome outcome) {
        ++stateGeneration_;
        if (outcome.ok) {
          services_->toasts->show(ToastTone::ok, successMessage,
                                  outcome.text.empty() ? std::nullopt : std::optional<std::string>(outcome.text));
        } else {
          lastError_ = outcome.errorDetail;
          services_->toasts->show(ToastTone::err, outcome.errorTitle, "git " + verb + " · " + appId_);
        }
        notify();
        refresh([this, ok = outcome.ok, done] {
          opLabel_.reset();
          notify();
          if (done) done(ok);
        });
      });
  return true;
}

bool GitTabModel::commit(Done done) {
  if (!state_) return false;
  const std::vector<GitFileChange> included = includedChanges();
  const std::string message = commitMessage_;
  const bool everything = excludedPaths_.empty();
  const bool amending = amend_;
  const std::optional<GitRepoOperation> operation = state_->operation;
  const std::set<std::string> seen = pathsOf(state_->changes);
  const std::string success = amending ? TW_L("Amended the last commit", "Git toast")
                              : included.size() == 1 ? TW_L("Committed 1 file", "Git toast")
                                                     : localizedFormat("Committed %lld files", {count(included.size())});
  return runOperation(
      amending ? "commit --amend" : "commit", success,
      [repo = repoKey(), path = path_, included, message, operation, everything, amending, seen] {
        // Concluding an operation commits everything git has: a path that appeared since the
        // user last looked would go in unseen, so the set is checked again first.
        if (operation && everything && pathsOf(GitWorkbench::workingState(path).changes) != seen) {
          throw std::runtime_error(
              TW_L("The changes differ from the list shown — review them and commit again", "Git refusal"));
        }
        GitWorkbench::commit(repo, included, message, operation, everything, amending);
        return std::string();
      },
      [this, message, done](bool ok) {
        if (ok) {
          if (commitMessage_ == message) commitMessage_.clear();
          amendSeed_.reset();
          amend_ = false;
          notify();
        }
        if (done) done(ok);
      });
}

bool GitTabModel::discard(std::vector<GitFileChange> changes, Done done) {
  std::vector<GitFileChange> rows;
  std::size_t submodules = 0;
  for (auto& change : changes) {
    if (change.isSubmodule) {
      ++submodules;
    } else {
      rows.push_back(std::move(change));
    }
  }
  if (rows.empty()) {
    services_->toasts->show(ToastTone::warn, TW_L("Submodule changes can't be discarded here", "Git toast"),
                            TW_L("Use `git submodule update` in a terminal.", "Git toast detail"));
    return false;
  }
  // Only files that exist nowhere but in the working tree go to the Trash; say so only then.
  const bool trashes = std::any_of(rows.begin(), rows.end(), [](const GitFileChange& change) {
    return change.kind == GitFileChange::Kind::untracked || (change.notInHead && !change.staged);
  });
  std::vector<std::string> notes;
  if (trashes) notes.push_back(TW_L("worktree-only files went to the Trash", "Git toast detail"));
  if (submodules == 1) notes.push_back(TW_L("1 submodule row skipped", "Git toast detail"));
  if (submodules > 1) notes.push_back(localizedFormat("%lld submodule rows skipped", {count(submodules)}));
  std::string note;
  for (const auto& part : notes) note += (note.empty() ? "" : " · ") + part;
  const std::string success =
      rows.size() == 1 ? TW_L("Discarded 1 change", "Git toast")
                       : localizedFormat("Discarded %lld changes", {count(rows.size())});
  return runOperation(
      "discard", success,
      [repo = repoKey(), rows, note] {
        GitWorkbench::discard(repo, rows);
        return note;
      },
      std::move(done));
}

bool GitTabModel::createBranch(const std::string& name, Done done) {
  return runOperation("branch", localizedWith("Created branch %@", name), [repo = repoKey(), name] {
    GitWorkbench::createBranch(repo, name);
    return std::string();
  }, std::move(done));
}

bool GitTabModel::switchBranch(const GitBranch& branch, Done done) {
  const std::string target = branch.isRemote ? branch.localName() : branch.name;
  return runOperation("switch", localizedWith("Switched to %@", target), [repo = repoKey(), target] {
    GitWorkbench::switchBranch(repo, target);
    return std::string();
  }, std::move(done));
}

bool GitTabModel::deleteBranch(const std::string& name, Done done) {
  return runOperation("branch -d", localizedWith("Deleted branch %@", name), [repo = repoKey(), name] {
    GitWorkbench::deleteBranch(repo, name);
    return std::string();
  }, std::move(done));
}

bool GitTabModel::fetch(Done done) {
  if (!state_) return false;
  return runOperation("fetch", TW_L("Fetched", "Git toast"), [repo = repoKey(), state = *state_] { return GitWorkbench::fetch(repo, state); },
                      std::move(done));
}

bool GitTabModel::update(GitUpdateStrategy strategy, Done done) {
  if (!state_) return false;
  return runOperation("update (" + toString(strategy) + ")", TW_L("Updated", "Git toast"),
                      [repo = repoKey(), state = *state_, strategy] { return GitWorkbench::update(repo, state, strategy); },
                      std::move(done));
}

bool GitTabModel::push(Done done) {
  if (!state_) return false;
  return runOperation("push", TW_L("Pushed", "Git toast"), [repo = repoKey(), state = *state_] { return GitWorkbench::push(repo, state); },
                      std::move(done));
}

bool GitTabModel::markResolved(std::vector<GitFileChange> changes, Done done) {
  std::erase_if(changes, [](const GitFileChange& change) { return change.kind != GitFileChange::Kind::conflicted; });
  if (changes.empty()) return false;
  return runOperation("add", localizedFormat("Marked %lld resolved", {count(changes.size())}), [repo = repoKey(), changes] {
    GitWorkbench::markResolved(repo, changes);
    std::string paths;
    for (const auto& change : changes) paths += (paths.empty() ? "" : ", ") + change.path;
    return paths;
  }, std::move(done));
}

bool GitTabModel::continueOperation(Done done) {
  // A merge is concluded by committing every change, never by continuing.
  if (!state_ || !state_->operation || *state_->operation == GitRepoOperation::merge) return false;
  const GitRepoOperation operation = *state_->operation;
  return runOperation(commandWord(operation) + " --continue", localizedWith("Continued the %@", displayName(operation)),
                      [repo = repoKey(), operation] {
                        GitWorkbench::continueOperation(repo, operation);
                        return std::string();
                      },
                      std::move(done));
}

bool GitTabModel::abortOperation(Done done) {
  if (!state_ || !state_->operation) return false;
  const GitRepoOperation operation = *state_->operation;
  return runOperation(commandWord(operation) + " --abort", localizedWith("Aborted the %@", displayName(operation)),
                      [repo = repoKey(), operation] {
                        GitWorkbench::abortOperation(repo, operation);
                        return std::string();
                      },
                      std::move(done));
}

bool GitTabModel::initRepository(Done done) {
  return runOperation("init", TW_L("Repository initialized", "Git toast"), [path = path_] {
    GitWorkbench::initRepository(path);
    return TW_L("on branch main", "Git toast detail");
  }, std::move(done));
}

}  // namespace tw
