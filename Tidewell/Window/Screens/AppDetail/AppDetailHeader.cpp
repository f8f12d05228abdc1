#include "Tidewell/Window/Screens/AppDetail/AppDetailHeader.hpp"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/TerminalPanels.hpp"
#include "Tidewell/Window/Kit/AsyncThumbnail.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppDetailModel.hpp"
#include "Tidewell/Window/Screens/AppDetail/ConsoleLinks.hpp"
#include "Tidewell/Window/Kit/AppVersionText.hpp"
#include "Tidewell/Window/Screens/AppDetail/PlatformBadgeRow.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

namespace {

QString headerText(const std::string& value) { return QString::fromStdString(value); }
QString headerLoc(const char* english) { return headerText(localized(english)); }

bool headerHasPlatform(const AppSummary& app, Platform platform) {
  return std::find(app.platforms.begin(), app.platforms.end(), platform) != app.platforms.end();
}

}  // namespace

AppDetailHeader::AppDetailHeader(WindowContext context, const AppSummary& app, StoreTargets targets,
                                 std::optional<std::string> ascAppId, Actions actions, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), ascAppId_(std::move(ascAppId)), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("detail-header"));
  setContentsMargins(20, 12, 20, 10);
  identity_ = buildIdentity(app, targets);
  commands_ = buildCommands(app, targets);
  for (Density density : {Density::full, Density::shortConsoles, Density::iconConsoles, Density::iconOnly}) {
    applyDensity(density);
    rowWidths_[static_cast<std::size_t>(density)] = commands_->sizeHint().width();
  }
  applyDensity(Density::full);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

AppDetailHeader::Density AppDetailHeader::chooseDensity(int offered, const std::array<int, 4>& rowWidths) {
  for (std::size_t i = 0; i < rowWidths.size(); ++i) {
    if (rowWidths[i] <= offered) return static_cast<Density>(i);
  }
  return Density::iconOnly;
}

std::string AppDetailHeader::playConsoleURL(const AppSummary& app) {
  return ConsoleLinks::playConsole(app.androidApplicationId);
}

std::string AppDetailHeader::appStoreConnectURL(const std::optional<std::string>& ascAppId) {
  return ConsoleLinks::appStoreConnect(ascAppId);
}

QWidget* AppDetailHeader::buildIdentity(const AppSummary& app, StoreTargets targets) {
  auto* block = new QWidget(this);
  block->setObjectName(QStringLiteral("detail-header-identity"));
  auto* row = new QHBoxLayout(block);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);

  auto* back = new QToolButton(block);
  back->setObjectName(QStringLiteral("header-back"));
  back->setIcon(symbolIcon("chevron.left"));
  back->setFixedSize(32, 32);
  back->setAutoRaise(true);
  back->setToolTip(plainToolTip(localized("Back to Portfolio (Ctrl+[)")));
  back->setAccessibleName(headerLoc("Back to Portfolio"));
  back->setShortcut(QKeySequence(QStringLiteral("Ctrl+[")));
  connect(back, &QToolButton::clicked, this,
          [navigation = context_.navigation] { navigation->navigate(NavigationModel::Route::of(NavigationModel::Route::Kind::portfolio)); });
  row->addWidget(back);

  // The launcher icon decodes off the GUI thread; a placeholder symbol stands in meanwhile.
  auto* icon = new AsyncThumbnail(44, block);
  icon->setObjectName(QStringLiteral("detail-header-icon"));
  icon->setFixedSize(44, 44);
  icon->setAlignment(Qt::AlignCenter);
  if (app.iconPath) {
    icon->setPath(app.iconPath);
  } else {
    icon->setPixmap(symbolIcon("app").pixmap(44, 44));
  }
  row->addWidget(icon);

  auto* titles = new QVBoxLayout();
  titles->setSpacing(3);
  auto* titleLine = new QHBoxLayout();
  titleLine->setSpacing(8);
  auto* name = new PlainLabel(headerText(app.name), block);
  name->setObjectName(QStringLiteral("detail-header-name"));
  name->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
  name->setMinimumWidth(40);
  titleLine->addWidget(name);
  titleLine->addWidget(new PlatformBadgeRow(allowedPlatforms(app, targets), block));
  if (const auto version = AppVersionText::versionText(app, targets)) {
    auto* capsule = new PlainLabel(headerText(*version), block);
    capsule->setObjectName(QStringLiteral("detail-header-version"));
    capsule->setToolTip(plainToolTip(localized("Version (build)")));
    capsule->setStyleSheet(QStringLiteral("padding: 2px 8px; border-radius: 9px; background: rgba(127,127,127,0.12);"));
    titleLine->addWidget(capsule);
  }
  titleLine->addStretch();
  titles->addLayout(titleLine);

  auto* subtitle = new QHBoxLayout();
  subtitle->setSpacing(6);
  auto* id = new PlainLabel(headerText(app.id), block);
  id->setObjectName(QStringLiteral("detail-header-id"));
  id->setTextInteractionFlags(Qt::TextSelectableByMouse);
  id->setStyleSheet(QStringLiteral("font-family: monospace;"));
  subtitle->addWidget(id);
  subtitle->addWidget(new PlainLabel(QStringLiteral("·"), block));
  auto* path = new PlainLabel(block);
  path->setObjectName(QStringLiteral("detail-header-path"));
  path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  path->setToolTip(plainToolTip(app.path));
  path->setMinimumWidth(60);
  path->setText(path->fontMetrics().elidedText(headerText(app.path), Qt::ElideMiddle, 420));
  subtitle->addWidget(path, 1);
  titles->addLayout(subtitle);
  row->addLayout(titles, 1);
  return block;
}

QToolButton* AppDetailHeader::command(const char* title, const char* symbol, const char* help, const char* identifier) {
  auto* button = new QToolButton(commands_);
  button->setObjectName(QString::fromLatin1(identifier));
  button->setText(headerLoc(title));
  button->setIcon(symbolIcon(symbol));
  button->setToolTip(plainToolTip(localized(help)));
  button->setAccessibleName(headerLoc(title));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  commands_->layout()->addWidget(button);
  return button;
}

QWidget* AppDetailHeader::buildCommands(const AppSummary& app, StoreTargets targets) {
  commands_ = new QWidget(this);
  commands_->setObjectName(QStringLiteral("detail-header-commands"));
  auto* row = new QHBoxLayout(commands_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  const bool androidConsole = storeTargetsInclude(targets, Platform::android);
  const bool iosConsole = headerHasPlatform(app, Platform::ios) && storeTargetsInclude(targets, Platform::ios);

  struct AgentButton {
    AgentKind kind;
    const char* title;
    const char* symbol;
    const char* help;
    const char* identifier;
  };
  for (const AgentButton& entry :
       {AgentButton{AgentKind::claude, "Claude", "sparkles", "Open the embedded Claude Code session for this app",
                    "header-open-claude"},
        AgentButton{AgentKind::codex, "Codex", "terminal", "Open the embedded Codex session for this app",
                    "header-open-codex"}}) {
    auto* button = command(entry.title, entry.symbol, entry.help, entry.identifier);
    connect(button, &QToolButton::clicked, this,
            [services = context_.services, kind = entry.kind, id = app.id, path = app.path,
             pkg = app.androidApplicationId] {
              if (services) TerminalPanels::of(*services)->showPanel({kind, id, id, path, pkg, false});
            });
  }

  auto* support = command("Support", "bubble.left.and.text.bubble.right", "Customer-support skill handoffs", "header-support");
  auto* supportMenu = new QMenu(support);
  supportMenu->setObjectName(QStringLiteral("header-support-menu"));
  struct SupportItem {
    const char* title;
    const char* symbol;
    const char* identifier;
    std::function<void()> action;
  };
  for (const SupportItem& entry :
       {SupportItem{"Reply to a review…", "star", "support-reply-review", actions_.replyToReview},
        SupportItem{"Reply to a feature request…", "envelope", "support-reply-feature", actions_.replyToFeature},
        SupportItem{"Review inbox…", "tray", "support-review-inbox", actions_.openReviewInbox}}) {
    QAction* item = supportMenu->addAction(symbolIcon(entry.symbol), headerLoc(entry.title));
    item->setObjectName(QString::fromLatin1(entry.identifier));
    connect(item, &QAction::triggered, this, [action = entry.action] {
      if (action) action();
    });
  }
  support->setMenu(supportMenu);
  support->setPopupMode(QToolButton::InstantPopup);

  auto* files = command("Files", "folder.fill", "Show in Files — the arrow opens a terminal or the editor", "header-open-in");
  files->setPopupMode(QToolButton::MenuButtonPopup);
  const std::string path = app.path;
  connect(files, &QToolButton::clicked, this, [context = context_, path] {
    openInBackground(context, [services = context.services, path] { services->revealInFinder(path); }, {});
  });
  auto* openIn = new QMenu(files);
  openIn->setObjectName(QStringLiteral("header-open-in-menu"));
  openIn->setTitle(headerLoc("Open In"));
  QAction* reveal = openIn->addAction(symbolIcon("folder"), headerLoc("Show in Files"));
  reveal->setObjectName(QStringLiteral("open-in-finder"));
  connect(reveal, &QAction::triggered, files, &QToolButton::click);
  QAction* terminal = openIn->addAction(symbolIcon("terminal"), headerLoc("Open in Terminal"));
  terminal->setObjectName(QStringLiteral("open-in-terminal"));
  connect(terminal, &QAction::triggered, this, [context = context_, path] {
    openInBackground(context, [services = context.services, path] { services->openInTerminal(path); }, {});
  });
  QAction* editor = openIn->addAction(symbolIcon("chevron.left.forwardslash.chevron.right"), headerLoc("Open in Editor"));
  editor->setObjectName(QStringLiteral("open-in-editor"));
  connect(editor, &QAction::triggered, this, [services = context_.services, path] { services->openInEditor(path); });
  files->setMenu(openIn);

  if (androidConsole || iosConsole) {
    auto* separator = new QFrame(commands_);
    separator->setObjectName(QStringLiteral("detail-header-separator"));
    separator->setFrameShape(QFrame::VLine);
    separator->setFixedHeight(18);
    row->addWidget(separator);
  }
  if (androidConsole) {
    playConsole_ = command("Play Console", "play.fill", "Open Play Console in the browser", "header-play-console");
    const std::string url = playConsoleURL(app);
    connect(playConsole_, &QToolButton::clicked, this, [context = context_, url] {
      openInBackground(context, [url] { OpenIn::webPage(url); }, localized("Could not open the browser"));
    });
  }
  if (iosConsole) {
    appStoreConnect_ = command("App Store Connect", "apple.logo", "Open this app in App Store Connect",
                               "header-app-store-connect");
    if (!ascAppId_) {
      appStoreConnect_->setToolTip(
          plainToolTip(localized("Open App Store Connect (deep link unavailable — sync iOS state to enable)")));
    }
    const std::string url = appStoreConnectURL(ascAppId_);
    connect(appStoreConnect_, &QToolButton::clicked, this, [context = context_, url] {
      openInBackground(context, [url] { OpenIn::webPage(url); }, localized("Could not open the browser"));
    });
  }

  auto* more = command("More", "ellipsis", "More actions", "header-more");
  more->setToolButtonStyle(Qt::ToolButtonIconOnly);
  auto* moreMenu = new QMenu(more);
  moreMenu->setObjectName(QStringLiteral("header-more-menu"));
  QAction* remove = moreMenu->addAction(symbolIcon("trash"), headerLoc("Delete App…"));
  remove->setObjectName(QStringLiteral("header-delete-app"));
  connect(remove, &QAction::triggered, this, [this] {
    if (actions_.deleteApp) actions_.deleteApp();
  });
  more->setMenu(moreMenu);
  more->setPopupMode(QToolButton::InstantPopup);
  return commands_;
}

void AppDetailHeader::applyDensity(Density density) {
  density_ = density;
  const bool iconOnly = density == Density::iconOnly;
  for (const char* name : {"header-open-claude", "header-open-codex", "header-support", "header-open-in"}) {
    if (auto* button = commands_->findChild<QToolButton*>(QString::fromLatin1(name))) {
      button->setToolButtonStyle(iconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    }
  }
  const bool consoleTitles = density == Density::full || density == Density::shortConsoles;
  const bool shortTitles = density == Density::shortConsoles;
  // The arrow of a console button marks that it leaves the window.
  const QString arrow = consoleTitles ? QStringLiteral(" ↗") : QString();
  if (playConsole_) {
    playConsole_->setText(headerLoc(shortTitles ? "Google Play" : "Play Console") + arrow);
    playConsole_->setToolButtonStyle(consoleTitles ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
  }
  if (appStoreConnect_) {
    appStoreConnect_->setText(headerLoc(shortTitles ? "App Store" : "App Store Connect") + arrow);
    appStoreConnect_->setToolButtonStyle(consoleTitles ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
  }
  commands_->adjustSize();
}

void AppDetailHeader::place(int width) {
  const QMargins margins = contentsMargins();
  const int inner = std::max(0, width - margins.left() - margins.right());
  const int identityIdeal = identity_->sizeHint().width();
  const int fullRow = rowWidths_[0];
  commandsBelow_ = inner < std::min(leadingCap, identityIdeal) + spacing + fullRow;
  const Density chosen = commandsBelow_ ? chooseDensity(inner, rowWidths_) : Density::full;
  if (chosen != density_) applyDensity(chosen);
  const int commandsWidth = std::min(inner, rowWidths_[static_cast<std::size_t>(density_)]);
  const int commandsHeight = commands_->sizeHint().height();
  const int identityHeight = identity_->sizeHint().height();
  if (!commandsBelow_) {
    const int height = std::max(identityHeight, commandsHeight);
    identity_->setGeometry(margins.left(), margins.top() + (height - identityHeight) / 2,
                           inner - commandsWidth - spacing, identityHeight);
    commands_->setGeometry(margins.left() + inner - commandsWidth, margins.top() + (height - commandsHeight) / 2,
                           commandsWidth, commandsHeight);
  } else {
    identity_->setGeometry(margins.left(), margins.top(), inner, identityHeight);
    commands_->setGeometry(margins.left(), margins.top() + identityHeight + rowSpacing, commandsWidth, commandsHeight);
  }
}

int AppDetailHeader::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  const int inner = std::max(0, width - margins.left() - margins.right());
  const int identityHeight = identity_->sizeHint().height();
  const int commandsHeight = commands_->sizeHint().height();
  const bool below = inner < std::min(leadingCap, identity_->sizeHint().width()) + spacing + rowWidths_[0];
  const int body = below ? identityHeight + rowSpacing + commandsHeight : std::max(identityHeight, commandsHeight);
  return body + margins.top() + margins.bottom();
}

QSize AppDetailHeader::sizeHint() const {
  const QMargins margins = contentsMargins();
  const int width = std::min(leadingCap, identity_->sizeHint().width()) + spacing + rowWidths_[0] + margins.left() +
                    margins.right();
  return {width, heightForWidth(width)};
}

QSize AppDetailHeader::minimumSizeHint() const { return {200, heightForWidth(200)}; }

void AppDetailHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place(event->size().width());
  if (height() != heightForWidth(width())) updateGeometry();
}

// The openers block (a browser, a file manager): they run off the GUI thread and report failures
// as a toast; the container's openers post their own.
void AppDetailHeader::openInBackground(WindowContext context, std::function<void()> work, std::string failureTitle) {
  OffGuiRunner::shared().post([toasts = context.toasts, work = std::move(work),
                               failureTitle = std::move(failureTitle)](std::stop_token) {
    try {
      work();
    } catch (const std::exception& failure) {
      if (!failureTitle.empty()) toasts->show(ToastTone::err, failureTitle, std::string(failure.what()));
    }
  });
}

}  // namespace tw
