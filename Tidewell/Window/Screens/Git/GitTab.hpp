#pragma once
// The Git tab of one app: the frame over GitTabModel (loading, not a repository, git missing,
// the error banner), the header with the branch menu, the remote bar and conflict banner, the
// changes list with the diff and the commit box, and the history with its commit detail.
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWDomain/Developer/GitWorkingState.hpp"

#include "Tidewell/Window/Shell/WindowContext.hpp"

class QCheckBox;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTabBar;
class QToolButton;

namespace tw {

class ContentUnavailableView;
class GitChangesListModel;
class GitCodeTextView;
class GitDiffPane;
class GitTabModel;
class PlainLabel;

class GitTab final : public QWidget {
 public:
  // `projectPath` is the app's project folder; none: looked up in the container's last scan.
  GitTab(const WindowContext& context, std::string appId, std::optional<std::string> projectPath = std::nullopt,
         QWidget* parent = nullptr);
  ~GitTab() override;

  GitTabModel& model() const { return *model_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* buildNotice(const char* title, PlainLabel** detail, const char* buttonText, const char* buttonId);
  QWidget* buildMain();
  QWidget* buildHeader();
  QWidget* buildChanges();
  QWidget* buildHistory();
  void showChangeMenu(const QPoint& at);
  std::string absolutePath(const std::string& repoRelative) const;
  void render();
  void renderHeader();
  void renderChanges();
  void renderDiff();
  void renderHistory();
  void selectionChanged();
  void askDiscard();
  void askDiscard(std::vector<GitFileChange> rows);
  void askAbort();
  void askDeleteBranch(const std::string& name);
  void askNewBranch();
  void commit(bool thenPush);
  void refreshIfIdle();

  WindowContext context_;
  std::unique_ptr<GitTabModel> model_;
  QStackedWidget* pages_ = nullptr;
  QWidget* loadingPage_ = nullptr;
  QWidget* notRepoPage_ = nullptr;
  QWidget* unavailablePage_ = nullptr;
  PlainLabel* unavailableReason_ = nullptr;
  QWidget* mainPage_ = nullptr;

  QWidget* errorBanner_ = nullptr;
  PlainLabel* errorText_ = nullptr;
  QToolButton* branchMenu_ = nullptr;
  PlainLabel* repoLine_ = nullptr;
  QTabBar* segment_ = nullptr;
  PlainLabel* remoteText_ = nullptr;
  QPushButton* fetch_ = nullptr;
  QToolButton* update_ = nullptr;
  QPushButton* push_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QWidget* conflictBanner_ = nullptr;
  PlainLabel* conflictText_ = nullptr;
  QPushButton* continue_ = nullptr;
  QPushButton* abort_ = nullptr;
  QPushButton* markResolved_ = nullptr;

  QStackedWidget* segments_ = nullptr;
  GitChangesListModel* changesModel_ = nullptr;
  QListView* changesList_ = nullptr;
  QPushButton* discardSelected_ = nullptr;
  PlainLabel* changesCount_ = nullptr;
  QStackedWidget* changesStack_ = nullptr;
  ContentUnavailableView* cleanState_ = nullptr;
  QWidget* changesSplit_ = nullptr;
  GitDiffPane* diffPane_ = nullptr;
  QPlainTextEdit* message_ = nullptr;
  QCheckBox* amend_ = nullptr;
  QPushButton* commit_ = nullptr;
  QPushButton* commitPush_ = nullptr;
  PlainLabel* commitWarning_ = nullptr;

  QStandardItemModel* historyModel_ = nullptr;
  QStackedWidget* historyStack_ = nullptr;
  QWidget* historySkeleton_ = nullptr;
  QListView* historyList_ = nullptr;
  QWidget* detailSkeleton_ = nullptr;
  QPushButton* loadMore_ = nullptr;
  QPushButton* copySha_ = nullptr;
  GitCodeTextView* detailView_ = nullptr;
  std::int64_t detailVersion_ = 0;
  std::optional<std::string> shownDetail_;
  bool rendering_ = false;
};

}  // namespace tw
