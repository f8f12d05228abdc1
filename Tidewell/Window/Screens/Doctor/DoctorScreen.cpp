#include "Tidewell/Window/Screens/Doctor/DoctorScreen.hpp"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/Doctor/DoctorService.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Container/AppVisibility.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Doctor/DoctorSectionCard.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

namespace {

QString text(const std::string& english) { return QString::fromStdString(english); }

void clear(QVBoxLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    if (QLayout* inner = item->layout()) delete inner;
    delete item;
  }
}

}  // namespace

DoctorScreen::DoctorScreen(Deps deps, QWidget* parent) : QScrollArea(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("doctor"));
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setAccessibleName(text(localized("Doctor")));

  auto service = deps_.service;
  auto invalidate = deps_.invalidateTools;
  model_ = std::make_unique<DoctorPageModel>(DoctorPageModel::Deps{
      [service](Instant now) { return service->currentReport(now); },
      [service] { return service->isRunning(); },
      [service] { return service->run(); },
      [invalidate] {
        if (invalidate) invalidate();
      },
      [] { return std::chrono::system_clock::now(); },
      [this](const std::string& key, std::function<DoctorPageModel::Outcome()> work,
             std::function<void(DoctorPageModel::Outcome)> deliver) {
        OffGuiRunner::shared().run<DoctorPageModel::Outcome>(
            this, key, [work = std::move(work)](std::stop_token) { return work(); }, std::move(deliver));
      }});

  auto* page = new QWidget(this);
  auto* centring = new QHBoxLayout(page);
  centring->setContentsMargins(24, 24, 24, 32);
  auto* column = new QWidget(page);
  column->setObjectName(QStringLiteral("doctor-column"));
  column->setMaximumWidth(1040);
  centring->addStretch(0);
  centring->addWidget(column, 1);
  centring->addStretch(0);
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(24);

  auto* header = new QVBoxLayout();
  header->setSpacing(12);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(16);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(4);
  auto* title = new PlainLabel(text(localized("Doctor")), column);
  title->setFont(Theme::screenTitleFont());
  titles->addWidget(title);
  auto* intro = new PlainLabel(
      text(localized("Checks the tools and accounts Tidewell needs. Red = needed and missing or broken; orange = "
                     "optional, not set up yet, or worth a look. Each row says how to fix it. Runs only when you ask "
                     "(it signs in to your accounts).")),
      column);
  intro->setWordWrap(true);
  intro->setFont(Theme::calloutFont());
  intro->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  titles->addWidget(intro);
  titleRow->addLayout(titles, 1);
  titleRow->addSpacing(12);
  run_ = new QPushButton(symbolIcon("arrow.clockwise"), text(localized("Run checks")), column);
  run_->setObjectName(QStringLiteral("doctor-run"));
  Theme::styleButton(run_, Theme::ButtonKind::primary);
  connect(run_, &QPushButton::clicked, this, [this] { model_->runChecks(); });
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  connect(shortcut, &QShortcut::activated, this, [this] { model_->runChecks(); });
  titleRow->addWidget(run_, 0, Qt::AlignTop);
  header->addLayout(titleRow);
  statusRow_ = new QVBoxLayout();
  statusRow_->setContentsMargins(0, 0, 0, 0);
  header->addLayout(statusRow_);
  stack->addLayout(header);
  body_ = new QVBoxLayout();
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(24);
  stack->addLayout(body_);
  stack->addStretch(1);
  setWidget(page);

  model_->setOnChange([this] { render(); });
  poll_ = new QTimer(this);
  poll_->setInterval(pollMs);
  connect(poll_, &QTimer::timeout, this, [this] {
    AppVisibility& visibility = deps_.visibility ? *deps_.visibility : AppVisibility::shared();
    if (visibility.isVisible()) model_->poll();
  });
  render();
  model_->load();
  poll_->start();
}

void DoctorScreen::render() {
  const bool running = model_->running();
  run_->setEnabled(!running);
  run_->setToolTip(text(running ? localized("Checks are running…") : localized("Run every health probe now (⌘R)")));
  // A quiet poll or a change of `running` alone leaves the cards as they are.
  const bool sameContent = rendered_ && shown_ == model_->report() && shownError_ == model_->runError();
  if (sameContent && shownRunning_ == running) return;
  shownRunning_ = running;
  if (sameContent) {
    for (auto* button : findChildren<QPushButton*>())
      if (button->objectName() == QLatin1String("doctor-run-cta") || button->objectName() == QLatin1String("doctor-rerun")) {
        button->setEnabled(!running);
        if (button->objectName() == QLatin1String("doctor-run-cta"))
          button->setText(text(running ? localized("Running…") : localized("Run checks")));
      }
    return;
  }
  rendered_ = true;
  shown_ = model_->report();
  shownError_ = model_->runError();
  renderStatusRow();
  clear(body_);
  QWidget* column = findChild<QWidget*>(QStringLiteral("doctor-column"));
  if (const auto& error = model_->runError()) {
    auto* notice = new InlineNotice("exclamationmark.octagon.fill", Theme::Tone::critical,
                                    localized("The checks didn't finish."), *error, nullptr, column);
    notice->setObjectName(QStringLiteral("doctor-error"));
    body_->addWidget(notice);
  }
  switch (model_->body()) {
    case DoctorPageModel::Body::loading: body_->addWidget(makeDoctorSectionsSkeleton(column)); break;
    case DoctorPageModel::Body::nothing: break;
    case DoctorPageModel::Body::neverRun: body_->addWidget(buildNeverRun()); break;
    case DoctorPageModel::Body::sections: {
      if (QWidget* banners = buildBanners()) body_->addWidget(banners);
      auto* sections = new QWidget(column);
      sections->setObjectName(QStringLiteral("doctor-sections"));
      auto* list = new QVBoxLayout(sections);
      list->setContentsMargins(0, 0, 0, 0);
      list->setSpacing(16);
      DoctorProbeRow::Actions actions{[this](const std::string& anchor) { openSettings(anchor); },
                                      [this](const std::string& url) {
                                        auto toasts = deps_.toasts;
                                        OffGuiRunner::shared().post([url, toasts](std::stop_token) {
                                          try {
                                            OpenIn::webPage(url);
                                          } catch (const std::exception&) {
                                            if (toasts) toasts->show(ToastTone::err, localized("Bad link"), url);
                                          }
                                        });
                                      },
                                      [this](const std::string& message) { terminalFailed(message); }};
      for (const auto& section : model_->report()->sections)
        list->addWidget(new DoctorSectionCard(section, openRows_, actions, sections));
      body_->addWidget(sections);
      break;
    }
  }
}

void DoctorScreen::renderStatusRow() {
  clear(statusRow_);
  QWidget* column = findChild<QWidget*>(QStringLiteral("doctor-column"));
  if (const auto line = model_->statusLine()) {
    auto* row = new QWidget(column);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* label = new PlainLabel(text(*line), row);
    label->setObjectName(QStringLiteral("doctor-last-run"));
    label->setFont(Theme::calloutFont());
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
    label->setToolTip(plainToolTip(text(*model_->report()->checkedAt)));
    layout->addWidget(label);
    layout->addWidget(makeDoctorSummaryBadges(model_->report()->sections, row), 1);
    statusRow_->addWidget(row);
  } else if (!model_->report() && !model_->runError()) {
    auto* bar = makeSkeletonBar(170, 9, column);
    bar->setObjectName(QStringLiteral("doctor-loading-bar"));
    bar->setAccessibleName(text(localized("Loading the last run")));
    statusRow_->addWidget(bar);
  }
}

QWidget* DoctorScreen::buildNeverRun() {
  auto* empty = new ContentUnavailableView(
      "stethoscope", localized("No checks run yet"),
      localized("Run the diagnostics to probe your credentials, tools, and portfolio."), this);
  empty->setObjectName(QStringLiteral("doctor-empty"));
  empty->setContentsMargins(0, 32, 0, 0);
  QPushButton* cta = empty->addAction(model_->running() ? localized("Running…") : localized("Run checks"),
                                      QStringLiteral("doctor-run-cta"), [this] { model_->runChecks(); });
  // Keeps the width of the wider title.
  const QFontMetrics metrics(cta->font());
  const int wider = std::max(metrics.horizontalAdvance(text(localized("Running…"))),
                             metrics.horizontalAdvance(text(localized("Run checks"))));
  cta->setMinimumWidth(cta->sizeHint().width() - metrics.horizontalAdvance(cta->text()) + wider);
  cta->setEnabled(!model_->running());
  return empty;
}

QWidget* DoctorScreen::buildBanners() {
  const bool stale = model_->showsStaleBanner();
  const bool failing = model_->showsAgentBanner();
  if (!stale && !failing) return nullptr;
  auto* banners = new QWidget(this);
  auto* stack = new QVBoxLayout(banners);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(24);
  if (stale) {
    auto* rerun = new QPushButton(text(localized("Re-run")));
    rerun->setObjectName(QStringLiteral("doctor-rerun"));
    Theme::styleButton(rerun, Theme::ButtonKind::secondary);
    rerun->setEnabled(!model_->running());
    connect(rerun, &QPushButton::clicked, this, [this] { model_->runChecks(); });
    auto* notice = new InlineNotice("clock.badge.exclamationmark", Theme::Tone::caution,
                                    localized("This report is over an hour old."),
                                    localized("Tools and keys may have changed since — re-run for current results."),
                                    rerun, banners);
    notice->setObjectName(QStringLiteral("doctor-stale-banner"));
    stack->addWidget(notice);
  }
  if (failing) {
    AskAgentTarget target{SetupTask::doctor, std::nullopt, "doctor", true};
    auto* ask = new AskAgentButton(target, localized("Ask Your Agent"));
    auto* notice = new InlineNotice(
        "sparkles", Theme::Tone::info, localized("Let your AI agent fix these"),
        localized("It runs the fixes for you and hands you only what needs your password or a sign-in. Each row "
                  "below also says how to fix it yourself."),
        ask, banners);
    notice->setObjectName(QStringLiteral("doctor-agent-banner"));
    stack->addWidget(notice);
  }
  return banners;
}

void DoctorScreen::openSettings(const std::string& anchor) {
  if (!deps_.navigation) return;
  deps_.navigation->setPendingSettingsSection(anchor);
  deps_.navigation->navigate(NavigationModel::Route::of(NavigationModel::Route::Kind::settings));
}

void DoctorScreen::terminalFailed(const std::string& message) {
  if (deps_.toasts) deps_.toasts->show(ToastTone::err, localized("Couldn't open Terminal"), message);
}

}  // namespace tw
