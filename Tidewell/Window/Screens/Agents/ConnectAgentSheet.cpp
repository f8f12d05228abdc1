#include "Tidewell/Window/Screens/Agents/ConnectAgentSheet.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "Platform/UserDefaults.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/ConnectAgentEmbed.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Agents/ConnectAgentPanel.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

namespace {

QString sheetText(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

int ConnectAgentSheet::stepsLimit(std::optional<int> visibleScreenHeight) {
  if (!visibleScreenHeight) return 640;
  return std::max(360, *visibleScreenHeight - 260);
}

ConnectAgentSheet::ConnectAgentSheet(WindowContext context, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("connect-agent-sheet"));
  setWindowTitle(sheetText(localized("Connect Your Agent")));
  setModal(true);
  setFixedWidth(560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  auto* header = new QVBoxLayout;
  header->setSpacing(2);
  auto* title = new PlainLabel(sheetText(localized("Connect your AI agent")), this);
  title->setFont(Theme::sectionTitleFont());
  header->addWidget(title);
  auto* subtitle = new PlainLabel(
      sheetText(localized("Your agent sets up Tidewell and publishes your apps for you. Connect it once, then just ask.")),
      this);
  subtitle->setFont(Theme::calloutFont());
  subtitle->setWordWrap(true);
  subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  header->addWidget(subtitle);
  layout->addLayout(header);

  panel_ = new ConnectAgentPanel(std::move(context), "setup");
  panel_->setRendered([this] { panelChanged(); });
  steps_ = new QScrollArea(this);
  steps_->setObjectName(QStringLiteral("connect-agent-steps"));
  steps_->setFrameShape(QFrame::NoFrame);
  steps_->setWidgetResizable(true);
  steps_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  steps_->setWidget(panel_);
  layout->addWidget(steps_, 1);

  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  auto* later = new QPushButton(sheetText(localized("Later")), this);
  later->setObjectName(QStringLiteral("connect-agent-later"));
  later->setAutoDefault(false);
  connect(later, &QPushButton::clicked, this, &QDialog::reject);
  footer->addWidget(later);
  done_ = new QPushButton(sheetText(localized("Done")), this);
  done_->setObjectName(QStringLiteral("connect-agent-done"));
  Theme::styleButton(done_, Theme::ButtonKind::primary);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  footer->addWidget(done_);
  layout->addLayout(footer);
  panelChanged();
}

void ConnectAgentSheet::panelChanged() {
  done_->setEnabled(panel_->model().isConnected());
  // A short panel shows whole; a tall one scrolls inside a sheet that still fits the screen.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int limit = stepsLimit(screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt);
  steps_->setFixedHeight(std::min(limit, panel_->sizeHint().height()));
}

void presentConnectAgentOnRequest(WindowContext context, QWidget* window) {
  auto navigation = context.navigation;
  if (!navigation) return;
  QPointer<QWidget> owner(window);
  // The observer holds nothing that owns the navigation model, and leaves with the window.
  const auto token = navigation->addObserver([context, owner](NavigationModel::Field field) {
    if (field != NavigationModel::Field::connectAgentRequested || !owner) return;
    auto& model = *context.navigation;
    if (!model.connectAgentRequested()) return;
    model.setConnectAgentRequested(false);
    auto* sheet = new ConnectAgentSheet(context, owner);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Closed once, by any means: the sheet never offers itself again unasked.
    QObject::connect(sheet, &QDialog::finished, sheet, [defaults = context.defaults] {
      if (defaults) defaults->set(std::string(kConnectAgentDismissedKey), JSONValue(true));
    });
    sheet->open();
  });
  QObject::connect(window, &QObject::destroyed, [weak = std::weak_ptr<NavigationModel>(navigation), token] {
    if (auto model = weak.lock()) model->removeObserver(token);
  });
}

void installConnectAgentPanelMaker() {
  ConnectAgentEmbed::install([](const WindowContext& context, const std::string& place,
                                std::function<void()> registeredChanged, QWidget* parent) -> QWidget* {
    auto* panel = new ConnectAgentPanel(context, place, parent);
    panel->setRegisteredChanged(std::move(registeredChanged));
    return panel;
  });
}

}  // namespace tw
