#include "Tidewell/Window/Screens/Portfolio/PortfolioHeader.hpp"

#include <QGridLayout>
#include <QResizeEvent>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "TWCore/AppID.hpp"
#include "Tidewell/Container/PortfolioRefreshMonitor.hpp"
#include "Tidewell/Container/PromptDelivery.hpp"
#include "Tidewell/Container/TerminalPanels.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

namespace {

QString headerText(const std::string& value) { return QString::fromStdString(value); }

QPushButton* headerCommandButton(const char* title, const char* symbol, const char* name, QWidget* parent) {
  auto* button = new QPushButton(symbolIcon(symbol), headerText(localized(title)), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

PortfolioHeader::PortfolioHeader(WindowContext context, QWidget* parent) : QWidget(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("portfolio-header"));
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(24, 16, 24, 12);
  grid_->setHorizontalSpacing(24);
  grid_->setVerticalSpacing(12);

  titleBlock_ = new QWidget(this);
  auto* titles = new QVBoxLayout(titleBlock_);
  titles->setContentsMargins(0, 0, 0, 0);
  titles->setSpacing(2);
  auto* title = new PlainLabel(headerText(localized("Portfolio")), titleBlock_);
  title->setObjectName(QStringLiteral("portfolio-title"));
  title->setFont(Theme::screenTitleFont());
  title->setAccessibleName(title->text());
  titles->addWidget(title);
  auto* subtitle = new PlainLabel(headerText(localized("Your apps, their store state and today's numbers.")), titleBlock_);
  subtitle->setFont(Theme::calloutFont());
  subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  titles->addWidget(subtitle);

  commands_ = new QWidget(this);
  commands_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* commands = new QHBoxLayout(commands_);
  commands->setContentsMargins(0, 0, 0, 0);
  commands->setSpacing(8);
  search_ = new QLineEdit(commands_);
  search_->setObjectName(QStringLiteral("portfolio-search"));
  search_->setPlaceholderText(headerText(localized("Filter by name, package, or id")));
  search_->setClearButtonEnabled(true);
  search_->setFixedWidth(220);
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& value) {
    if (onFilterEdited_) onFilterEdited_(value);
  });
  commands->addWidget(search_);
  auto* ask = headerCommandButton("Ask Your Agent", "bubble.left.and.text.bubble.right", "header-ask-agent", this);
  ask->setToolTip(plainToolTip(localized("Connect your AI agent and see what to say to it")));
  connect(ask, &QPushButton::clicked, this, [this] { context_.navigation->setConnectAgentRequested(true); });
  commands->addWidget(ask);
  agent_ = headerCommandButton("Claude", "sparkles", "header-portfolio-agent", this);
  connect(agent_, &QPushButton::clicked, this, [this] { openPortfolioAgent(); });
  commands->addWidget(agent_);
  auto* separator = new QWidget(this);
  separator->setFixedSize(1, 18);
  separator->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::cssColor(Theme::hairline())));
  commands->addWidget(separator);
  rescan_ = headerCommandButton("Rescan", "arrow.clockwise", "portfolio-rescan", this);
  rescan_->setAccessibleName(headerText(localized("Rescan portfolio")));
  connect(rescan_, &QPushButton::clicked, this, [this] {
    if (!context_.services || context_.services->isScanning()) return;
    OffGuiRunner::shared().post([services = context_.services](std::stop_token) { services->rescan(true); });
  });
  commands->addWidget(rescan_);
  rescanShortcut_ = new QShortcut(QKeySequence(QStringLiteral("Ctrl+R")), this);
  rescanShortcut_->setContext(Qt::WindowShortcut);
  rescanShortcut_->setEnabled(false);
  connect(rescanShortcut_, &QShortcut::activated, rescan_, [this] {
    if (rescan_->isEnabled()) rescan_->click();
  });
  refreshAll_ = headerCommandButton("Refresh All", "arrow.triangle.2.circlepath", "header-refresh-all", this);
  connect(refreshAll_, &QPushButton::clicked, this, [this] {
    if (context_.services && context_.services->portfolioRefresh) context_.services->portfolioRefresh->start();
  });
  commands->addWidget(refreshAll_);
  addApp_ = headerCommandButton("Add App", "plus", "header-add-app", this);
  addApp_->setToolTip(plainToolTip(localized("Scaffold a new Flutter app with flutter create")));
  Theme::styleButton(addApp_, Theme::ButtonKind::primary);
  connect(addApp_, &QPushButton::clicked, this, [this] {
    if (onAddApp_) onAddApp_();
  });
  commands->addWidget(addApp_);
  grid_->addWidget(titleBlock_, 0, 0);
  grid_->addWidget(commands_, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
  grid_->setColumnStretch(0, 1);
  update(true, false);
}

void PortfolioHeader::update(bool noRoots, bool storeKeysConfigured) {
  const auto config = context_.services ? context_.services->config() : std::nullopt;
  codex_ = config && config->effectiveCodingAgent() == "codex";
  agent_->setText(headerText(codex_ ? "Codex" : "Claude"));
  agent_->setIcon(symbolIcon(codex_ ? "terminal" : "sparkles"));
  agent_->setToolTip(plainToolTip(localized("Open a ") + (codex_ ? "Codex" : "Claude Code") +
                                  localized(" session at the portfolio root")));
  agent_->setEnabled(!noRoots);
  addApp_->setEnabled(!noRoots);

  const bool scanning = context_.services && context_.services->isScanning();
  rescan_->setEnabled(!scanning);
  rescan_->setToolTip(plainToolTip(scanning ? localized("Rescanning…") : localized("Re-walk the portfolio folders (Ctrl+R)")));

  const bool refreshing = context_.services && context_.services->portfolioRefresh &&
                          context_.services->portfolioRefresh->isActive();
  refreshAll_->setEnabled(!refreshing && storeKeysConfigured);
  refreshAll_->setToolTip(plainToolTip(
      !storeKeysConfigured ? localized("Add a Google Play or App Store Connect key first (Settings → Keys & credentials)")
      : refreshing         ? localized("A refresh is already running — progress is shown above the grid")
                           : localized("Force-pull live Play + ASC state for every app (5–15 min)")));
}

void PortfolioHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void PortfolioHeader::arrange(bool force) {
  const int needed = 48 + std::min(560, titleBlock_->sizeHint().width()) + 24 + commands_->sizeHint().width();
  const bool stacked = width() < needed;
  if (stacked == stacked_ && !force) return;
  stacked_ = stacked;
  grid_->removeWidget(commands_);
  if (stacked) {
    grid_->addWidget(commands_, 1, 0, 1, 2, Qt::AlignLeft | Qt::AlignVCenter);
  } else {
    grid_->addWidget(commands_, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
  }
}

void PortfolioHeader::setActive(bool active) {
  search_->setVisible(active);
  rescanShortcut_->setEnabled(active);
  arrange(true);  // the commands' width changed
}

void PortfolioHeader::setFilterText(const QString& value) {
  if (search_->text() != value) search_->setText(value);
}

void PortfolioHeader::openPortfolioAgent() {
  const auto config = context_.services ? context_.services->config() : std::nullopt;
  if (!config || config->portfolioRoots.empty()) return;
  TerminalPanels::of(*context_.services)->showPanel(
      {PromptDelivery::preferredAgent(config), std::string(AppID::portfolio),
       TW_L("portfolio", "Title of the portfolio-wide Claude session panel"),
       TWConfig::canonicalPath(config->portfolioRoots.front().path), std::nullopt, true});
}

}  // namespace tw
