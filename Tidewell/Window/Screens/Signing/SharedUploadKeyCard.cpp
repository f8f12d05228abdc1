#include "Tidewell/Window/Screens/Signing/SharedUploadKeyCard.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/ConfirmDialog.hpp"
#include "Tidewell/Window/Kit/FilePanels.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Signing/SharedUploadKeySheet.hpp"
#include "Tidewell/Window/Screens/Signing/SharedUploadKeyUsers.hpp"
#include "Tidewell/Window/Screens/Signing/SigningSheetParts.hpp"
#include "Tidewell/Window/Screens/Signing/SkillRunSummary.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"

namespace tw {

using namespace SigningSheetParts;

namespace {

QPushButton* cardButton(const std::string& text, const char* id, Theme::ButtonKind kind, QWidget* parent) {
  auto* button = new QPushButton(qs(text), parent);
  button->setObjectName(QString::fromLatin1(id));
  Theme::styleButton(button, kind);
  return button;
}

bool askToForget(QWidget* parent) {
  return ConfirmDialog::ask(
      parent,
      {localized("Stop using the shared upload key?"),
       "Tidewell" + localized(" forgets the key and stops wiring new apps to it. The keystore file stays where it is, and "
                              "apps already wired to it keep building with it."),
       localized("Stop using it"), true},
      QStringLiteral("shared-key-forget-confirm"));
}

}  // namespace

SharedUploadKeyCard::SharedUploadKeyCard(WindowContext context, QWidget* parent, ConfirmForget confirm)
    : QWidget(parent), context_(std::move(context)), confirm_(confirm ? std::move(confirm) : ConfirmForget(askToForget)) {
  setObjectName(QStringLiteral("shared-key-card"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(8);
  if (context_.navigation) {
    navigationObserver_ = context_.navigation->addObserver([this](NavigationModel::Field field) {
      if (field == NavigationModel::Field::sharedKeyRevision) reload();
    });
  }
  render();
  reload();
}

SharedUploadKeyCard::~SharedUploadKeyCard() {
  if (context_.navigation) context_.navigation->removeObserver(navigationObserver_);
}

// The record and its file are read off the GUI thread (the keyring may take its time); the list
// of users follows from a second, slower read. Only the newest reload's answers land.
void SharedUploadKeyCard::reload() {
  showPassword_ = false;
  const std::uint64_t reload = ++reloads_;
  auto services = context_.services;
  OffGuiRunner::shared().run<Facts>(
      this, "record",
      [services](std::stop_token) {
        Facts facts;
        if (!services->sharedUploadKeyStore) return facts;
        SharedUploadKeyStore::Status status = services->sharedUploadKeyStore->status();
        if (status.state == SharedUploadKeyStore::Status::State::ready) {
          facts.key = std::move(status.key);
          facts.keystoreExists = facts.key->keystoreExists();
        } else if (status.state == SharedUploadKeyStore::Status::State::keyringUnavailable) {
          facts.keyringProblem = SharedUploadKeyStore::keyringUnavailableMessage(status.reason);
        }
        return facts;
      },
      [this, services, reload](Facts facts) {
        key_ = std::move(facts.key);
        keyringProblem_ = std::move(facts.keyringProblem);
        keystoreExists_ = facts.keystoreExists;
        loaded_ = true;
        render();
        if (!key_) {
          usedBy_.clear();
          render();
          return;
        }
        const auto scan = services->scan();
        OffGuiRunner::shared().run<std::vector<std::string>>(
            this, "users",
            [apps = scan ? scan->apps : std::vector<AppSummary>{}, key = *key_](std::stop_token) {
              return appsUsingSharedUploadKey(apps, key);
            },
            [this, reload](std::vector<std::string> ids) {
              if (reload != reloads_) return;
              usedBy_ = std::move(ids);
              render();
            });
      });
  render();
}

// Nothing watches the keystore file: each action that redraws the card looks at it again.
void SharedUploadKeyCard::checkFile() {
  if (!key_) return;
  OffGuiRunner::shared().run<bool>(
      this, "file", [key = *key_](std::stop_token) { return key.keystoreExists(); },
      [this](bool exists) {
        if (exists == keystoreExists_) return;
        keystoreExists_ = exists;
        render();
      });
}

void SharedUploadKeyCard::render() {
  clearLayout(layout_);
  if (!loaded_) {
    auto* bar = makeSkeletonBar(220, 9, this);
    applySkeletonLook(bar, qs(localized("Loading the shared upload key")));
    bar->setObjectName(QStringLiteral("shared-key-skeleton"));
    layout_->addWidget(bar);
    return;
  }
  if (keyringProblem_) {
    auto* notice = new InlineNotice("lock.fill", Theme::Tone::critical, localized("keyring unavailable"), *keyringProblem_,
                                    nullptr, this);
    notice->setObjectName(QStringLiteral("shared-key-keyring-unavailable"));
    layout_->addWidget(notice);
    return;
  }
  if (!key_) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* badge = new StatusBadge(qs(upperFirst(localized("not set up"))), Theme::Tone::caution, std::nullopt, this);
    badge->setObjectName(QStringLiteral("shared-key-status"));
    row->addWidget(badge);
    row->addWidget(explanation(localized("Recommended: one upload key for all your apps."), this), 1);
    layout_->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* create = cardButton(localized("Create shared upload key…"), "shared-key-create", Theme::ButtonKind::primary, this);
    connect(create, &QPushButton::clicked, this, [this] { openSheet(true); });
    auto* adopt = cardButton(localized("Use an existing keystore…"), "shared-key-adopt", Theme::ButtonKind::secondary, this);
    connect(adopt, &QPushButton::clicked, this, [this] { openSheet(false); });
    buttons->addWidget(create);
    buttons->addWidget(adopt);
    buttons->addStretch(1);
    layout_->addLayout(buttons);
    return;
  }
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* badge = new StatusBadge(qs(localized("Shared upload key")),
                                keystoreExists_ ? Theme::Tone::positive : Theme::Tone::critical, std::nullopt, this);
  badge->setObjectName(QStringLiteral("shared-key-status"));
  head->addWidget(badge);
  auto* path = new PlainLabel(qs(key_->displayPath()), this);
  path->setObjectName(QStringLiteral("shared-key-path-label"));
  path->setFont(monoCallout());
  path->setToolTip(plainToolTip(key_->keystoreURL().string()));
  head->addWidget(path);
  auto* alias = new PlainLabel(qs("· " + key_->alias), this);
  alias->setFont(monoCallout());
  alias->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  head->addWidget(alias);
  head->addStretch(1);
  layout_->addLayout(head);
  if (!keystoreExists_) {
    auto* missing = new InlineNotice(
        "xmark.octagon.fill", Theme::Tone::critical,
        localized("The keystore file is missing. Put your backup back at this path, or choose where it is now with Change…."),
        std::nullopt, nullptr, this);
    missing->setObjectName(QStringLiteral("shared-key-missing"));
    layout_->addWidget(missing);
  }
  auto* users = caption(sharedKeyUsedByLine(usedBy_), this);
  users->setObjectName(QStringLiteral("shared-key-used-by"));
  layout_->addWidget(users);
  if (showPassword_) {
    // Shown only on the explicit reveal, copied only on the explicit copy.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* password = new PlainLabel(qs(key_->storePassword), this);
    password->setObjectName(QStringLiteral("shared-key-password-text"));
    password->setFont(monoCallout());
    password->setTextInteractionFlags(Qt::TextSelectableByMouse);
    password->setAccessibleName(qs(localized("Keystore password")));
    row->addWidget(password);
    auto* copy = new QPushButton(qs(localized("Copy")), this);
    copy->setObjectName(QStringLiteral("shared-key-copy-password"));
    copy->setFlat(true);
    connect(copy, &QPushButton::clicked, this, [this] {
      if (!key_) return;
      QApplication::clipboard()->clear();
      QApplication::clipboard()->setText(qs(key_->storePassword));
    });
    row->addWidget(copy);
    row->addStretch(1);
    layout_->addLayout(row);
  }
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  auto* toggle = cardButton(showPassword_ ? localized("Hide password") : localized("Show password"),
                            "shared-key-show-password", Theme::ButtonKind::secondary, this);
  connect(toggle, &QPushButton::clicked, this, [this] {
    showPassword_ = !showPassword_;
    render();
    checkFile();
  });
  auto* reveal = cardButton(localized("Show in Files"), "shared-key-reveal", Theme::ButtonKind::secondary, this);
  reveal->setEnabled(keystoreExists_);
  connect(reveal, &QPushButton::clicked, this, [this] {
    if (key_) revealInFileManager(*context_.services, key_->keystoreURL().string());
  });
  auto* change = cardButton(localized("Change…"), "shared-key-adopt", Theme::ButtonKind::secondary, this);
  connect(change, &QPushButton::clicked, this, [this] { openSheet(false); });
  auto* stop = cardButton(localized("Stop using…"), "shared-key-forget", Theme::ButtonKind::secondary, this);
  connect(stop, &QPushButton::clicked, this, [this] { forget(); });
  for (QPushButton* button : {toggle, reveal, change, stop}) buttons->addWidget(button);
  buttons->addStretch(1);
  layout_->addLayout(buttons);
}

void SharedUploadKeyCard::openSheet(bool create) {
  if (sheet_) return;
  QPointer<SharedUploadKeyCard> self(this);
  auto* sheet = SharedUploadKeySheet::open(context_, window(),
                                           create ? SharedUploadKeySheet::Mode::create : SharedUploadKeySheet::Mode::adopt,
                                           [self](const SharedUploadKey&) {
                                             if (self) self->reload();
                                           });
  sheet_ = sheet;
}

void SharedUploadKeyCard::forget() {
  if (!confirm_(this)) return;
  // Only the record goes: the keystore file and the apps' key.properties stay as they are.
  OffGuiRunner::shared().run<bool>(
      this, "forget",
      [store = context_.services->sharedUploadKeyStore](std::stop_token) {
        try {
          store->forget();
        } catch (const std::exception&) {
          // The reload that follows finds the record again.
        }
        return true;
      },
      [this](bool) { reload(); });
}

}  // namespace tw
