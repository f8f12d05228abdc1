#include "Tidewell/Window/Screens/Git/GitTab.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QGridLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Platform/UserDefaults.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TWFormatters.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeLineNumberRuler.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeTextBuilding.hpp"
#include "Tidewell/Window/Kit/CodeText/GitCodeTextView.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Git/GitChangesListModel.hpp"
#include "Tidewell/Window/Screens/Git/GitDiffPane.hpp"
#include "Tidewell/Window/Screens/Git/GitSkeletons.hpp"
#include "Tidewell/Window/Screens/Git/GitTabModel.hpp"
#include "Tidewell/Window/Shell/ServiceNotices.hpp"

namespace tw {

namespace {

constexpr const char* strategyKey = "gitUpdateStrategy";

std::string projectFolder(const WindowContext& context, const std::string& appId) {
  if (context.services) {
    if (auto scan = context.services->scan()) {
      for (const auto& app : scan->apps) {
        if (app.id == appId) return app.path;
      }
    }
  }
  return {};
}

QPushButton* button(const char* text, const char* id, QWidget* parent) {
  auto* made = new QPushButton(QString::fromUtf8(text), parent);
  made->setObjectName(QString::fromLatin1(id));
  return made;
}

QString qtext(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

GitTab::GitTab(const WindowContext& context, std::string appId, std::optional<std::string> projectPath, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("git-tab"));
  std::string path = projectPath ? *projectPath : projectFolder(context, appId);
  model_ = std::make_unique<GitTabModel>(context.services, std::move(appId), std::move(path));

  pages_ = new QStackedWidget(this);
  loadingPage_ = makeGitTabSkeleton();
  PlainLabel* unused = nullptr;
  notRepoPage_ = buildNotice("Not a git repository", &unused, "Initialize Repository", "git-init-repo");
  unused->setText(QStringLiteral("Initialize one to track and ship changes from here."));
  unavailablePage_ = buildNotice("Git is unavailable", &unavailableReason_, "Retry", "git-retry");
  mainPage_ = buildMain();
  for (QWidget* page : {loadingPage_, notRepoPage_, unavailablePage_, mainPage_}) pages_->addWidget(page);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pages_);

  connect(notRepoPage_->findChild<QPushButton*>(QStringLiteral("git-init-repo")), &QPushButton::clicked, this,
          [this] { model_->initRepository(); });
  connect(unavailablePage_->findChild<QPushButton*>(QStringLiteral("git-retry")), &QPushButton::clicked, this,
          [this] { model_->refresh(); });
  connect(model_.get(), &GitTabModel::changed, this, &GitTab::render);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && isVisible()) refreshIfIdle();
  });
  if (context_.notices) {
    // Another tab's operation on the same repository: read it again while idle.
    connect(context_.notices, &ServiceNotices::gitStatusChanged, this, [this](const QString& root) {
      if (root.toStdString() == model_->repoKey()) refreshIfIdle();
    });
  }
  render();
}

GitTab::~GitTab() = default;

void GitTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!model_->state()) {
    model_->refresh();
  } else {
    refreshIfIdle();
  }
  model_->startPolling();
}

void GitTab::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  model_->stopPolling();
}

void GitTab::refreshIfIdle() {
  if (!model_->opLabel() && !model_->refreshing()) model_->refresh();
}

QWidget* GitTab::buildNotice(const char* title, PlainLabel** detail, const char* buttonText, const char* buttonId) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addStretch();
  auto* heading = new PlainLabel(QString::fromUtf8(title));
  QFont font = heading->font();
  font.setPointSizeF(font.pointSizeF() * 1.4);
  font.setBold(true);
  heading->setFont(font);
  heading->setAlignment(Qt::AlignCenter);
  *detail = new PlainLabel;
  (*detail)->setAlignment(Qt::AlignCenter);
  (*detail)->setWordWrap(true);
  auto* action = button(buttonText, buttonId, page);
  layout->addWidget(heading);
  layout->addWidget(*detail);
  layout->addWidget(action, 0, Qt::AlignHCenter);
  layout->addStretch();
  return page;
}

QWidget* GitTab::buildMain() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(12, 10, 12, 10);

  errorBanner_ = new QWidget;
  errorBanner_->setObjectName(QStringLiteral("git-error-banner"));
  errorBanner_->setStyleSheet(QStringLiteral("#git-error-banner { background: %1; border-radius: 6px; }")
                                  .arg(Theme::cssColor(Theme::badgeFill(Theme::Tone::critical))));
  auto* errorRow = new QHBoxLayout(errorBanner_);
  errorText_ = new PlainLabel;
  errorText_->setWordWrap(true);
  errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* dismiss = button("Dismiss", "git-dismiss-error", errorBanner_);
  dismiss->setToolTip(QStringLiteral("Dismiss error"));
  errorRow->addWidget(errorText_, 1);
  errorRow->addWidget(dismiss);
  connect(dismiss, &QPushButton::clicked, this, [this] { model_->dismissError(); });

  layout->addWidget(buildHeader());
  layout->addWidget(errorBanner_);

  conflictBanner_ = new QWidget;
  conflictBanner_->setObjectName(QStringLiteral("git-conflict-banner"));
  conflictBanner_->setStyleSheet(QStringLiteral("#git-conflict-banner { background: %1; border-radius: 6px; }")
                                     .arg(Theme::cssColor(Theme::badgeFill(Theme::Tone::caution))));
  auto* conflictRow = new QHBoxLayout(conflictBanner_);
  conflictText_ = new PlainLabel;
  conflictText_->setWordWrap(true);
  markResolved_ = button("Mark Resolved", "git-mark-resolved", conflictBanner_);
  continue_ = button("Continue", "git-continue", conflictBanner_);
  abort_ = button("Abort", "git-abort", conflictBanner_);
  conflictRow->addWidget(conflictText_, 1);
  for (QWidget* control : {static_cast<QWidget*>(markResolved_), static_cast<QWidget*>(continue_),
                           static_cast<QWidget*>(abort_)}) {
    conflictRow->addWidget(control);
  }
  connect(markResolved_, &QPushButton::clicked, this, [this] {
    if (model_->state()) model_->markResolved(model_->state()->changes);
  });
  connect(continue_, &QPushButton::clicked, this, [this] { model_->continueOperation(); });
  connect(abort_, &QPushButton::clicked, this, &GitTab::askAbort);
  layout->addWidget(conflictBanner_);

  segments_ = new QStackedWidget;
  segments_->addWidget(buildChanges());
  segments_->addWidget(buildHistory());
  layout->addWidget(segments_, 1);
  return page;
}

QWidget* GitTab::buildHeader() {
  auto* header = new QWidget;
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  branchMenu_ = new QToolButton;
  branchMenu_->setObjectName(QStringLiteral("git-branch-menu"));
  branchMenu_->setPopupMode(QToolButton::InstantPopup);
  branchMenu_->setMenu(new QMenu(branchMenu_));
  QFont font = branchMenu_->font();
  font.setBold(true);
  branchMenu_->setFont(font);
  repoLine_ = new PlainLabel;
  repoLine_->setObjectName(QStringLiteral("git-repo-line"));
  segment_ = new QTabBar;
  segment_->setObjectName(QStringLiteral("git-segment"));
  segment_->addTab(QStringLiteral("Changes"));
  segment_->addTab(QStringLiteral("History"));
  connect(segment_, &QTabBar::currentChanged, this, [this](int index) {
    if (!rendering_) model_->setSegment(index == 0 ? GitTabModel::Segment::changes : GitTabModel::Segment::history);
  });
  top->addWidget(branchMenu_);
  top->addWidget(repoLine_, 1);
  top->addWidget(segment_);
  column->addLayout(top);

  auto* remote = new QHBoxLayout;
  remoteText_ = new PlainLabel;
  remoteText_->setObjectName(QStringLiteral("git-remote-text"));
  fetch_ = button("Fetch", "git-fetch", header);
  fetch_->setToolTip(QStringLiteral("git fetch --all --prune"));
  update_ = new QToolButton;
  update_->setObjectName(QStringLiteral("git-update"));
  update_->setText(QStringLiteral("Update"));
  update_->setPopupMode(QToolButton::MenuButtonPopup);
  auto* strategies = new QMenu(update_);
  for (const auto strategy : {GitUpdateStrategy::rebase, GitUpdateStrategy::merge}) {
    QAction* choice = strategies->addAction(strategy == GitUpdateStrategy::rebase ? QStringLiteral("Pull with rebase")
                                                                                  : QStringLiteral("Pull with merge"));
    choice->setObjectName(strategy == GitUpdateStrategy::rebase ? QStringLiteral("git-pull-rebase")
                                                                : QStringLiteral("git-pull-merge"));
    connect(choice, &QAction::triggered, this, [this, strategy] {
      if (context_.defaults) context_.defaults->set(strategyKey, JSONValue(toString(strategy)));
      model_->update(strategy);
    });
  }
  update_->setMenu(strategies);
  connect(update_, &QToolButton::clicked, this, [this] {
    const auto stored = context_.defaults ? context_.defaults->string(strategyKey) : std::nullopt;
    model_->update(gitUpdateStrategyFromString(stored.value_or("rebase")).value_or(GitUpdateStrategy::rebase));
  });
  push_ = button("Push", "git-push", header);
  refresh_ = button("Refresh", "git-refresh", header);
  refresh_->setToolTip(QStringLiteral("Re-read git status"));
  connect(fetch_, &QPushButton::clicked, this, [this] { model_->fetch(); });
  connect(push_, &QPushButton::clicked, this, [this] { model_->push(); });
  connect(refresh_, &QPushButton::clicked, this, &GitTab::refreshIfIdle);
  remote->addWidget(remoteText_, 1);
  remote->addWidget(fetch_);
  remote->addWidget(update_);
  remote->addWidget(push_);
  remote->addWidget(refresh_);
  column->addLayout(remote);
  return header;
}

QWidget* GitTab::buildChanges() {
  auto* split = new QSplitter(Qt::Horizontal);
  auto* left = new QWidget;
  auto* column = new QVBoxLayout(left);
  column->setContentsMargins(0, 0, 0, 0);
  auto* tools = new QHBoxLayout;
  auto* all = button("All", "git-include-all", left);
  auto* none = button("None", "git-include-none", left);
  discardSelected_ = button("Discard…", "git-discard-selected", left);
  connect(all, &QPushButton::clicked, this, [this] { model_->setAllIncluded(true); });
  connect(none, &QPushButton::clicked, this, [this] { model_->setAllIncluded(false); });
  discardSelected_->setToolTip(QString::fromStdString(localized("Discard the selected changes (rollback)")));
  discardSelected_->setAccessibleName(QString::fromStdString(localized("Discard selected changes")));
  connect(discardSelected_, &QPushButton::clicked, this, [this] { askDiscard(); });
  auto* title = new PlainLabel(QString::fromStdString(localized("Changes")));
  QFont titleFont = title->font();
  titleFont.setBold(true);
  title->setFont(titleFont);
  changesCount_ = new PlainLabel;
  changesCount_->setObjectName(QStringLiteral("git-changes-count"));
  tools->addWidget(title);
  tools->addWidget(changesCount_);
  tools->addStretch();
  tools->addWidget(all);
  tools->addWidget(none);
  tools->addWidget(discardSelected_);
  column->addLayout(tools);

  changesModel_ = new GitChangesListModel(*model_, this);
  changesList_ = new QListView;
  changesList_->setObjectName(QStringLiteral("git-changes"));
  changesList_->setModel(changesModel_);
  changesList_->setUniformItemSizes(true);
  changesList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(changesList_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& at) {
    if (rendering_ || !at.isValid()) return;
    model_->setSelectedPath(at.data(GitChangesListModel::pathRole).toString().toStdString());
    selectionChanged();
  });
  changesList_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(changesList_, &QWidget::customContextMenuRequested, this, &GitTab::showChangeMenu);
  column->addWidget(changesList_, 1);

  message_ = new QPlainTextEdit;
  message_->setObjectName(QStringLiteral("git-commit-message"));
  message_->setPlaceholderText(QStringLiteral("Commit message"));
  message_->setMaximumHeight(90);
  connect(message_, &QPlainTextEdit::textChanged, this, [this] {
    if (!rendering_) model_->setCommitMessage(message_->toPlainText().toStdString());
  });
  auto* commitRow = new QHBoxLayout;
  amend_ = new QCheckBox(QStringLiteral("Amend"));
  amend_->setObjectName(QStringLiteral("git-amend"));
  amend_->setToolTip(QStringLiteral("Fold the checked files into the last commit (the message box is seeded with its message)"));
  connect(amend_, &QCheckBox::toggled, this, [this](bool on) {
    if (!rendering_) model_->setAmend(on);
  });
  commit_ = button("Commit", "git-commit", left);
  commit_->setToolTip(QStringLiteral("⌘↩ — commit the checked files").replace(QStringLiteral("⌘↩"), QStringLiteral("Ctrl+Return")));
  commitPush_ = button("Commit && Push", "git-commit-push", left);
  commitPush_->setToolTip(QStringLiteral("Commit the checked files, then push"));
  connect(commit_, &QPushButton::clicked, this, [this] { commit(false); });
  connect(commitPush_, &QPushButton::clicked, this, [this] { commit(true); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), message_);
  shortcut->setContext(Qt::WidgetShortcut);
  connect(shortcut, &QShortcut::activated, this, [this] {
    if (commit_->isEnabled()) commit(false);
  });
  commitRow->addWidget(amend_);
  commitRow->addStretch();
  commitRow->addWidget(commitPush_);
  commitRow->addWidget(commit_);
  commitWarning_ = new PlainLabel;
  commitWarning_->setObjectName(QStringLiteral("git-commit-warning"));
  commitWarning_->setWordWrap(true);
  column->addWidget(message_);
  column->addWidget(commitWarning_);
  column->addLayout(commitRow);

  diffPane_ = new GitDiffPane(*model_);
  auto* right = diffPane_;

  split->addWidget(left);
  split->addWidget(right);
  split->setStretchFactor(1, 1);
  left->setMinimumWidth(320);
  left->setMaximumWidth(560);
  split->setSizes({380, 600});

  // A working tree without changes shows the clean state in place of the list and the diff.
  changesSplit_ = split;
  cleanState_ = new ContentUnavailableView("checkmark.circle", localized("No local changes"));
  cleanState_->setObjectName(QStringLiteral("git-clean"));
  changesStack_ = new QStackedWidget;
  changesStack_->addWidget(split);
  changesStack_->addWidget(cleanState_);
  return changesStack_;
}

QWidget* GitTab::buildHistory() {
  auto* split = new QSplitter(Qt::Horizontal);
  auto* left = new QWidget;
  auto* column = new QVBoxLayout(left);
  column->setContentsMargins(0, 0, 0, 0);
  historyModel_ = new QStandardItemModel(this);
  historyList_ = new QListView;
  historyList_->setObjectName(QStringLiteral("git-history"));
  historyList_->setModel(historyModel_);
  historyList_->setUniformItemSizes(true);
  historyList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(historyList_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& at) {
    if (rendering_ || !at.isValid()) return;
    model_->setSelectedCommitSha(at.data(Qt::UserRole).toString().toStdString());
  });
  loadMore_ = button("Load 200 older", "git-load-more-history", left);
  connect(loadMore_, &QPushButton::clicked, this, [this] { model_->loadMoreHistory(); });
  historyStack_ = new QStackedWidget;
  historySkeleton_ = makeGitHistorySkeleton();
  historyStack_->addWidget(historySkeleton_);
  historyStack_->addWidget(historyList_);
  column->addWidget(historyStack_, 1);
  column->addWidget(loadMore_);

  auto* right = new QWidget;
  auto* detailColumn = new QVBoxLayout(right);
  detailColumn->setContentsMargins(0, 0, 0, 0);
  copySha_ = button("Copy SHA", "git-copy-sha", right);
  connect(copySha_, &QPushButton::clicked, this, [this] {
    if (model_->selectedCommitSha()) QApplication::clipboard()->setText(qtext(*model_->selectedCommitSha()));
  });
  detailView_ = new GitCodeTextView(GitCodeTextView::Inputs{});
  detailView_->setObjectName(QStringLiteral("git-commit-detail"));
  detailColumn->addWidget(copySha_, 0, Qt::AlignRight);
  auto* detailArea = new QWidget;
  auto* detailOverlay = new QGridLayout(detailArea);
  detailOverlay->setContentsMargins(0, 0, 0, 0);
  detailSkeleton_ = makeGitCodeSkeleton(false, QString::fromStdString(localized("Loading commit details")));
  detailSkeleton_->setObjectName(QStringLiteral("git-commit-detail-loading"));
  detailOverlay->addWidget(detailView_, 0, 0);
  detailOverlay->addWidget(detailSkeleton_, 0, 0);
  detailColumn->addWidget(detailArea, 1);
  split->addWidget(left);
  split->addWidget(right);
  split->setSizes({420, 520});
  return split;
}

// ---- Rendering ----

void GitTab::render() {
  rendering_ = true;
  const auto& state = model_->state();
  if (!state) {
    pages_->setCurrentWidget(loadingPage_);
  } else if (state->status.state == GitStatus::State::notARepo) {
    pages_->setCurrentWidget(notRepoPage_);
    notRepoPage_->findChild<QPushButton*>(QStringLiteral("git-init-repo"))->setEnabled(!model_->opLabel());
  } else if (state->status.state == GitStatus::State::unavailable) {
    pages_->setCurrentWidget(unavailablePage_);
    unavailableReason_->setText(qtext(state->status.unavailableReason));
  } else {
    pages_->setCurrentWidget(mainPage_);
  }
  errorBanner_->setVisible(model_->lastError().has_value());
  errorText_->setText(qtext(model_->lastError().value_or("")));
  if (state && state->status.state == GitStatus::State::ok) {
    renderHeader();
    renderChanges();
    renderDiff();
    renderHistory();
  }
  rendering_ = false;
}

void GitTab::renderHeader() {
  const GitWorkingState& state = *model_->state();
  const bool idle = !model_->opLabel();
  branchMenu_->setText(qtext(model_->headLabel()));
  branchMenu_->setEnabled(idle);
  QMenu* menu = branchMenu_->menu();
  menu->clear();
  for (const auto& branch : model_->branches()) {
    if (branch.isRemote) continue;
    QAction* item = menu->addAction(qtext(branch.name));
    item->setObjectName(qtext("git-checkout-" + AXID::slug(branch.name)));
    item->setCheckable(true);
    item->setChecked(branch.isCurrent);
    connect(item, &QAction::triggered, this, [this, branch] {
      if (!branch.isCurrent) model_->switchBranch(branch);
    });
  }
  QMenu* remotes = menu->addMenu(QStringLiteral("Remote Branches"));
  remotes->menuAction()->setObjectName(QStringLiteral("git-remote-branches"));
  for (const auto& branch : model_->branches()) {
    if (!branch.isRemote) continue;
    QAction* item = remotes->addAction(qtext(branch.name));
    item->setObjectName(qtext("git-checkout-remote-" + AXID::slug(branch.name)));
    connect(item, &QAction::triggered, this, [this, branch] { model_->switchBranch(branch); });
  }
  menu->addSeparator();
  QAction* create = menu->addAction(QStringLiteral("New Branch…"));
  create->setObjectName(QStringLiteral("git-new-branch"));
  connect(create, &QAction::triggered, this, &GitTab::askNewBranch);
  QMenu* remove = menu->addMenu(QStringLiteral("Delete Branch"));
  remove->menuAction()->setObjectName(QStringLiteral("git-delete-branch-menu"));
  for (const auto& branch : model_->branches()) {
    if (branch.isRemote || branch.isCurrent) continue;
    QAction* item = remove->addAction(qtext(branch.name));
    item->setObjectName(qtext("git-delete-branch-" + AXID::slug(branch.name)));
    connect(item, &QAction::triggered, this, [this, name = branch.name] { askDeleteBranch(name); });
  }

  std::string repoLine = state.status.repoRoot.value_or(model_->path());
  if (state.status.lastCommit) repoLine += " · " + state.status.lastCommit->subject;
  repoLine_->setText(qtext(repoLine));
  segment_->setCurrentIndex(model_->segment() == GitTabModel::Segment::changes ? 0 : 1);
  segments_->setCurrentIndex(segment_->currentIndex());

  std::string remote;
  if (state.remotes.empty()) {
    remote = "No remote configured";
  } else if (!state.upstream) {
    remote = "No upstream — Push to create " + state.pushRemote().value_or("origin") + "/" +
             state.status.branch.value_or("HEAD");
  } else if (state.status.ahead == 0 && state.status.behind == 0) {
    remote = "Up to date with " + *state.upstream;
  } else {
    remote = "↑" + std::to_string(state.status.ahead) + " ↓" + std::to_string(state.status.behind) + " vs " +
             *state.upstream;
  }
  if (!state.remotes.empty()) {
    const auto now = std::chrono::system_clock::now();
    remote += state.lastFetchedAt ? " · last fetched " + TWFormatters::compactAgo(*state.lastFetchedAt, now)
                                  : " · never fetched — counts reflect the last clone";
  }
  remoteText_->setText(qtext(remote));
  const bool attached = !state.status.detached;
  fetch_->setEnabled(idle && !state.remotes.empty());
  update_->setEnabled(idle && attached && state.upstream.has_value());
  push_->setEnabled(idle && attached && !state.remotes.empty() && !state.unborn);
  push_->setText(state.status.ahead > 0 ? qtext("Push ↑" + std::to_string(state.status.ahead)) : QStringLiteral("Push"));
  push_->setToolTip(state.upstream ? QStringLiteral("git push")
                                   : qtext("git push --set-upstream " + state.pushRemote().value_or("origin") + " HEAD"));
  refresh_->setEnabled(idle);

  conflictBanner_->setVisible(state.operation.has_value());
  if (state.operation) {
    int conflicted = 0;
    for (const auto& change : state.changes) conflicted += change.kind == GitFileChange::Kind::conflicted ? 1 : 0;
    std::string text = displayName(*state.operation) + " in progress";
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (conflicted > 0) text += " — " + std::to_string(conflicted) + " conflicted file(s) must be marked resolved first";
    conflictText_->setText(qtext(text));
    markResolved_->setVisible(conflicted > 0);
    markResolved_->setText(qtext("Mark " + std::to_string(conflicted) + " Resolved"));
    markResolved_->setEnabled(idle);
    continue_->setVisible(*state.operation != GitRepoOperation::merge);
    continue_->setEnabled(idle && conflicted == 0);
    abort_->setEnabled(idle);
  }
}

void GitTab::renderChanges() {
  changesModel_->sync();
  const auto& selected = model_->selectedPath();
  const QModelIndex current = changesList_->currentIndex();
  if (selected && (!current.isValid() || current.data(GitChangesListModel::pathRole).toString() != qtext(*selected))) {
    for (int row = 0; row < changesModel_->rowCount(); ++row) {
      const QModelIndex at = changesModel_->index(row);
      if (at.data(GitChangesListModel::pathRole).toString() == qtext(*selected)) {
        changesList_->setCurrentIndex(at);
        break;
      }
    }
  }
  const bool idle = !model_->opLabel();
  const std::size_t included = model_->includedChanges().size();
  discardSelected_->setEnabled(idle && included > 0);
  changesCount_->setText(QString::fromStdString(localizedFormat(
      "%lld of %lld selected", {static_cast<long long>(included), static_cast<long long>(changesModel_->changes().size())})));
  if (message_->toPlainText() != qtext(model_->commitMessage())) message_->setPlainText(qtext(model_->commitMessage()));
  amend_->setChecked(model_->amend());
  const std::size_t count = model_->includedChanges().size();
  commit_->setText(model_->amend() ? QStringLiteral("Amend") : count > 0 ? qtext("Commit " + std::to_string(count))
                                                                         : QStringLiteral("Commit"));
  commit_->setEnabled(model_->canCommit());
  commitPush_->setEnabled(model_->canCommit() && !model_->amend() && !model_->state()->remotes.empty());
  std::string warning;
  const auto& state = *model_->state();
  if (state.operation && !model_->allIncluded()) {
    warning = "Concluding a " + displayName(*state.operation) + " commits the whole change set — select all files.";
  } else if (model_->amend() && state.upstream && state.status.ahead == 0) {
    warning = "The amended commit would need a force-push — commit, then push from a terminal";
  }
  commitWarning_->setVisible(!warning.empty());
  commitWarning_->setText(qtext(warning));
}

void GitTab::renderDiff() {
  const GitWorkingState& state = *model_->state();
  const bool clean = state.changes.empty();
  changesStack_->setCurrentWidget(clean ? static_cast<QWidget*>(cleanState_) : changesSplit_);
  if (clean) {
    const auto& last = state.status.lastCommit;
    std::string description = localized("Working tree clean");
    if (last) {
      description = localized("Working tree clean · last commit %@ — %@");
      description.replace(description.find("%@"), 2, last->shortSha);
      description.replace(description.find("%@"), 2, last->subject);
    }
    cleanState_->setDescription(description);
  }
  diffPane_->render();
}

void GitTab::renderHistory() {
  const auto& history = model_->history();
  if (historyModel_->rowCount() != static_cast<int>(history.size()) ||
      (!history.empty() && historyModel_->item(0)->data(Qt::UserRole).toString() != qtext(history.front().sha))) {
    historyModel_->clear();
    for (const auto& entry : history) {
      std::string line = entry.shortSha + "  " + entry.subject;
      for (const auto& ref : entry.refs) line += "  [" + ref + "]";
      line += "  — " + entry.author;
      auto* item = new QStandardItem(qtext(line));
      item->setData(qtext(entry.sha), Qt::UserRole);
      item->setToolTip(plainToolTip(entry.subject));
      historyModel_->appendRow(item);
    }
  }
  historyStack_->setCurrentWidget(model_->historyLoaded() ? historyList_ : historySkeleton_);
  detailSkeleton_->setVisible(model_->selectedCommitSha() && !model_->commitDetail() && !model_->commitDetailFailed());
  loadMore_->setVisible(model_->historyLoaded() && !model_->historyExhausted());
  loadMore_->setEnabled(!model_->historyLoadingMore());
  copySha_->setEnabled(model_->selectedCommitSha().has_value());
  if (model_->commitDetail() != shownDetail_) {
    shownDetail_ = model_->commitDetail();
    GitCodeTextView::Inputs inputs;
    if (shownDetail_) inputs.attributed = buildPlainText(qtext(*shownDetail_));
    inputs.version = ++detailVersion_;
    detailView_->apply(inputs);
  }
}

void GitTab::selectionChanged() { model_->loadDiff(); }

std::string GitTab::absolutePath(const std::string& repoRelative) const {
  std::string root = model_->repoKey();
  if (!root.empty() && root.back() != '/') root += '/';
  return root + repoRelative;
}

void GitTab::showChangeMenu(const QPoint& at) {
  const QModelIndex row = changesList_->indexAt(at);
  if (!row.isValid()) return;
  const GitFileChange change = changesModel_->changes()[static_cast<std::size_t>(row.row())];
  auto* menu = new QMenu(changesList_);
  menu->setObjectName(QStringLiteral("git-row-menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto add = [&](const char* text, const char* id, auto action) {
    QAction* item = menu->addAction(QString::fromStdString(localized(text)));
    item->setObjectName(QString::fromLatin1(id));
    connect(item, &QAction::triggered, this, action);
  };
  if (change.kind == GitFileChange::Kind::conflicted) {
    add("Mark as Resolved", "git-row-mark-resolved", [this, change] { model_->markResolved({change}); });
  }
  const std::string file = absolutePath(change.path);
  // Returns at once; a failing editor reveals the file and says so.
  add("Open in Editor", "git-row-open-editor", [this, file] { context_.services->openInEditor(file); });
  add("Discard This File…", "git-row-discard", [this, change] { askDiscard({change}); });
  add("Copy Path", "git-row-copy-path", [path = change.path] { QApplication::clipboard()->setText(qtext(path)); });
  // The file manager opens the folder that holds the file: only folders go to the desktop's
  // opener, never a file it might run.
  add("Reveal in Files", "git-row-reveal", [this, file] {
    std::string folder = file;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    folder = std::filesystem::path(folder).parent_path().string();
    OffGuiRunner::shared().post([services = context_.services, folder](std::stop_token) { services->revealInFinder(folder); });
  });
  menu->popup(changesList_->viewport()->mapToGlobal(at));
}

// ---- Confirmations and sheets ----

void GitTab::askDiscard() {
  askDiscard(model_->includedChanges());
}

void GitTab::askDiscard(std::vector<GitFileChange> rows) {
  if (rows.empty()) return;
  const std::string count = std::to_string(rows.size());
  const bool trashes = std::any_of(rows.begin(), rows.end(), [](const GitFileChange& change) {
    return change.kind == GitFileChange::Kind::untracked || (change.notInHead && !change.staged);
  });
  ConfirmDialog::Texts texts{rows.size() == 1 ? "Discard 1 change?" : "Discard " + count + " changes?",
                             trashes ? "Tracked files return to the last commit; files that exist only here go to the Trash."
                                     : "The files return to the last commit.",
                             rows.size() == 1 ? "Discard 1 Change" : "Discard " + count + " Changes", true};
  auto* dialog = new ConfirmDialog(texts, QStringLiteral("git-discard-confirm"), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, rows] { model_->discard(rows); });
  dialog->open();
}

void GitTab::askAbort() {
  if (!model_->state() || !model_->state()->operation) return;
  const std::string name = displayName(*model_->state()->operation);
  ConfirmDialog::Texts texts{"Abort the " + name + "?",
                             commandWord(*model_->state()->operation) +
                                 " --abort — discards every conflict resolution made so far",
                             "Abort " + name, true};
  auto* dialog = new ConfirmDialog(texts, QStringLiteral("git-abort-confirm"), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this] { model_->abortOperation(); });
  dialog->open();
}

void GitTab::askDeleteBranch(const std::string& name) {
  ConfirmDialog::Texts texts{"Delete branch " + name + "?", "git refuses a branch with unmerged work.",
                             "Delete Branch", true};
  auto* dialog = new ConfirmDialog(texts, QStringLiteral("git-delete-branch-confirm"), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, name] { model_->deleteBranch(name); });
  dialog->open();
}

void GitTab::askNewBranch() {
  auto* sheet = new QDialog(this);
  sheet->setObjectName(QStringLiteral("git-new-branch-sheet"));
  sheet->setWindowTitle(QStringLiteral("New Branch"));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(sheet);
  auto* name = new QLineEdit;
  name->setObjectName(QStringLiteral("git-new-branch-name"));
  name->setPlaceholderText(QStringLiteral("feature/my-change"));
  auto* buttons = new QDialogButtonBox;
  QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  cancel->setObjectName(QStringLiteral("sheet-cancel"));
  QPushButton* create = buttons->addButton(QStringLiteral("Create"), QDialogButtonBox::AcceptRole);
  create->setObjectName(QStringLiteral("git-new-branch-create"));
  create->setEnabled(false);
  layout->addWidget(new PlainLabel(QStringLiteral("Name the new branch; it starts at the current commit.")));
  layout->addWidget(name);
  layout->addWidget(buttons);
  connect(name, &QLineEdit::textChanged, create, [create](const QString& text) { create->setEnabled(!text.trimmed().isEmpty()); });
  connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
  connect(create, &QPushButton::clicked, sheet, [this, sheet, name] {
    model_->createBranch(name->text().trimmed().toStdString());
    sheet->accept();
  });
  sheet->open();
}

void GitTab::commit(bool thenPush) {
  if (!thenPush) {
    model_->commit();
    return;
  }
  model_->commit([this](bool ok) {
    if (ok) model_->push();
  });
}

}  // namespace tw
