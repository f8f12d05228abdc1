#pragma once
// The model behind one app's Git tab: the repository's working state, the selected file's diff,
// the log and the branches, and every operation the tab offers. Lives on the GUI thread; every
// git run goes to the window's pool, and results that an operation overtook are dropped.
#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWDomain/Developer/GitWorkbench.hpp"
#include "Tidewell/Window/Kit/CodeText/BuiltAttributedText.hpp"
#include "Tidewell/Window/Kit/CodeText/DiffLine.hpp"

class QTimer;

namespace tw {

class AppServices;

class GitTabModel final : public QObject {
  Q_OBJECT

 public:
  enum class Segment { changes, history };
  static constexpr int historyPage = 200;
  static constexpr int pollSeconds = 15;

  GitTabModel(std::shared_ptr<AppServices> services, std::string appId, std::string path, QObject* parent = nullptr);

  const std::string& appId() const { return appId_; }
  const std::string& path() const { return path_; }

  // What the views read.
  const std::optional<GitWorkingState>& state() const { return state_; }
  bool loading() const { return loading_; }
  bool refreshing() const { return refreshing_; }
  std::uint64_t stateGeneration() const { return stateGeneration_; }
  const std::set<std::string>& excludedPaths() const { return excludedPaths_; }
  const std::optional<std::string>& selectedPath() const { return selectedPath_; }
  const std::optional<GitDiff>& diff() const { return diff_; }
  const BuiltAttributedText& diffAttributed() const { return diffAttributed_; }
  std::int64_t diffVersion() const { return diffVersion_; }
  bool diffLoading() const { return diffLoading_; }
  bool diffWraps() const { return diffWraps_; }
  // The working tree's copy of a binary image file, decoded off the GUI thread.
  const std::optional<QImage>& binaryPreviewImage() const { return binaryPreviewImage_; }
  const std::vector<GitLogEntry>& history() const { return history_; }
  int historyLimit() const { return historyLimit_; }
  bool historyExhausted() const { return historyExhausted_; }
  bool historyLoaded() const { return historyLoaded_; }
  bool historyLoadingMore() const { return historyLoadingMore_; }
  const std::optional<std::string>& selectedCommitSha() const { return selectedCommitSha_; }
  const std::optional<std::string>& commitDetail() const { return commitDetail_; }
  bool commitDetailFailed() const { return commitDetailFailed_; }
  const std::vector<GitBranch>& branches() const { return branches_; }
  const std::optional<std::string>& opLabel() const { return opLabel_; }
  const std::optional<std::string>& lastError() const { return lastError_; }
  const std::string& commitMessage() const { return commitMessage_; }
  bool amend() const { return amend_; }
  Segment segment() const { return segment_; }

  // Derived values.
  std::string headLabel() const;
  std::string repoKey() const;
  std::optional<GitFileChange> selectedChange() const;
  std::vector<GitFileChange> includedChanges() const;
  bool isIncluded(const std::string& path) const { return !excludedPaths_.contains(path); }
  bool allIncluded() const;
  bool canCommit() const;

  // What the views write.
  void setSelectedPath(std::optional<std::string> path);
  void setDiffWraps(bool wraps);
  void setCommitMessage(std::string message);
  void setAmend(bool amend);
  void setSegment(Segment segment);
  void setSelectedCommitSha(std::optional<std::string> sha);
  void setAllIncluded(bool included);
  void toggleIncluded(const std::string& path);
  void dismissError();

  // Reads. `done` runs on the GUI thread once the read has been applied or dropped.
  void refresh(std::function<void()> done = {});
  void loadDiff(std::function<void()> done = {});
  void loadMoreHistory(std::function<void()> done = {});
  // The 15 s re-read while the window is visible and the tab idle.
  void startPolling();
  void stopPolling();
  // One beat of the poll: a refresh when the window is visible and nothing else runs.
  void pollOnce();

  // Operations: false at once while another runs; `done` hears whether it succeeded.
  using Done = std::function<void(bool)>;
  using Body = std::function<std::string()>;
  bool runOperation(const std::string& verb, const std::string& successMessage, Body body, Done done = {});
  bool commit(Done done = {});
  bool discard(std::vector<GitFileChange> changes, Done done = {});
  bool createBranch(const std::string& name, Done done = {});
  bool switchBranch(const GitBranch& branch, Done done = {});
  bool deleteBranch(const std::string& name, Done done = {});
  bool fetch(Done done = {});
  bool update(GitUpdateStrategy strategy, Done done = {});
  bool push(Done done = {});
  bool markResolved(std::vector<GitFileChange> changes, Done done = {});
  bool continueOperation(Done done = {});
  bool abortOperation(Done done = {});
  bool initRepository(Done done = {});

  // A unified diff, line by line.
  static std::vector<DiffLine> parseDiffLines(const std::string& text);
  // Whether a change gets an image preview when git calls it binary.
  static bool isPreviewableImage(const GitFileChange& change);

 Q_SIGNALS:
  void changed();

 private:
  struct Reads {
    std::vector<GitLogEntry> log;
    std::vector<GitBranch> branches;
  };
  void apply(GitWorkingState fresh);
  void finishRefresh(std::uint64_t ticket);
  void finishDiff(std::uint64_t generation);
  void clearDiff();
  void notify() { Q_EMIT changed(); }
  std::string repoFolder() const;

  std::shared_ptr<AppServices> services_;
  std::string appId_;
  std::string path_;

  std::optional<GitWorkingState> state_;
  bool loading_ = false;
  bool refreshing_ = false;
  std::uint64_t stateGeneration_ = 0;
  // Callers waiting for a read, by the number of the read they started; a read that ends
  // answers its own callers and those of older reads it overtook, never those of newer ones.
  using Waiters = std::vector<std::pair<std::uint64_t, std::function<void()>>>;
  static void answer(Waiters& waiters, std::uint64_t upTo);
  Waiters refreshWaiters_;
  std::uint64_t refreshTicket_ = 0;
  Waiters diffWaiters_;
  std::optional<std::string> amendSeed_;
  std::set<std::string> excludedPaths_;
  std::optional<std::string> selectedPath_;
  std::optional<GitDiff> diff_;
  BuiltAttributedText diffAttributed_;
  std::int64_t diffVersion_ = 0;
  bool diffLoading_ = false;
  bool diffWraps_ = false;
  std::optional<QImage> binaryPreviewImage_;
  std::uint64_t diffGeneration_ = 0;
  std::optional<std::string> diffShownPath_;
  std::vector<GitLogEntry> history_;
  int historyLimit_ = historyPage;
  bool historyExhausted_ = false;
  bool historyLoaded_ = false;
  bool historyLoadingMore_ = false;
  std::optional<std::string> selectedCommitSha_;
  std::optional<std::string> commitDetail_;
  bool commitDetailFailed_ = false;
  std::uint64_t detailGeneration_ = 0;
  std::vector<GitBranch> branches_;
  std::optional<std::string> opLabel_;
  std::optional<std::string> lastError_;
  std::string commitMessage_;
  bool amend_ = false;
  Segment segment_ = Segment::changes;
  QTimer* poll_ = nullptr;
};

}  // namespace tw
