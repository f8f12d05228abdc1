#include "Tidewell/Window/Screens/StoreSetup/ManualStepSheet.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/StoreSetup/DiscardWidget.hpp"
#include "TWDomain/Handoffs/BrowserTask.hpp"
#include "TWExecution/ToolLocator.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/AskAgentCard.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {
namespace {

using msKind = ManualStep::Kind;

QString msQs(const std::string& text) { return QString::fromStdString(text); }
QString msLoc(const char* english) { return msQs(localized(english)); }

bool msIsApple(msKind kind) {
  return kind == msKind::appleDeveloperAccount || kind == msKind::ascApiKey || kind == msKind::ascCreateApp;
}
bool msIsAccountStep(msKind kind) { return kind == msKind::playDeveloperAccount || kind == msKind::appleDeveloperAccount; }

QColor msGroupColour(msKind kind) { return msIsApple(kind) ? QColor(88, 86, 214) : QColor(52, 199, 89); }

SetupTask msSetupTask(msKind kind) {
  switch (kind) {
    case msKind::playDeveloperAccount: return SetupTask::playDeveloperAccount;
    case msKind::playApiAccess: return SetupTask::playKey;
    case msKind::playCreateApp: return SetupTask::playAppRecord;
    case msKind::playRelease: return SetupTask::playRelease;
    case msKind::appleDeveloperAccount: return SetupTask::appleDeveloperAccount;
    case msKind::ascApiKey: return SetupTask::ascKey;
    case msKind::ascCreateApp: return SetupTask::iosStoreRecord;
  }
  return SetupTask::playKey;
}

QLabel* msWrapped(const QString& text, const char* name = nullptr) {
  auto* label = new PlainLabel(text);
  if (name) label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  return label;
}

}  // namespace

ManualStepSheet::Deps ManualStepSheet::Deps::live(const WindowContext& context) {
  Deps deps;
  auto services = context.services;
  std::weak_ptr<AppServices> weak = services;
  const auto checks = ManualStepChecks::Deps::over(services);
  deps.check = [checks](msKind kind, const std::optional<AppSummary>& app) {
    return ManualStepChecks::check(kind, app, checks);
  };
  deps.startBrowserTask = [weak](BrowserTask task, const std::optional<AppSummary>& app,
                                 const std::map<std::string, std::string>& params) {
    auto held = weak.lock();
    if (!held) throw std::runtime_error("the application is closing");
    std::filesystem::path root = held->paths.root();
    if (app) {
      root = app->path;
    } else if (const auto config = held->config(); config && !config->portfolioRoots.empty()) {
      root = TWConfig::canonicalPath(config->portfolioRoots.front().path);
    }
    HandoffService::Request request;
    if (app) request.appId = app->id;
    request.portfolio = BrowserTasks::isAccountLevel(task);
    request.feature = std::string(BrowserTasks::rawValue(task));
    for (const auto& [key, value] : params) request.params.emplace(key, JSONValue(value));
    request.inject = true;
    request.openPanel = true;
    request.restart = false;
    request.evict = true;
    held->startHandoff(request, request.portfolio ? std::nullopt : app, root);
  };
  deps.usePlayKey = [weak](const std::string& path) {
    auto held = weak.lock();
    if (!held) return false;
    CredentialsPatch patch;
    const char* home = std::getenv("HOME");
    patch.playServiceAccountJson = ManualStepChecks::abbreviatedHome(path, home ? home : "");
    return held->saveCredentials(patch);
  };
  const auto config = services->config();
  deps.agent = config && config->effectiveCodingAgent() == "codex" ? "codex" : "claude";
  deps.agentInstalled = [locator = services->toolLocator, codex = deps.agent == "codex"] {
    return locator && locator->locate(codex ? Tool::codex : Tool::claude).has_value();
  };
  deps.rescan = [weak] {
    if (auto held = weak.lock()) held->rescan(true);
  };
  const char* home = std::getenv("HOME");
  deps.home = home ? home : "";
  deps.toast = [toasts = services->toasts](ToastTone tone, const std::string& title,
                                           const std::optional<std::string>& detail) {
    if (toasts) toasts->show(tone, title, detail);
  };
  // Only https addresses open; anything else is named, not followed.
  deps.openWebPage = [toast = deps.toast](const std::string& url) {
    if (url.rfind("https://", 0) == 0)
      openWebPageInBackground(url);
    else if (toast)
      toast(ToastTone::err, localized("Bad link"), url);
  };
  deps.background = [](std::function<void(std::stop_token)> work) { OffGuiRunner::shared().post(std::move(work)); };
  deps.toMain = [](std::function<void()> task) {
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
  };
  deps.declined = [](const std::exception& error) {
    return dynamic_cast<const AppServices::HandoffTakeoverDeclined*>(&error) != nullptr;
  };
  return deps;
}

ManualStepSheet* ManualStepSheet::open(const WindowContext& context, QWidget* parent,
                                       ManualStepPresentation presentation, std::function<void()> onDone,
                                       std::function<void()> onClose) {
  auto* sheet = new ManualStepSheet(std::move(presentation), Deps::live(context), std::move(onDone), std::move(onClose),
                                    parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

ManualStepSheet::ManualStepSheet(ManualStepPresentation presentation, Deps deps, std::function<void()> onDone,
                                 std::function<void()> onClose, QWidget* parent)
    : QDialog(parent),
      presentation_(std::move(presentation)),
      deps_(std::move(deps)),
      onDone_(std::move(onDone)),
      onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("manual-step"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(640, 640);
  const auto& step = presentation_.step;
  const bool browser = step.browserTask.has_value();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* badge = new StatusBadge(msLoc(browser ? "Your agent can do it" : "Needs you"),
                                browser ? Theme::Tone::info : Theme::Tone::caution);
  badge->setObjectName(QStringLiteral("manual-step-badge"));
  auto* header = new QWidget(this);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(18, 14, 18, 14);
  headerLayout->addWidget(new SheetTitleBar(
      step.title,
      localized(browser ? "Your AI agent can do this for you in Chrome, or follow the steps yourself."
                        : "Your AI agent can walk you through it — only you can sign up and pay."),
      msIsApple(step.kind) ? "apple.logo" : "play.fill", msGroupColour(step.kind), badge, header));
  column->addWidget(header);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget;
  auto* content = new QVBoxLayout(body);
  content->setContentsMargins(18, 18, 18, 18);
  content->setSpacing(16);
  buildContent(content);
  content->addStretch();
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
  column->addWidget(buildFooter());

  // At opening: whether the agent's tool is there, and a Play key that waits to be used.
  QPointer<ManualStepSheet> self(this);
  deps_.background([self, deps = deps_, kind = step.kind](std::stop_token) {
    const bool installed = deps.agentInstalled ? deps.agentInstalled() : true;
    std::optional<ManualStepCheck> waiting;
    if (kind == msKind::playApiAccess) {
      auto answer = deps.check(kind, std::nullopt);
      if (answer.kind == ManualStepCheck::Kind::keyWaiting) waiting = answer;
    }
    deps.toMain([self, installed, waiting] {
      if (!self) return;
      self->agentInstalled_ = installed;
      self->showChrome();
      if (waiting) self->runCheck();
    });
  });
  showChrome();
  refreshButtons();
}

std::string ManualStepSheet::agentDisplayName() const { return deps_.agent == "codex" ? "Codex" : "Claude Code"; }

void ManualStepSheet::buildContent(QVBoxLayout* content) {
  const auto& step = presentation_.step;
  const bool browser = step.browserTask.has_value();
  auto* summary = msWrapped(msQs(step.summary));
  summary->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  content->addWidget(summary);

  if (step.kind == msKind::playApiAccess || step.kind == msKind::ascApiKey) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(symbolIcon("person.badge.key.fill").pixmap(14, 14));
    row->addWidget(icon);
    row->addWidget(msWrapped(msLoc(step.kind == msKind::playApiAccess
                                   ? "Needs a Google Play developer account (US$25, once)."
                                   : "Needs a paid Apple Developer Program membership (US$99 a year).")),
                   1);
    auto* link = new QPushButton(msLoc("Don't have one yet?"));
    link->setObjectName(QStringLiteral("manual-step-prerequisite"));
    link->setFlat(true);
    connect(link, &QPushButton::clicked, this, [this] {
      const auto kind = presentation_.step.kind == msKind::playApiAccess ? msKind::playDeveloperAccount
                                                                        : msKind::appleDeveloperAccount;
      prerequisite_ = new ManualStepSheet(ManualStepPresentation::make(kind, std::nullopt), deps_, [] {},
                                          [this] { prerequisite_ = nullptr; }, this);
      prerequisite_->setAttribute(Qt::WA_DeleteOnClose);
      prerequisite_->show();
    });
    row->addWidget(link);
    content->addLayout(row);
  }

  content->addWidget(new AskAgentCard(
      msSetupTask(step.kind), presentation_.app, "manual-step",
      localized(browser ? "Let your AI agent do it" : "Let your AI agent walk you through it"),
      localized(browser ? "It works in your own Chrome, where you're already signed in, and stops to ask you whenever a "
                          "sign-in, payment, agreement or final submit comes up."
                        : "It opens each page in your Chrome and explains every field as you go."),
      [this] { reject(); }));

  if (!step.personOnly.empty()) {
    auto* heading = new QLabel(msLoc(browser ? "You still do" : "Only you can do"));
    heading->setStyleSheet(QStringLiteral("font-weight: 600;"));
    content->addWidget(heading);
    for (const auto& item : step.personOnly) {
      auto* row = new QHBoxLayout;
      auto* icon = new QLabel;
      icon->setPixmap(symbolIcon("hand.raised.fill").pixmap(14, 14));
      row->addWidget(icon, 0, Qt::AlignTop);
      row->addWidget(msWrapped(msQs(item)), 1);
      content->addLayout(row);
    }
  }

  if (browser) {
    chromeText_ = msWrapped(QString(), "manual-step-chrome-text");
    content->addWidget(chromeText_);
    chromeButton_ = new QPushButton(symbolIcon("play.fill"), QString());
    chromeButton_->setObjectName(QStringLiteral("manual-step-do-in-chrome"));
    Theme::styleButton(chromeButton_, Theme::ButtonKind::secondary);
    connect(chromeButton_, &QPushButton::clicked, this, [this] { startInChrome(); });
    content->addWidget(chromeButton_, 0, Qt::AlignLeft);
    chromeErrorSlot_ = new QVBoxLayout;
    content->addLayout(chromeErrorSlot_);
  }

  // "Do it yourself": open by default only when no agent can do the step in Chrome.
  auto* toggle = new QToolButton;
  toggle->setObjectName(msQs("ask-agent-manual-" + AXID::slug("manual-step")));
  toggle->setText(msLoc("Do it yourself"));
  toggle->setCheckable(true);
  toggle->setChecked(!browser);
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle->setArrowType(toggle->isChecked() ? Qt::DownArrow : Qt::RightArrow);
  toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; font-weight: 600; }"));
  content->addWidget(toggle);
  auto* steps = new QWidget;
  steps->setObjectName(QStringLiteral("manual-step-steps"));
  auto* list = new QVBoxLayout(steps);
  list->setContentsMargins(0, 4, 0, 0);
  list->setSpacing(8);
  for (std::size_t index = 0; index < step.steps.size(); ++index) {
    auto* row = new QHBoxLayout;
    auto* number = new QLabel(QString::number(index + 1));
    number->setFixedSize(20, 20);
    number->setAlignment(Qt::AlignCenter);
    number->setStyleSheet(QStringLiteral("color: white; font-weight: 600; border-radius: 10px; background: %1;")
                              .arg(Theme::cssColor(msGroupColour(step.kind))));
    row->addWidget(number, 0, Qt::AlignTop);
    auto* text = msWrapped(msQs(step.steps[index]));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    list->addLayout(row);
  }
  steps->setVisible(toggle->isChecked());
  connect(toggle, &QToolButton::toggled, this, [toggle, steps](bool open) {
    steps->setVisible(open);
    toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  });
  content->addWidget(steps);

  if (step.note)
    content->addWidget(new InlineNotice("info.circle.fill", Theme::Tone::info, *step.note));
  resultSlot_ = new QVBoxLayout;
  content->addLayout(resultSlot_);
}

QWidget* ManualStepSheet::buildFooter() {
  auto* footer = new QWidget(this);
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(18, 12, 18, 12);
  row->setSpacing(8);
  for (const auto& link : presentation_.step.links) {
    auto* button = new QPushButton(symbolIcon("arrow.up.right.square"), msQs(link.title), footer);
    const QString host = QUrl(msQs(link.url)).host();
    button->setObjectName(msQs("manual-step-link-" + AXID::slug(host.isEmpty() ? link.title : host.toStdString())));
    button->setToolTip(plainToolTip(link.url));
    Theme::styleButton(button, Theme::ButtonKind::secondary);
    connect(button, &QPushButton::clicked, this, [this, url = link.url] {
      if (deps_.openWebPage) deps_.openWebPage(url);
    });
    row->addWidget(button);
  }
  row->addStretch();
  auto* close = new QPushButton(msLoc("Close"), footer);
  close->setObjectName(QStringLiteral("manual-step-close"));
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
  row->addWidget(close);
  check_ = new QPushButton(footer);
  check_->setObjectName(QStringLiteral("manual-step-check"));
  Theme::styleButton(check_, Theme::ButtonKind::secondary);
  connect(check_, &QPushButton::clicked, this, [this] {
    if (msIsAccountStep(presentation_.step.kind)) {
      reject();  // the account cannot be seen: the user says so
      return;
    }
    runCheck();
  });
  row->addWidget(check_);
  return footer;
}

void ManualStepSheet::refreshButtons() {
  if (msIsAccountStep(presentation_.step.kind)) {
    check_->setText(msLoc("I've Done This"));
  } else {
    check_->setText(msLoc(checking_ ? "Checking…" : "Check again"));
    check_->setEnabled(!checking_);
  }
  if (chromeButton_) {
    chromeButton_->setText(starting_ ? msLoc("Starting…") : msLoc("Use Tidewell's Built-in ") + msQs(agentDisplayName()));
    chromeButton_->setEnabled(!starting_ && agentInstalled_ != false);
  }
}

void ManualStepSheet::showChrome() {
  if (!chromeText_) return;
  if (agentInstalled_ == false) {
    chromeText_->setText(msQs(agentDisplayName()) + msLoc(" isn't installed — see Settings → Coding agent."));
    chromeText_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::caution))));
  } else {
    chromeText_->setText(msLoc(deps_.agent == "codex"
                                 ? "Or let Tidewell's own agent panel do it in your Chrome. Needs Codex's Chrome plugin "
                                   "and the ChatGPT Chrome extension."
                                 : "Or let Tidewell's own agent panel do it in your Chrome. Needs the Claude in Chrome "
                                   "extension, signed in."));
    chromeText_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  }
  if (chromeError_) {
    discardWidget(chromeError_);
    chromeError_ = nullptr;
  }
  if (startError_) {
    chromeError_ = new InlineNotice("xmark.octagon.fill", Theme::Tone::critical, *startError_);
    chromeError_->setObjectName(QStringLiteral("manual-step-start-error"));
    chromeErrorSlot_->addWidget(chromeError_);
  }
  refreshButtons();
}

void ManualStepSheet::showResult() {
  if (resultNotice_) {
    discardWidget(resultNotice_);
    resultNotice_ = nullptr;
  }
  if (!result_) return;
  switch (result_->kind) {
    case ManualStepCheck::Kind::done:
      resultNotice_ = new InlineNotice("checkmark.circle.fill", Theme::Tone::positive, result_->message);
      break;
    case ManualStepCheck::Kind::notYet:
      if (result_->message.empty()) return;
      resultNotice_ = new InlineNotice("exclamationmark.circle.fill", Theme::Tone::caution, result_->message);
      break;
    case ManualStepCheck::Kind::keyWaiting: {
      auto* use = new QPushButton(msLoc("Use this key"));
      use->setObjectName(QStringLiteral("manual-step-use-key"));
      Theme::styleButton(use, Theme::ButtonKind::primary);
      connect(use, &QPushButton::clicked, this, [this, path = result_->path] { useWaitingKey(path); });
      resultNotice_ = new InlineNotice("key.fill", Theme::Tone::info,
                                       localized("A new Google Play service-account key is ready: ") + result_->email,
                                       ManualStepChecks::abbreviatedHome(result_->path, deps_.home), use);
      break;
    }
  }
  resultNotice_->setObjectName(QStringLiteral("manual-step-result"));
  resultSlot_->addWidget(resultNotice_);
}

void ManualStepSheet::runCheck() {
  checking_ = true;
  refreshButtons();
  QPointer<ManualStepSheet> self(this);
  deps_.background([self, deps = deps_, kind = presentation_.step.kind, app = presentation_.app](std::stop_token) {
    auto answer = deps.check(kind, app);
    deps.toMain([self, deps, answer] {
      if (!self) return;
      self->result_ = answer;
      self->showResult();
      if (answer.kind == ManualStepCheck::Kind::done) {
        if (deps.rescan) deps.rescan();
        if (self->onDone_) self->onDone_();
      }
      if (!self) return;
      self->checking_ = false;
      self->refreshButtons();
    });
  });
}

void ManualStepSheet::startInChrome() {
  const auto task = presentation_.step.browserTask;
  if (!task) return;
  starting_ = true;
  startError_.reset();
  showChrome();
  QPointer<ManualStepSheet> self(this);
  deps_.background([self, deps = deps_, task = *task, app = presentation_.app,
                    params = presentation_.params, name = agentDisplayName()](std::stop_token) {
    std::optional<std::string> failure;
    bool ok = false;
    try {
      deps.startBrowserTask(task, app, params);
      ok = true;
    } catch (const std::exception& error) {
      if (!deps.declined(error)) failure = error.what();
    }
    deps.toMain([self, deps, ok, failure, name] {
      if (ok && deps.toast)
        deps.toast(ToastTone::ok, name + localized(" is working in Chrome"),
                   localized("Follow it in the agent panel. Come back to this step and click Check again when it's "
                             "done."));
      if (!self) return;
      self->starting_ = false;
      self->startError_ = failure;
      self->showChrome();
      if (ok) self->reject();
    });
  });
}

void ManualStepSheet::useWaitingKey(const std::string& path) {
  QPointer<ManualStepSheet> self(this);
  deps_.background([self, deps = deps_, path](std::stop_token) {
    const bool saved = deps.usePlayKey && deps.usePlayKey(path);
    deps.toMain([self, saved] {
      if (!self || !saved) return;
      self->result_ = ManualStepCheck::done(localized("Tidewell now uses this key for Google Play."));
      self->showResult();
      if (self->onDone_) self->onDone_();
    });
  });
}

void ManualStepSheet::reject() {
  if (closed_) return;
  closed_ = true;
  QDialog::reject();
  if (onClose_) onClose_();
}

}  // namespace tw
