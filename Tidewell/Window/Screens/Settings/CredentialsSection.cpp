#include "Tidewell/Window/Screens/Settings/CredentialsSection.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/Doctor/CredentialChoice.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Settings/AddAscKeySheet.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSaveLane.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Screens/StoreSetup/ManualStepSheet.hpp"
#include "Platform/UserDefaults.hpp"

namespace tw {

namespace {

constexpr CredentialKind allKinds[] = {CredentialKind::playServiceAccount, CredentialKind::ascKey,
                                       CredentialKind::googleServiceAccount, CredentialKind::googleOAuthClient};

CredentialSlot slotOf(CredentialKind kind) {
  switch (kind) {
    case CredentialKind::playServiceAccount: return CredentialSlot::playServiceAccount;
    case CredentialKind::ascKey: return CredentialSlot::ascApiKey;
    case CredentialKind::googleServiceAccount: return CredentialSlot::googleServiceAccount;
    case CredentialKind::googleOAuthClient: return CredentialSlot::googleOAuthClient;
  }
  return CredentialSlot::playServiceAccount;
}

void setPill(StatusBadge* badge, CredentialStatus::State state) {
  switch (state) {
    case CredentialStatus::State::configured: badge->setContent(settingsText("Configured"), Theme::Tone::positive); break;
    case CredentialStatus::State::missing: badge->setContent(settingsText("Not found"), Theme::Tone::caution); break;
    case CredentialStatus::State::notSet: badge->setContent(settingsText("Not set"), Theme::Tone::neutral); break;
    case CredentialStatus::State::fallback: badge->setContent(settingsText("Shared"), Theme::Tone::info); break;
  }
}

// A path or problem on one line that loses characters from its middle; the tooltip has it all.
class MiddleElidedLabel final : public QLabel {
 public:
  explicit MiddleElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  void setFullText(const QString& text) {
    full_ = text;
    setToolTip(plainToolTip(text));
    elide();
  }
  const QString& fullText() const { return full_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    elide();
  }

 private:
  void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(width(), 40))); }
  QString full_;
};

std::optional<std::string> chooseCredentialFile(CredentialKind kind, QWidget* parent) {
  const QString message = QString::fromStdString(credentialPanelMessage(kind));
  QFileDialog dialog(parent, message);
  dialog.setLabelText(QFileDialog::Accept, settingsText("Use"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (kind == CredentialKind::ascKey) {
    // One panel cannot offer both here: the key row asks which of the two is meant.
    QMenu which(parent);
    QAction* file = which.addAction(settingsText("A key file or .p8…"));
    QAction* folder = which.addAction(settingsText("A folder of keys…"));
    QAction* picked = which.exec(QCursor::pos());
    if (!picked) return std::nullopt;
    if (picked == folder) dialog.setFileMode(QFileDialog::Directory);
    if (picked == file) dialog.setNameFilter(settingsText("Keys (*.json *.p8 *.P8);;All files (*)"));
  } else {
    dialog.setNameFilter(settingsText("JSON (*.json)"));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

// The root of the configuration that holds the path, both taken in canonical form.
std::optional<std::string> rootHolding(const std::string& path, const std::optional<TWConfig>& config) {
  if (!config) return std::nullopt;
  const std::string chosen = TWConfig::canonicalPath(path);
  for (const auto& root : config->portfolioRoots) {
    const std::string canonical = TWConfig::canonicalPath(root.path);
    if (chosen.starts_with(canonical + "/")) return canonical;
  }
  return std::nullopt;
}

std::string otherFilesDetail(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > 3) text += ", …";
  return text + localized(" — Tidewell uses the first .json file in the folder, so keep only App Store Connect keys there.");
}

void showRefusal(ToastCenter& toasts, CredentialKind kind, const CredentialChoice::Problem& problem) {
  using ProblemKind = CredentialChoice::Problem::Kind;
  std::string title;
  std::string detail = problem.detail;
  switch (problem.kind) {
    case ProblemKind::location: title = localized("Can't use that location"); break;
    case ProblemKind::unreadable: title = localized("Can't read that file"); break;
    case ProblemKind::wrongFile:
      if (kind == CredentialKind::ascKey) {
        title = localized("Not an App Store Connect key file");
        detail += localized(" — choose a folder of keys, a key JSON Tidewell saved, or a .p8 download.");
      } else if (kind == CredentialKind::googleOAuthClient) {
        title = localized("Not an OAuth client");
      } else {
        title = localized("Not a service-account key");
      }
      break;
  }
  toasts.show(ToastTone::err, title, detail);
}

}  // namespace

CredentialsSection::CredentialsSection(WindowContext context, QWidget* parent, FileChooser chooser)
    : QWidget(parent), context_(std::move(context)), chooser_(std::move(chooser)) {
  if (!chooser_) chooser_ = chooseCredentialFile;
  setObjectName("settings-section-credentials");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* card = new SettingsSectionCard(
      settingsText("Keys & credentials"),
      settingsText("Only needed for the stores and analytics you use. Tidewell remembers where each file is (in "
                   "config.json) and never copies it — except a pasted .p8, which is saved in your App Store Connect "
                   "keys folder (Tidewell's private one unless you chose a folder). Keep key files outside your apps "
                   "folder so a commit can't publish them."),
      this);
  layout->addWidget(card);
  for (const auto kind : allKinds) card->addRow(buildRow(kind));
  auto* noticeRow = new QWidget;
  noticeHolder_ = new QVBoxLayout(noticeRow);
  noticeHolder_->setContentsMargins(0, 0, 0, 0);
  card->addRow(noticeRow);
  card->setRowVisible(noticeRow, false);
  card->addRow(buildAgentRow());
  card->addRow(buildActionsRow());
  showWaitingNotice();

  if (context_.bridge) {
    connect(context_.bridge, &MainQueueBridge::servicesChanged, this, [this](int property) {
      if (property != static_cast<int>(AppServices::Property::config)) return;
      const auto config = context_.services->config();
      if (CredentialInputs::from(config ? &*config : nullptr) != lastInputs_) recompute();
    });
  }
  recompute();
}

QWidget* CredentialsSection::buildRow(CredentialKind kind) {
  const std::string raw = credentialRawValue(kind);
  const QString title = QString::fromStdString(credentialTitle(kind));
  auto* row = new QWidget;
  row->setObjectName(QString::fromStdString("credentials-row-" + raw));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = new PlainLabel(title, row);
  name->setFont(Theme::rowTitleFont());
  texts->addWidget(name);
  auto* purpose = new PlainLabel(QString::fromStdString(credentialPurpose(kind)), row);
  purpose->setFont(Theme::calloutFont());
  purpose->setForegroundRole(QPalette::PlaceholderText);
  purpose->setWordWrap(true);
  texts->addWidget(purpose);
  auto* detail = new MiddleElidedLabel(row);
  detail->setObjectName(QString::fromStdString("credentials-detail-" + raw));
  detail->setFont(Theme::fixedPitchFont());
  detail->hide();
  texts->addWidget(detail);
  line->addLayout(texts, 1);
  line->addSpacing(12);

  auto* skeleton = makeSkeletonPill(74, 18, row);
  applySkeletonLook(skeleton, settingsText("Checking ") + title);
  line->addWidget(skeleton);
  auto* badge = new StatusBadge({}, Theme::Tone::neutral, std::nullopt, row);
  badge->setObjectName(QString::fromStdString("credentials-state-" + raw));
  badge->hide();
  line->addWidget(badge);

  auto iconButton = [row](const char* symbol, const QString& tip, const QString& spoken, const std::string& id) {
    auto* button = new QPushButton(symbolIcon(symbol), QString(), row);
    button->setFlat(true);
    button->setToolTip(plainToolTip(tip));
    button->setAccessibleName(spoken);
    button->setObjectName(QString::fromStdString(id));
    button->hide();
    return button;
  };
  auto* reveal = iconButton("folder", settingsText("Show in the file manager"),
                            settingsText("Show ") + title + settingsText(" in the file manager"), "credentials-reveal-" + raw);
  auto* clear = iconButton("xmark", settingsText("Forget this location (the file itself is not touched)"),
                           settingsText("Clear ") + title, "credentials-clear-" + raw);
  auto* chooseButton = new QPushButton(settingsText("Choose…"), row);
  chooseButton->setObjectName(QString::fromStdString("credentials-choose-" + raw));
  chooseButton->setAccessibleName(settingsText("Choose ") + title);
  line->addWidget(reveal);
  line->addWidget(clear);
  line->addWidget(chooseButton);

  connect(reveal, &QPushButton::clicked, this, [this, kind] {
    const auto found = statuses_.find(kind);
    if (found == statuses_.end() || !found->second.revealPath) return;
    // The file manager is a child process: started off the GUI thread.
    OffGuiRunner::shared().post([services = context_.services, path = *found->second.revealPath](std::stop_token) {
      services->revealInFinder(path);
    });
  });
  connect(clear, &QPushButton::clicked, this, [this, kind] { forget(kind); });
  connect(chooseButton, &QPushButton::clicked, this, [this, kind] { choose(kind); });
  rows_[kind] = {badge, skeleton, detail, reveal, clear};
  return row;
}

QWidget* CredentialsSection::buildAgentRow() {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  auto* lead = new PlainLabel(settingsText("Let your AI agent set up a store key:"), row);
  lead->setFont(Theme::calloutFont());
  lead->setForegroundRole(QPalette::PlaceholderText);
  line->addWidget(lead);
  askPlay_ = new AskAgentButton(AskAgentTarget{SetupTask::playKey, std::nullopt, "credentials", true},
                                localized("Google Play"), row);
  askAsc_ = new AskAgentButton(AskAgentTarget{SetupTask::ascKey, std::nullopt, "credentials", false},
                               localized("App Store Connect"), row);
  line->addWidget(askPlay_);
  line->addWidget(askAsc_);
  line->addStretch(1);
  return row;
}

QWidget* CredentialsSection::buildActionsRow() {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* add = new QPushButton(symbolIcon("key"), settingsText("Add App Store Connect key (.p8)…"), row);
  add->setObjectName("credentials-add-asc-key");
  add->setToolTip(plainToolTip(settingsText("Turn the .p8 you downloaded from App Store Connect into a key Tidewell can use")));
  connect(add, &QPushButton::clicked, this, [this] { openAddKeySheet(std::nullopt); });
  line->addWidget(add);

  // The agent does the work in the person's Chrome; both entries hand the task to it.
  auto* chrome = new QToolButton(row);
  chrome->setObjectName("credentials-chrome-menu");
  chrome->setText(settingsText("Set Up in Chrome"));
  chrome->setToolTip(plainToolTip(settingsText("Your coding agent creates the key in your Chrome; you only sign in and accept terms")));
  chrome->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(chrome);
  QAction* play = menu->addAction(settingsText("Google Play service account…"));
  play->setObjectName("credentials-chrome-play");
  QAction* asc = menu->addAction(settingsText("App Store Connect API key…"));
  asc->setObjectName("credentials-chrome-asc");
  const auto openStep = [this](ManualStep::Kind kind) {
    ManualStepSheet::open(context_, this, ManualStepPresentation::make(kind, std::nullopt), [this] { recompute(); }, {});
  };
  connect(play, &QAction::triggered, this, [openStep] { openStep(ManualStep::Kind::playApiAccess); });
  connect(asc, &QAction::triggered, this, [openStep] { openStep(ManualStep::Kind::ascApiKey); });
  chrome->setMenu(menu);
  line->addWidget(chrome);
  line->addStretch(1);

  auto* guide = new QPushButton(symbolIcon("book"), settingsText("How do I get these?"), row);
  guide->setObjectName("credentials-open-guide");
  guide->setFlat(true);
  connect(guide, &QPushButton::clicked, this, [this] { openGuide(); });
  line->addWidget(guide);
  return row;
}

void CredentialsSection::recompute() {
  const auto config = context_.services->config();
  const CredentialInputs inputs = CredentialInputs::from(config ? &*config : nullptr);
  lastInputs_ = inputs;
  const TWPaths paths = context_.services->paths;
  OffGuiRunner::shared().run<Computed>(
      this, "status",
      [inputs, config, paths](std::stop_token) {
        Computed computed{CredentialStatus::compute(inputs), std::nullopt};
        computed.waiting = PlayKeyInbox::scan(paths, config ? config->resolvedServiceAccountJson() : std::nullopt);
        return computed;
      },
      [this](Computed computed) { display(std::move(computed)); });
}

void CredentialsSection::raiseRefresh() {
  ++refreshToken_;
  recompute();
}

void CredentialsSection::display(Computed computed) {
  statuses_ = std::move(computed.statuses);
  computed_ = true;
  for (const auto& [kind, status] : statuses_) {
    const Row& row = rows_.at(kind);
    row.skeleton->hide();
    row.badge->show();
    setPill(row.badge, status.state);
    auto* detail = static_cast<MiddleElidedLabel*>(row.detail);
    detail->setFullText(QString::fromStdString(status.detail));
    detail->setVisible(status.state != CredentialStatus::State::notSet);
    detail->setStyleSheet(status.state == CredentialStatus::State::missing
                              ? QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::toneColor(Theme::Tone::caution)))
                              : QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
    row.reveal->setVisible(status.revealPath.has_value());
    row.clear->setVisible(status.isSet);
  }
  // The key to set up next is the prominent one: Play first, then App Store Connect.
  const bool playDone = statuses_.at(CredentialKind::playServiceAccount).state == CredentialStatus::State::configured;
  const bool ascDone = statuses_.at(CredentialKind::ascKey).state == CredentialStatus::State::configured;
  Theme::styleButton(askPlay_, playDone ? Theme::ButtonKind::secondary : Theme::ButtonKind::primary);
  Theme::styleButton(askAsc_, playDone && !ascDone ? Theme::ButtonKind::primary : Theme::ButtonKind::secondary);
  askPlay_->setProperty("prominent", !playDone);
  askAsc_->setProperty("prominent", playDone && !ascDone);
  waitingPlayKey_ = std::move(computed.waiting);
  showWaitingNotice();
}

void CredentialsSection::showWaitingNotice() {
  if (notice_) {
    noticeHolder_->removeWidget(notice_);
    delete notice_;
    notice_ = nullptr;
  }
  auto* card = findChild<SettingsSectionCard*>();
  card->setRowVisible(noticeHolder_->parentWidget(), waitingPlayKey_.has_value());
  if (!waitingPlayKey_) return;
  auto* use = new QPushButton(settingsText("Use this key"));
  use->setObjectName("credentials-use-waiting-play-key");
  Theme::styleButton(use, Theme::ButtonKind::primary);
  connect(use, &QPushButton::clicked, this, [this] { useWaitingKey(); });
  notice_ = new InlineNotice("key.fill", Theme::Tone::info,
                             localized("A new Google Play service-account key is ready: ") + waitingPlayKey_->email,
                             localized("Your agent downloaded it into Tidewell's private keys folder. Use it for Google Play?"),
                             use, noticeHolder_->parentWidget());
  notice_->setObjectName("credentials-waiting-play-key");
  noticeHolder_->addWidget(notice_);
}

void CredentialsSection::choose(CredentialKind kind) {
  const auto path = chooser_(kind, this);
  if (!path) return;
  struct Judged {
    CredentialChoice::Outcome outcome;
    std::optional<std::string> insideRoot;
  };
  auto services = context_.services;
  OffGuiRunner::shared().run<Judged>(
      this, "choose",
      [services, kind, path = *path](std::stop_token) {
        return Judged{CredentialChoice::evaluate(slotOf(kind), path), rootHolding(path, services->config())};
      },
      [this, kind](Judged judged) {
        auto& toasts = *context_.toasts;
        if (const auto* needs = std::get_if<CredentialChoice::NeedsAscKeyDetails>(&judged.outcome)) {
          openAddKeySheet(needs->p8Path);
          return;
        }
        if (const auto* problem = std::get_if<CredentialChoice::Problem>(&judged.outcome)) {
          showRefusal(toasts, kind, *problem);
          return;
        }
        const auto& save = std::get<CredentialChoice::Save>(judged.outcome);
        if (!save.details.otherJSONFiles.empty())
          toasts.show(ToastTone::warn, localized("That folder holds other JSON files"),
                      otherFilesDetail(save.details.otherJSONFiles));
        if (judged.insideRoot)
          toasts.show(ToastTone::warn, localized("This key is inside your apps folder"),
                      *judged.insideRoot + localized(" — a commit could publish it. Consider moving it somewhere else."));
        // The save runs to its end even when the page is left meanwhile.
        SettingsSaveLane::shared().run(
            qApp, [services = context_.services, patch = save.patch] { return services->saveCredentials(patch); },
            [self = QPointer<CredentialsSection>(this), toasts = context_.toasts, kind](bool stored) {
              if (!stored) return;
              toasts->show(ToastTone::ok, credentialTitle(kind) + localized(" saved"), std::nullopt);
              if (self) self->raiseRefresh();
            });
      });
}

void CredentialsSection::forget(CredentialKind kind) {
  SettingsSaveLane::shared().run(
      qApp, [services = context_.services, kind] { return services->saveCredentials(CredentialSlots::clearingPatch(slotOf(kind))); },
      [self = QPointer<CredentialsSection>(this)](bool) {
        if (self) self->raiseRefresh();
      });
}

void CredentialsSection::useWaitingKey() {
  if (!waitingPlayKey_) return;
  CredentialsPatch patch;
  patch.playServiceAccountJson = CredentialPath::abbreviated(waitingPlayKey_->path);
  SettingsSaveLane::shared().run(
      qApp, [services = context_.services, patch] { return services->saveCredentials(patch); },
      [self = QPointer<CredentialsSection>(this)](bool stored) {
        if (!stored || !self) return;
        self->waitingPlayKey_.reset();
        self->showWaitingNotice();
        self->raiseRefresh();
      });
}

void CredentialsSection::openAddKeySheet(const std::optional<std::string>& p8Path) {
  if (sheet_) sheet_->deleteLater();
  sheet_ = new AddAscKeySheet(context_, p8Path, [this] { raiseRefresh(); }, this);
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  sheet_->open();
}

void CredentialsSection::openGuide() {
  if (context_.defaults) context_.defaults->set("guide.pageID", JSONValue(std::string("setting-up")));
  context_.navigation->navigate(NavigationModel::Route::of(NavigationModel::Route::Kind::guide));
}

}  // namespace tw
