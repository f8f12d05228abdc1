#include "Tidewell/Window/Screens/Run/RunTab.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include "TWCore/Localization.hpp"
#include "TWDomain/AppSummary.hpp"
#include "Tidewell/Window/Kit/Controls/ControlEnvironment.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/AppDetail/AppCheckTokenPanel.hpp"
#include "Tidewell/Window/Screens/Run/DeviceDropdown.hpp"
#include "Tidewell/Window/Screens/Run/RunConsoleColumn.hpp"
#include "Tidewell/Window/Screens/Run/RunTabModel.hpp"
#include "Tidewell/Window/Screens/Run/RunTabModels.hpp"
#include "Tidewell/Window/Screens/Run/RunTabTexts.hpp"
#include "Tidewell/Window/Screens/Run/SlowFramesPanel.hpp"

namespace tw {

namespace {

QString tabText(const std::string& text) { return QString::fromStdString(text); }

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

QLabel* caption(const std::string& text, QWidget* parent) {
  auto* label = new PlainLabel(tabText(text), parent);
  label->setFont(Theme::calloutFont());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Theme::secondaryText());
  label->setPalette(palette);
  return label;
}

QWidget* captioned(const std::string& title, QWidget* control, QWidget* parent) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(caption(title, column));
  layout->addWidget(control, 0, Qt::AlignLeft);
  return column;
}

QPushButton* button(const char* objectName, const char* symbol, Theme::ButtonKind kind, QWidget* parent) {
  auto* made = new QPushButton(parent);
  made->setObjectName(objectName);
  made->setIcon(symbolIcon(symbol));
  Theme::styleButton(made, kind);
  return made;
}

// The button keeps the width of its widest title, so the row does not jump as titles change.
void reserveWidth(QPushButton* target, const QStringList& titles) {
  int widest = 0;
  for (const auto& title : titles) widest = std::max(widest, target->fontMetrics().horizontalAdvance(title));
  target->setMinimumWidth(widest + target->iconSize().width() + 36);
}

void shortcut(QWidget* owner, const QKeySequence& keys, QPushButton* target) {
  // Within the tab only: the rest of the window keeps these keys.
  auto* made = new QShortcut(keys, owner);
  made->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(made, &QShortcut::activated, target, [target] {
    if (target->isVisible() && target->isEnabled()) target->click();
  });
}

}  // namespace

RunTab::RunTab(const WindowContext& context, const AppSummary& app, QWidget* parent)
    : QWidget(parent), model_(RunTabModels::of(context).model(app)) {
  setObjectName("run-tab");
  auto* body = new QVBoxLayout(this);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(buildHeader());
  body->addWidget(divider(Qt::Horizontal, this));

  auto* tokenHolder = new QWidget(this);
  tokenRegion_ = new QVBoxLayout(tokenHolder);
  tokenRegion_->setContentsMargins(0, 0, 0, 0);
  tokenRegion_->setSpacing(0);
  body->addWidget(tokenHolder);

  auto* consoleRow = new QHBoxLayout;
  consoleRow->setSpacing(0);
  console_ = new RunConsoleColumn(model_, this);
  consoleRow->addWidget(console_, 1);
  framesDivider_ = divider(Qt::Vertical, this);
  consoleRow->addWidget(framesDivider_);
  frames_ = new SlowFramesPanel(model_, this);
  consoleRow->addWidget(frames_);
  body->addLayout(consoleRow, 1);

  lastErrorRegion_ = new QWidget(this);
  auto* errorLayout = new QVBoxLayout(lastErrorRegion_);
  errorLayout->setContentsMargins(0, 0, 0, 0);
  errorLayout->setSpacing(0);
  errorLayout->addWidget(divider(Qt::Horizontal, lastErrorRegion_));
  lastError_ = new RunLastErrorPanel(model_, lastErrorRegion_);
  errorLayout->addWidget(lastError_);
  body->addWidget(lastErrorRegion_);

  shortcut(this, QKeySequence(Qt::CTRL | Qt::Key_R), run_);
  shortcut(this, QKeySequence(Qt::CTRL | Qt::Key_Period), stop_);
  shortcut(this, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_R), hotReload_);
  shortcut(this, QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_R), hotRestart_);

  connect(&model_, &RunTabModel::changed, this, &RunTab::scheduleRender);
  connect(&RunTabModels::of(context), &RunTabModels::devicesChanged, this, [this] {
    if (isVisible()) model_.refreshDevices();
  });
  render();
}

RunTab::~RunTab() = default;

QWidget* RunTab::buildHeader() {
  auto* header = new QWidget(this);
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(24, 16, 24, 12);
  column->setSpacing(12);

  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(12);
  titleRow->addWidget(new CardTitle(TW_L("Run on a device", "Run tab title"), "play.fill",
                                    Theme::toneColor(Theme::Tone::positive),
                                    TW_L("Pick a device and a build mode, then start flutter run.", "Run tab subtitle"),
                                    header),
                      1);
  titleRow->addSpacing(12);
  auto* controls = new QHBoxLayout;
  controls->setSpacing(8);
  badge_ = new StatusBadge(QString(), Theme::Tone::neutral, std::nullopt, header);
  badge_->setObjectName("run-status");
  controls->addWidget(badge_);
  stop_ = button("run-stop", "stop.fill", Theme::ButtonKind::destructive, header);
  reserveWidth(stop_, {tabText(TW_L("Stopping…", "Stop button")), tabText(TW_L("Stop", "Stop button"))});
  connect(stop_, &QPushButton::clicked, this, [this] { model_.stop(); });
  controls->addWidget(stop_);
  profile_ = button("run-profile", "bolt.fill", Theme::ButtonKind::secondary, header);
  reserveWidth(profile_, {tabText(TW_L("Starting…", "Run button")),
                          tabText(TW_L("Profile", "Button: run the app in Flutter's profile mode"))});
  connect(profile_, &QPushButton::clicked, this, [this] { model_.start(RunMode::profile); });
  controls->addWidget(profile_);
  run_ = button("run-start", "play.fill", Theme::ButtonKind::primary, header);
  reserveWidth(run_, {tabText(TW_L("Starting…", "Run button")), tabText(RunTabTexts::runTitle(RunMode::debug)),
                      tabText(RunTabTexts::runTitle(RunMode::profile)), tabText(RunTabTexts::runTitle(RunMode::release))});
  connect(run_, &QPushButton::clicked, this, [this] { model_.start(model_.pickedMode()); });
  controls->addWidget(run_);
  titleRow->addLayout(controls);
  column->addLayout(titleRow);

  auto* pickers = new QHBoxLayout;
  pickers->setSpacing(24);
  devices_ = new DeviceDropdown(model_, header);
  pickers->addWidget(captioned(TW_L("Device", "Run tab caption"), devices_, header), 0, Qt::AlignBottom);
  mode_ = new SegmentedPicker(
      tabText(TW_L("Build mode", "Run tab picker")),
      Binding<QVariant>{[this] { return QVariant(static_cast<int>(model_.effectiveMode())); },
                        [this](const QVariant& value) { model_.setPickedMode(static_cast<RunMode>(value.toInt())); }},
      {{QStringLiteral("debug"), static_cast<int>(RunMode::debug)},
       {QStringLiteral("profile"), static_cast<int>(RunMode::profile)},
       {QStringLiteral("release"), static_cast<int>(RunMode::release)}},
      header);
  mode_->setObjectName("run-mode");
  ControlEnvironment::setLabelsHidden(mode_, true);  // the caption stands above it
  ControlEnvironment::setSegmentedFillsWidth(mode_, true);
  mode_->track()->setFixedWidth(240);
  pickers->addWidget(captioned(TW_L("Build mode", "Run tab caption"), mode_, header), 0, Qt::AlignBottom);
  std::vector<PickerOption> rates;
  for (int hz : RunTabTexts::refreshRates) rates.push_back({QString::number(hz) + QStringLiteral("Hz"), hz});
  rate_ = new SegmentedPicker(tabText(TW_L("Refresh rate", "Run tab picker")),
                              Binding<QVariant>{[this] { return QVariant(model_.pickedHz()); },
                                                [this](const QVariant& value) { model_.setPickedHz(value.toInt()); }},
                              rates, header);
  rate_->setObjectName("run-refresh-rate");
  ControlEnvironment::setLabelsHidden(rate_, true);
  ControlEnvironment::setSegmentedFillsWidth(rate_, true);
  rate_->track()->setFixedWidth(140);  // "120Hz" fits at this font
  rateColumn_ = captioned(TW_L("Refresh rate", "Run tab caption"), rate_, header);
  pickers->addWidget(rateColumn_, 0, Qt::AlignBottom);
  pickers->addStretch(1);
  column->addLayout(pickers);
  column->addWidget(buildLiveActions());
  return header;
}

QWidget* RunTab::buildLiveActions() {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(caption(TW_L("Live actions", "Run tab caption"), row));
  layout->addSpacing(4);
  hotReload_ = button("run-hot-reload", "arrow.clockwise", Theme::ButtonKind::secondary, row);
  hotReload_->setText(tabText(TW_L("Hot reload", "Run tab button")));
  hotReload_->setToolTip(plainToolTip(TW_L(
      "Hot reload (key: r) — re-injects your changed Dart source into the running app and re-runs build(). State is "
      "preserved. Use after editing a UI file.",
      "Hot reload help")));
  connect(hotReload_, &QPushButton::clicked, this, [this] { model_.hotReload(); });
  layout->addWidget(hotReload_);
  hotRestart_ = button("run-hot-restart", "bolt", Theme::ButtonKind::secondary, row);
  hotRestart_->setText(tabText(TW_L("Hot restart", "Run tab button")));
  hotRestart_->setToolTip(plainToolTip(TW_L(
      "Hot restart (key: R) — rebuilds the widget tree from scratch but keeps the VM alive. State is reset. Use when "
      "changing initState/main/global state, or after a hot reload looks wrong.",
      "Hot restart help")));
  connect(hotRestart_, &QPushButton::clicked, this, [this] { model_.hotRestart(); });
  layout->addWidget(hotRestart_);
  auto* separator = divider(Qt::Vertical, row);
  separator->setFixedHeight(16);
  layout->addWidget(separator);
  scan_ = button("run-appcheck-scan", "eye", Theme::ButtonKind::secondary, row);
  reserveWidth(scan_, {tabText(TW_L("App Check token", "Run tab button")), tabText(TW_L("Scanning…", "Run tab button"))});
  connect(scan_, &QPushButton::clicked, this, [this] { model_.startTokenScan(); });
  layout->addWidget(scan_);
  modeNote_ = new PlainLabel(row);
  modeNote_->setObjectName("run-mode-note");
  modeNote_->setFont(Theme::calloutFont());
  layout->addWidget(modeNote_);
  layout->addStretch(1);
  return row;
}

void RunTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.onAppear();
}

void RunTab::scheduleRender() {
  if (renderScheduled_) return;
  renderScheduled_ = true;
  QTimer::singleShot(0, this, [this] { renderIfScheduled(); });
}

void RunTab::renderIfScheduled() {
  if (!renderScheduled_) return;
  renderScheduled_ = false;
  render();
}

void RunTab::render() {
  const bool live = model_.isLive();
  const auto badge = RunTabTexts::statusBadge(model_.runStatus());
  badge_->setContent(tabText(badge.text), badge.tone, badge.symbol);

  stop_->setVisible(live);
  stop_->setEnabled(!model_.isStopping());
  stop_->setText(tabText(model_.isStopping() ? TW_L("Stopping…", "Stop button") : TW_L("Stop", "Stop button")));
  profile_->setVisible(!live);
  run_->setVisible(!live);
  profile_->setEnabled(model_.canStart());
  run_->setEnabled(model_.canStart());
  const auto starting = model_.startingMode();
  profile_->setText(tabText(starting == RunMode::profile ? TW_L("Starting…", "Run button")
                                                   : TW_L("Profile", "Button: run the app in Flutter's profile mode")));
  run_->setText(tabText(starting && *starting == model_.pickedMode() ? TW_L("Starting…", "Run button")
                                                               : RunTabTexts::runTitle(model_.pickedMode())));
  profile_->setToolTip(plainToolTip(RunTabTexts::profileHelp(model_)));
  run_->setToolTip(plainToolTip(RunTabTexts::runHelp(model_)));

  devices_->render();
  mode_->refresh();
  mode_->setEnabled(!live);
  mode_->setToolTip(plainToolTip(RunTabTexts::modeDescription(model_.effectiveMode())));
  const bool profile = model_.effectiveMode() == RunMode::profile;
  rateColumn_->setVisible(profile);
  rate_->refresh();
  rate_->setEnabled(!live);
  rate_->setToolTip(plainToolTip(RunTabTexts::refreshRateHelp(model_)));

  const bool hot = RunTabTexts::hotActionsAvailable(model_);
  hotReload_->setEnabled(hot);
  hotRestart_->setEnabled(hot);
  scan_->setText(tabText(model_.scanInFlight() ? TW_L("Scanning…", "Run tab button") : TW_L("App Check token", "Run tab button")));
  scan_->setEnabled(model_.canScan());
  scan_->setToolTip(plainToolTip(RunTabTexts::scanHelp(model_)));
  const auto note = RunTabTexts::modeNote(model_);
  modeNote_->setVisible(note.has_value());
  modeNote_->setText(tabText(note.value_or("")));
  QPalette palette = modeNote_->palette();
  palette.setColor(QPalette::WindowText, live ? Theme::toneColor(Theme::Tone::caution) : Theme::tertiaryText());
  modeNote_->setPalette(palette);
  modeNote_->setToolTip(live && note ? plainToolTip(RunTabTexts::modeDescription(RunMode::release)) : QString());

  console_->render();
  renderPanels();
}

void RunTab::renderPanels() {
  if (model_.tokenPanelOpen() && !tokenPanel_) {
    tokenPanel_ = new AppCheckTokenPanel(model_, this);
    tokenRegion_->addWidget(tokenPanel_);
    auto* line = divider(Qt::Horizontal, this);
    line->setObjectName("run-token-divider");
    tokenRegion_->addWidget(line);
  } else if (!model_.tokenPanelOpen() && tokenPanel_) {
    while (auto* item = tokenRegion_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    tokenPanel_ = nullptr;
  }
  const bool frames = model_.effectiveMode() == RunMode::profile || model_.hasSlowFrames();
  framesDivider_->setVisible(frames);
  frames_->setVisible(frames);
  if (frames) frames_->render();
  lastErrorRegion_->setVisible(model_.showsLastError());
  lastError_->render();
}

}  // namespace tw
