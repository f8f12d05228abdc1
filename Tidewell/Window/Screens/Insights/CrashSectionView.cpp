#include "Tidewell/Window/Screens/Insights/CrashSectionView.hpp"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/Analytics/PortfolioCrashSnapshot.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/AskAgentTarget.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/Insight/PlatformColors.hpp"
#include "Tidewell/Window/Kit/NeedsReauthView.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/StatBlock.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Insights/AnalyticsNotConnected.hpp"
#include "Tidewell/Window/Screens/Insights/CrashDetailModal.hpp"
#include "Tidewell/Window/Screens/Insights/CrashSectionModel.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

namespace tw {

namespace {

QLabel* crashText(const QString& text, const QFont& font, const QColor& colour, QWidget* parent, const char* name = "") {
  auto* label = new PlainLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
  return label;
}

QFont crashMonoCaption() {
  QFont font = Theme::captionFont();
  font.setFamily(Theme::codeValueFont().family());
  return font;
}

QColor crashWithAlpha(QColor colour, double alpha) {
  colour.setAlphaF(static_cast<float>(alpha));
  return colour;
}

QPushButton* crashLinkButton(const QString& text, const char* identifier, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(identifier));
  button->setFont(Theme::captionFont());
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

// A crash's row: a tap anywhere or Return while focused opens its detail.
class CrashRow final : public QWidget {
 public:
  CrashRow(std::function<void()> select, QWidget* parent) : QWidget(parent), select_(std::move(select)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) select_();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      select_();
      event->accept();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  std::function<void()> select_;
};

// The dashed frame of the set-up guides.
QFrame* crashGuideFrame(const QColor& border, const char* identifier) {
  auto* frame = new QFrame();
  frame->setObjectName(QString::fromLatin1(identifier));
  frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px dashed %2; border-radius: 4px; }")
                           .arg(QString::fromLatin1(identifier), Theme::cssColor(crashWithAlpha(border, 0.6))));
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(8);
  return frame;
}

QHBoxLayout* crashGuideTitle(const std::string& title, const std::optional<std::string>& project, QWidget* parent) {
  auto* row = new QHBoxLayout();
  row->setSpacing(6);
  QFont font = crashMonoCaption();
  font.setWeight(QFont::DemiBold);
  row->addWidget(crashText(QString::fromStdString(title), font, parent->palette().color(QPalette::WindowText), parent));
  if (project)
    row->addWidget(crashText(QString::fromStdString("(" + *project + ")"), Theme::captionFont(), Theme::tertiaryText(), parent,
                             "analytics-crashes-project"));
  row->addStretch(1);
  return row;
}

QLabel* crashWrapped(const std::string& text, QWidget* parent) {
  auto* label = crashText(QString::fromStdString(text), Theme::calloutFont(), Theme::secondaryText(), parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

bool crashOpensAsPage(const std::optional<std::string>& url) {
  if (!url) return false;
  const QUrl parsed(QString::fromStdString(*url), QUrl::StrictMode);
  return parsed.isValid() && parsed.scheme() == QStringLiteral("https") && !parsed.host().isEmpty();
}

}  // namespace

QWidget* makeCrashPlatformPill(const std::string& platform, QWidget* parent) {
  const bool android = crashIsAndroid(platform);
  const QColor colour = android ? androidColor() : iosColor();
  auto* pill = new PlainLabel(android ? QStringLiteral("Android") : QStringLiteral("iOS"), parent);
  pill->setObjectName(QStringLiteral("crash-platform-pill"));
  QFont font;
  font.setPointSizeF(9);
  font.setWeight(QFont::DemiBold);
  pill->setFont(font);
  pill->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 3px; padding: 1px 4px;")
                          .arg(Theme::cssColor(colour)));
  pill->setAccessibleName(QStringLiteral("platform ") + QString::fromStdString(platform).toLower());
  return pill;
}

QWidget* makeCrashTableSkeleton(QWidget* parent) {
  static const double fractions[] = {0.62, 0.46, 0.74, 0.55, 0.68, 0.41, 0.58};
  auto* skeleton = new SkeletonCanvas(
      QString::fromStdString(localized("Loading crashes")),
      [](double width) {
        SkeletonShapes::Pieces pieces;
        const auto bar = [&](double x, double y, double w, double h) {
          pieces.push_back({QRectF(x, y, w, h), SkeletonShapes::barRadius(h), 1, std::nullopt, false});
        };
        const double fixed = 30 + 26 + 40 + 50 + 4 * 12;
        const double first = std::max(20.0, width - fixed);
        double x = 0;
        bar(0, (13 - 6) / 2.0, first * 0.2, 6);
        x = first + 12;
        for (double cell : {30.0, 26.0, 40.0, 50.0}) {
          bar(x, (13 - 6) / 2.0, cell, 6);
          x += cell + 12;
        }
        double top = 13 + 4;
        const double titleWidth = std::max(20.0, width - (30 + 26 + 44 + 50 + 4 * 12));
        for (int line = 0; line < 5; ++line) {
          bar(0, top + (17 - 12) / 2.0, 30, 12);
          bar(36, top + (17 - 9) / 2.0, (titleWidth - 36) * fractions[line % 7], 9);
          x = titleWidth + 12;
          bar(x, top + 4, 30, 9);
          x += 42;
          bar(x, top + 4, 26, 9);
          x += 38;
          pieces.push_back({QRectF(x, top + 1.5, 44, 14), 7, 1, std::nullopt, false});
          x += 56;
          bar(x, top + 4, 50, 9);
          top += 17 + 4;
        }
        bar(0, top + 5, 64, 8);
        return pieces;
      },
      true, parent);
  skeleton->setObjectName(QStringLiteral("crash-table-skeleton"));
  return skeleton;
}

CrashSectionView::CrashSectionView(std::shared_ptr<CrashSectionModel> model, InsightCardEnv env, QWidget* parent)
    : QFrame(parent), model_(std::move(model)), env_(std::move(env)) {
  setObjectName(QStringLiteral("analytics-crashes"));
  auto* column = new QVBoxLayout(this);
  column->setSpacing(12);
  Theme::applyCardLook(this, 14);

  auto* title = new QWidget(this);
  auto* titleRow = new QHBoxLayout(title);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->setSpacing(8);
  titleRow->addWidget(new CardTitle(localized("Top crashes (last 7d)"), "exclamationmark.triangle.fill",
                                    Theme::toneColor(Theme::Tone::critical), std::nullopt, title));
  versionBadge_ = new StatusBadge(QString(), Theme::Tone::neutral, std::nullopt, title);
  versionBadge_->setObjectName(QStringLiteral("analytics-crashes-current-version"));
  titleRow->addWidget(versionBadge_);
  titleRow->addStretch(1);

  auto* controls = makeInsightControls(this);
  diagnose_ = new QPushButton(controls);
  diagnose_->setObjectName(QStringLiteral("analytics-crashes-diagnose"));
  diagnose_->setIcon(symbolIcon("sparkles"));
  Theme::styleButton(diagnose_, Theme::ButtonKind::secondary);
  connect(diagnose_, &QPushButton::clicked, this, [this] {
    model_->diagnose();
    refreshDiagnose();
  });
  controls->layout()->addWidget(diagnose_);
  refresh_ = makeInsightRefreshButton("analytics-crashes-refresh", controls);
  refresh_->setAccessibleName(QString::fromStdString(localized("Refresh crashes")));
  refresh_->setToolTip(plainToolTip(localized("Re-read the crash list now (drops the 30-minute cache)")));
  connect(refresh_, &QAbstractButton::clicked, this, [this] { model_->refresh(); });
  controls->layout()->addWidget(refresh_);
  column->addWidget(new PanelHeader(title, controls, this));

  content_ = new QWidget();
  new QVBoxLayout(content_);
  content_->layout()->setContentsMargins(0, 0, 0, 0);
  swap_ = new SkeletonSwap(makeCrashTableSkeleton(), content_, this);
  column->addWidget(swap_, 1);
  if (env_.bridge)
    connect(env_.bridge, &MainQueueBridge::servicesChanged, this, [this](int) { refreshDiagnose(); });
  observer_ = model_->addObserver([this] {
    render();
    followSelection();
  });
  render();
}

CrashSectionView::~CrashSectionView() {
  model_->removeObserver(observer_);
  delete detail_;
}

void CrashSectionView::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  model_->appeared();
}

void CrashSectionView::refreshDiagnose() {
  const auto& data = model_->data();
  diagnose_->setVisible(data && data->status == "ok" && data->crashes && !data->crashes->empty());
  const bool inFlight = model_->diagnoseInFlight();
  const std::string agent = model_->agentName();
  diagnose_->setEnabled(!inFlight);
  diagnose_->setText(QString::fromStdString(localized("diagnose with ") + agent));
  diagnose_->setToolTip(plainToolTip(localized("Inject /kel-firebase-crashlytics-fixes into the embedded ") + agent +
                                     localized(" session")));
}

void CrashSectionView::render() {
  refresh_->setEnabled(!model_->isLoading());
  const auto& data = model_->data();
  versionBadge_->setVisible(data && data->currentVersion);
  if (data && data->currentVersion)
    versionBadge_->setContent(QString::fromStdString(localized("current version ") + *data->currentVersion), Theme::Tone::neutral);
  refreshDiagnose();
  const bool waiting = !data && !model_->loadError();
  swap_->setLoading(waiting);
  swap_->setMinimumHeight(waiting ? 160 : 0);
  if (waiting) return;
  const Shown shown{data, model_->loadError(), model_->expanded(), model_->isLoading()};
  if (rendered_ == shown) return;
  rendered_ = shown;
  QLayout* layout = content_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  layout->addWidget(stateContent());
  static_cast<QVBoxLayout*>(layout)->addStretch(1);  // the content hangs from the top
}

QWidget* CrashSectionView::stateContent() {
  if (const auto& error = model_->loadError()) {
    auto* row = new QWidget();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(makeInsightErrorText(*error, row), 1);
    auto* retry = crashLinkButton(QString::fromStdString(localized("retry")), "analytics-crashes-retry", row);
    connect(retry, &QPushButton::clicked, this, [this] { model_->load(); });
    line->addWidget(retry);
    return row;
  }
  const CrashesResponse& data = *model_->data();
  const AppSummary& app = model_->app();
  if (data.status == "needs_crashlytics_export") {
    QFrame* guide = crashGuideFrame(Theme::toneColor(Theme::Tone::caution), "analytics-crashes-export-guide");
    auto* column = static_cast<QVBoxLayout*>(guide->layout());
    column->addLayout(crashGuideTitle(localized("Crashlytics → BigQuery export not enabled"), data.firebaseProjectId, guide));
    column->addWidget(crashWrapped(data.detail.value_or(localized("Click below to open the Firebase Console, then click "
                                                                  "BigQuery → Link and toggle Crashlytics on.")),
                                   guide));
    auto* steps = new QVBoxLayout();
    steps->setSpacing(3);
    for (const char* step : {"1. Open the Firebase Console → Integrations page (button below).",
                             "2. Find the **BigQuery** card and click **Link**.",
                             "3. Toggle **Crashlytics** on. Optional: also toggle **Stream export** for near-real-time data.",
                             "4. Wait for the first crash event (or up to 24h on daily export), then click ↻ above."}) {
      // The window's own steps: only their **bold** words are markup.
      QString html = QString::fromStdString(localized(step)).toHtmlEscaped();
      html.replace(QRegularExpression(QStringLiteral("\\*\\*(.+?)\\*\\*")), QStringLiteral("<b>\\1</b>"));
      auto* text = new QLabel(html, guide);
      text->setTextFormat(Qt::RichText);
      text->setWordWrap(true);
      text->setFont(Theme::calloutFont());
      text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
      text->setObjectName(QStringLiteral("analytics-crashes-step"));
      steps->addWidget(text);
    }
    column->addLayout(steps);
    if (crashOpensAsPage(data.consoleIntegrationsUrl)) {
      auto* open = crashLinkButton(QString::fromStdString(localized("open Firebase Console")), "analytics-crashes-open-console", guide);
      open->setIcon(symbolIcon("bolt"));
      connect(open, &QPushButton::clicked, this, [url = *data.consoleIntegrationsUrl] { openWebPageInBackground(url); });
      column->addWidget(open, 0, Qt::AlignLeft);
    }
    column->addWidget(crashText(QString::fromStdString(localized("Crashes before the toggle is flipped are NOT backfilled — only "
                                                                 "events from then on appear in BigQuery.")),
                                Theme::captionFont(), Theme::tertiaryText(), guide));
    column->addWidget(new AskAgentButton(AskAgentTarget{SetupTask::crashReports, app, "analytics-crashes", false},
                                         localized("Ask Your Agent"), guide),
                      0, Qt::AlignLeft);
    return guide;
  }
  if (data.status == "awaiting_first_event") {
    QFrame* guide = crashGuideFrame(Theme::toneColor(Theme::Tone::info), "analytics-crashes-waiting");
    auto* column = static_cast<QVBoxLayout*>(guide->layout());
    auto* title = crashGuideTitle(localized("BigQuery linked — waiting for first crash event"), data.firebaseProjectId, guide);
    auto* symbol = new PlainLabel(guide);
    symbol->setPixmap(Theme::tintedSymbol("info.circle", Theme::toneColor(Theme::Tone::info), 12));
    title->insertWidget(0, symbol);
    column->addLayout(title);
    column->addWidget(crashWrapped(
        data.detail.value_or(localized("BigQuery export is linked. The per-app table will appear in BigQuery once the first "
                                       "crash event arrives — ≤24h on daily export, minutes on Stream export.")),
        guide));
    if (crashOpensAsPage(data.consoleIntegrationsUrl)) {
      auto* link = crashLinkButton(QString::fromStdString(localized("switch to Stream export for faster delivery →")),
                                   "analytics-crashes-stream-export", guide);
      link->setFont(Theme::calloutFont());
      link->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::info))));
      connect(link, &QPushButton::clicked, this, [url = *data.consoleIntegrationsUrl] { openWebPageInBackground(url); });
      column->addWidget(link, 0, Qt::AlignLeft);
    }
    return guide;
  }
  if (data.status == "needs_reauth") return new NeedsReauthView(NeedsReauthView::Deps::live(env_.services), data.detail);
  if (data.status == "error") {
    if (meansNotConnected(data.detail)) return makeAnalyticsNotConnected("analytics-crashes", app, env_.navigation);
    return makeInsightErrorText(AppCrashError::displayMessage(data.detail).value_or(localized("Unknown error")), nullptr);
  }
  if (!data.crashes || data.crashes->empty())
    return makeAnalyticsEmptyState(
        "info.circle", localized("No fatal crashes in the last 7 days"),
        localized("Crashlytics → BigQuery export is enabled and the per-app table exists, but no FATAL events have arrived "
                  "in the trailing 7-day window. Either nothing is breaking or your traffic is too low to produce one yet."),
        std::optional<AskAgentTarget>());
  return crashTable();
}

QWidget* CrashSectionView::crashTable() {
  const CrashesResponse& data = *model_->data();
  auto* table = new QWidget();
  table->setObjectName(QStringLiteral("analytics-crashes-table"));
  auto* column = new QVBoxLayout(table);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(4);
  QFont headerFont = Theme::captionFont();
  headerFont.setWeight(QFont::Medium);
  int columnIndex = 0;
  for (const char* heading : {"title", "events", "users", "version", "latest"}) {
    auto* label = crashText(QString::fromStdString(localized(heading)).toUpper(), headerFont, Theme::tertiaryText(), table);
    grid->addWidget(label, 0, columnIndex, (columnIndex == 1 || columnIndex == 2) ? Qt::AlignRight : Qt::AlignLeft);
    ++columnIndex;
  }
  const auto now = std::chrono::system_clock::now();
  int row = 1;
  for (const CrashItem& crash : model_->visibleCrashes()) {
    // One focusable row over the whole line; its cells sit in the grid above it.
    auto* hit = new CrashRow([this, crash] { model_->select(crash); }, table);
    hit->setObjectName(QString::fromStdString("analytics-crash-row-" + AXID::slug(crash.issueId)));
    hit->setAccessibleName(QString::fromStdString(localized("view crash ") + crash.title));
    grid->addWidget(hit, row, 0, 1, 5);
    auto* titleCell = new QWidget(table);
    titleCell->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* titleRow = new QHBoxLayout(titleCell);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(makeCrashPlatformPill(crash.platform, titleCell));
    auto* title = crashText(QString::fromStdString(crash.title), crashMonoCaption(), palette().color(QPalette::WindowText), titleCell,
                            "analytics-crash-title");
    title->setToolTip(plainToolTip(crash.title));
    titleRow->addWidget(title, 1);
    grid->addWidget(titleCell, row, 0);
    const auto cell = [&](QWidget* widget, int at, Qt::Alignment alignment) {
      widget->setAttribute(Qt::WA_TransparentForMouseEvents);
      grid->addWidget(widget, row, at, alignment);
    };
    cell(crashText(QLocale().toString(static_cast<qlonglong>(crash.eventCount)), Theme::calloutFont(),
                   palette().color(QPalette::WindowText), table, "analytics-crash-events"),
         1, Qt::AlignRight | Qt::AlignVCenter);
    cell(crashText(QLocale().toString(static_cast<qlonglong>(crash.userCount)), Theme::calloutFont(), Theme::secondaryText(), table),
         2, Qt::AlignRight | Qt::AlignVCenter);
    if (!crash.version || crash.version->empty()) {
      QFont italic = Theme::captionFont();
      italic.setItalic(true);
      cell(crashText(QStringLiteral("—"), italic, Theme::tertiaryText(), table, "analytics-crash-version"), 3, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
      const bool current = data.currentVersion && *data.currentVersion == *crash.version;
      const QColor colour = current ? Theme::toneColor(Theme::Tone::positive) : Theme::secondaryText();
      auto* version = crashText(QString::fromStdString(current ? *crash.version + localized(" · current") : *crash.version),
                                Theme::captionFont(), colour, table, "analytics-crash-version");
      version->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 3px; padding: 1px 5px;")
                                 .arg(Theme::cssColor(colour),
                                      current ? Theme::cssColor(crashWithAlpha(colour, 0.12)) : QStringLiteral("transparent"),
                                      Theme::cssColor(current ? colour : crashWithAlpha(Theme::secondaryText(), 0.4))));
      cell(version, 3, Qt::AlignLeft | Qt::AlignVCenter);
    }
    cell(crashText(QString::fromStdString(crashAgeLabel(crash.latestAt, now)), Theme::calloutFont(), Theme::secondaryText(), table,
                   "analytics-crash-latest"),
         4, Qt::AlignLeft | Qt::AlignVCenter);
    ++row;
  }
  grid->setColumnStretch(0, 1);
  column->addLayout(grid);

  auto* footer = new QHBoxLayout();
  const std::size_t total = model_->totalCrashes();
  if (model_->visibleCrashes().size() < total) {
    auto* all = crashLinkButton(QString::fromStdString(localizedFormat("view all %lld", {static_cast<long long>(total)})),
                                "analytics-crashes-view-all", table);
    connect(all, &QPushButton::clicked, this, [this] { model_->setExpanded(true); });
    footer->addWidget(all);
  }
  if (model_->expanded()) {
    auto* collapse = crashLinkButton(QString::fromStdString(localized("collapse")), "analytics-crashes-collapse", table);
    connect(collapse, &QPushButton::clicked, this, [this] { model_->setExpanded(false); });
    footer->addWidget(collapse);
  }
  footer->addStretch(1);
  if (model_->isLoading())
    footer->addWidget(crashText(QString::fromStdString(localized("refreshing…")), Theme::captionFont(), Theme::tertiaryText(), table,
                                "analytics-crashes-refreshing"));
  column->addLayout(footer);
  return table;
}

void CrashSectionView::followSelection() {
  const auto& selected = model_->selected();
  if (selected && !detail_) {
    detail_ = new CrashDetailModal(model_, *selected, env_, this);
    connect(detail_, &QDialog::finished, this, [this] {
      detail_->deleteLater();
      detail_ = nullptr;
      model_->select(std::nullopt);
    });
    detail_->open();
  } else if (!selected && detail_) {
    detail_->close();
  }
}

}  // namespace tw
