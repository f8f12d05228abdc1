#include "Tidewell/Window/Shell/CommandPaletteView.hpp"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <thread>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"

namespace tw {

const std::vector<CommandPalette::Item>& PaletteMemo::ranking(const std::vector<AppSummary>& givenApps,
                                                              const std::optional<std::string>& givenCurrent,
                                                              const std::string& givenQuery) {
  const bool inputsChanged = !built || !(apps == givenApps) || currentAppId != givenCurrent;
  if (inputsChanged) {
    apps = givenApps;
    currentAppId = givenCurrent;
    items = CommandPalette::buildItems(apps, currentAppId);
    rows = CommandPalette::searchRows(items);
    built = true;
    ++builds;
  }
  if (inputsChanged || query != givenQuery) {
    query = givenQuery;
    ranked.clear();
    for (const std::size_t position : CommandPalette::rankedPositions(rows, givenQuery)) ranked.push_back(items[position]);
    ++rankings;
  }
  return ranked;
}

CommandPaletteView::CommandPaletteView(WindowContext context, QWidget* parent)
    : QFrame(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("command-palette"));
  setStyleSheet(QStringLiteral("QFrame#command-palette { background: rgba(0,0,0,60); }"));
  setGeometry(parent->rect());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 80, 0, 0);
  panel_ = new QFrame(this);
  panel_->setObjectName(QStringLiteral("command-palette-panel"));
  panel_->setFixedWidth(560);
  panel_->setStyleSheet(QStringLiteral("QFrame#command-palette-panel { background: palette(window);"
                                       " border-radius: 12px; border: 1px solid rgba(0,0,0,40); }"));
  auto* layout = new QVBoxLayout(panel_);
  search_ = new QLineEdit(panel_);
  search_->setObjectName(QStringLiteral("command-palette-search"));
  search_->setPlaceholderText(QString::fromStdString(localized("Type a command or an app…")));
  layout->addWidget(search_);
  list_ = new QListWidget(panel_);
  list_->setObjectName(QStringLiteral("command-palette-list"));
  list_->setMinimumHeight(320);
  list_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(list_);
  noMatch_ = new PlainLabel(QString::fromStdString(localized("No match.")), panel_);
  noMatch_->setObjectName(QStringLiteral("command-palette-no-match"));
  noMatch_->setAlignment(Qt::AlignCenter);
  layout->addWidget(noMatch_);
  outer->addWidget(panel_, 0, Qt::AlignHCenter | Qt::AlignTop);
  outer->addStretch();

  connect(search_, &QLineEdit::textChanged, this, [this] { requery(); });
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    select(list_->row(item));
    runSelected();
  });
  search_->installEventFilter(this);
  requery();
  search_->setFocus();
}

void CommandPaletteView::requery() {
  const auto scan = context_.services->scan();
  const auto& route = context_.navigation->route();
  const std::optional<std::string> current = route.isApp() ? std::optional<std::string>(route.appId) : std::nullopt;
  ranked_ = memo_.ranking(scan ? scan->apps : std::vector<AppSummary>{}, current, search_->text().toStdString());
  list_->clear();
  for (const auto& item : ranked_) {
    auto* row = new QListWidgetItem(QString::fromStdString(item.label + (item.hint ? "    " + *item.hint : "")), list_);
    row->setData(Qt::UserRole, QString::fromStdString("command-palette-item-" + AXID::slug(item.key)));
  }
  list_->setVisible(!ranked_.empty());
  noMatch_->setVisible(ranked_.empty());
  select(0);
}

void CommandPaletteView::select(int index) {
  selectedIndex_ = index;
  if (index >= 0 && index < static_cast<int>(ranked_.size())) {
    list_->setCurrentRow(index);
  } else {
    list_->setCurrentRow(-1);
  }
}

bool CommandPaletteView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const int count = static_cast<int>(ranked_.size());
    switch (key->key()) {
      case Qt::Key_Escape: close(); return true;
      case Qt::Key_Down:
        if (count > 0) select((selectedIndex_ + 1) % count);
        return true;
      case Qt::Key_Up:
        if (count > 0) select(selectedIndex_ <= 0 ? count - 1 : std::min(selectedIndex_, count) - 1);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: runSelected(); return true;
      default: break;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void CommandPaletteView::mousePressEvent(QMouseEvent* event) {
  // A click on the dimmed backdrop closes the palette; the panel keeps its own clicks.
  if (!panel_->geometry().contains(event->position().toPoint())) close();
}

void CommandPaletteView::runSelected() {
  if (selectedIndex_ < 0 || selectedIndex_ >= static_cast<int>(ranked_.size())) return;
  perform(ranked_[static_cast<std::size_t>(selectedIndex_)].action);
}

void CommandPaletteView::close() { context_.navigation->setCmdkOpen(false); }

void CommandPaletteView::perform(const CommandPalette::Action& action) {
  using Kind = CommandPalette::Action::Kind;
  if (action.kind == Kind::injectPrompt) {
    close();
    injectPrompt(action);
    return;
  }
  if (action.kind == Kind::syncPlay) {
    close();
    syncPlay(action);
    return;
  }
  auto navigation = context_.navigation;
  close();
  // The palette is gone (this view with it) before the route changes.
  QTimer::singleShot(20, context_.bridge, [navigation, action] {
                       using Tab = CommandPalette::DetailTabTarget;
                       switch (action.kind) {
                         case Kind::openApp: navigation->setRoute(NavigationModel::Route::app(action.appId)); break;
                         case Kind::openTab: navigation->openDetail(action.appId, action.tab, std::nullopt, std::nullopt); break;
                         case Kind::deploy: navigation->openDetail(action.appId, Tab::deploy, action.lane, std::nullopt); break;
                         case Kind::regenAssets: navigation->openDetail(action.appId, Tab::assets, std::nullopt, std::nullopt); break;
                         case Kind::shipIos: navigation->requestShipIos(action.appId); break;
                         case Kind::syncAsc: navigation->requestSyncAsc(action.appId); break;
                         default: break;
                       }
                     });
}

void CommandPaletteView::injectPrompt(const CommandPalette::Action& action) {
  // The hand-off service that builds and delivers the prompt is not part of the window yet: say
  // so rather than pretend the prompt went out.
  context_.toasts->post(ToastTone::err, localized("Prompt build failed"),
                        localized("Handing prompts to the coding agent is not available yet."));
  (void)action;
}

void CommandPaletteView::syncPlay(const CommandPalette::Action& action) {
  auto toasts = context_.toasts;
  if (!action.pkg || action.pkg->empty()) {
    toasts->post(ToastTone::err, localized("Play sync failed"), localized("app has no android applicationId"));
    return;
  }
  const auto scan = context_.services->scan();
  std::optional<AppSummary> app;
  if (scan) {
    for (const auto& candidate : scan->apps) {
      if (candidate.id == action.appId) {
        app = candidate;
        break;
      }
    }
  }
  if (!app) {
    toasts->post(ToastTone::err, localized("Play sync failed"), localized("unknown app ") + action.appId);
    return;
  }
  const auto progress = toasts->post(ToastTone::info, localized("Syncing Play state…"), app->name);
  auto refresh = context_.services->storeStateRefresh;
  auto queue = context_.services->main;
  // The refresh talks to the store: off the GUI thread; its outcome comes back as toasts.
  OffGuiRunner::shared().post([refresh, queue, toasts, progress, summary = *app](std::stop_token) {
    std::string title = localized("Play sync failed");
    std::optional<std::string> detail;
    ToastTone tone = ToastTone::err;
    bool report = true;
    try {
      const auto outcome = refresh->refresh(summary, summary.path, Platform::android, false, false);
      if (!outcome.play) {
        report = false;
      } else if (outcome.play->rateLimited && outcome.play->nextSyncAt) {
        tone = ToastTone::warn;
        title = localized("Rate limited");
        detail = localized("next sync at ") + ISODate::string(*outcome.play->nextSyncAt);
      } else if (outcome.play->error) {
        detail = *outcome.play->error;
      } else {
        tone = ToastTone::ok;
        title = localized("Play state synced");
        detail = std::to_string(outcome.play->tracks.size()) + localized(" tracks · ") +
                 std::to_string(outcome.play->reviews.size()) + localized(" reviews");
      }
    } catch (const std::exception& error) {
      detail = error.what();
    }
    queue->post([toasts, progress, report, tone, title, detail] {
      if (report) toasts->post(tone, title, detail);
      if (progress) toasts->dismiss(*progress);
    });
  });
}

}  // namespace tw
