#include "Tidewell/Window/Screens/Metadata/PrivacyPolicyPanel.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/Headings.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataFieldCard.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataTabModel.hpp"

namespace tw {

namespace {

QString privacyUi(const char* english) { return QString::fromStdString(localized(english)); }

}  // namespace

PrivacyPolicyPanel::PrivacyPolicyPanel(MetadataTabModel& model, QWidget* parent) : QFrame(parent), model_(model) {
  setObjectName(QStringLiteral("metadata-privacy"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  layout_ = new QVBoxLayout(this);
  layout_->setSpacing(12);
  Theme::applyCardLook(this, 16);
  refresh();
}

void PrivacyPolicyPanel::refresh() {
  const auto url = model_.appPrivacyPolicyUrl();
  const auto divergence = model_.divergence("privacy_url");
  std::string key = url.value_or("\x01") + "|" + (divergence ? divergence->ackKey() : "") + "|" +
                    (editing_ ? "e" : "-") + (saving_ ? "s" : "-") + "|" + saveError_.value_or("");
  if (key == shownKey_) return;
  shownKey_ = key;
  rebuild();
}

namespace {

// Out of the card at once, deleted from the event loop: the button that asked may be among them.
void retirePrivacyWidget(QWidget* widget) {
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

}  // namespace

void PrivacyPolicyPanel::rebuild() {
  while (QLayoutItem* item = layout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) retirePrivacyWidget(widget);
    if (QLayout* inner = item->layout()) {
      while (QLayoutItem* child = inner->takeAt(0)) {
        if (QWidget* widget = child->widget()) retirePrivacyWidget(widget);
        delete child;
      }
    }
    delete item;
  }
  const auto url = model_.appPrivacyPolicyUrl();
  auto* heading = new QHBoxLayout;
  heading->addWidget(new CardTitle(localized("Privacy policy"), "hand.raised.fill", Theme::toneColor(Theme::Tone::info),
                                   localized("One URL for both stores — fastlane sends it with the next deploy."), this),
                     1);
  if (const auto divergence = model_.divergence("privacy_url")) {
    heading->addWidget(makeDivergenceBadge(
        "privacy_url", *divergence,
        [this] {
          if (const auto current = model_.divergence("privacy_url")) model_.useAscValue(*current);
        },
        [this] {
          if (const auto current = model_.divergence("privacy_url")) model_.keepLocal(*current);
        },
        divergence->adoptionProblem(), this));
  }
  auto* badge = new StatusBadge(url ? privacyUi("Set") : privacyUi("Not set"), url ? Theme::Tone::positive : Theme::Tone::caution,
                                std::nullopt, this);
  badge->setObjectName(QStringLiteral("metadata-privacy-status"));
  heading->addWidget(badge);
  layout_->addLayout(heading);

  if (editing_) {
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("metadata-privacy-url-field"));
    field->setPlaceholderText(QStringLiteral("https://example.com/privacy"));
    field->setAccessibleName(privacyUi("Privacy policy URL"));
    field->setFont(Theme::fixedPitchFont());
    field->setText(QString::fromStdString(draft_));
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { draft_ = text.toStdString(); });
    connect(field, &QLineEdit::returnPressed, this, &PrivacyPolicyPanel::saveURL);
    layout_->addWidget(field);
    if (saveError_) {
      auto* error = new PlainLabel(QString::fromStdString(*saveError_), this);
      error->setObjectName(QStringLiteral("metadata-privacy-url-error"));
      error->setWordWrap(true);
      error->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::toneColor(Theme::Tone::critical).name()));
      layout_->addWidget(error);
    }
    auto* row = new QHBoxLayout;
    auto* save = new QPushButton(saving_ ? privacyUi("saving…") : privacyUi("Save URL"), this);
    save->setObjectName(QStringLiteral("metadata-privacy-url-save"));
    save->setEnabled(!saving_);
    connect(save, &QPushButton::clicked, this, &PrivacyPolicyPanel::saveURL);
    auto* cancel = new QPushButton(privacyUi("Cancel"), this);
    cancel->setObjectName(QStringLiteral("metadata-privacy-url-cancel"));
    connect(cancel, &QPushButton::clicked, this, &PrivacyPolicyPanel::cancelEdit);
    row->addWidget(save);
    row->addWidget(cancel);
    row->addStretch(1);
    layout_->addLayout(row);
    return;
  }
  if (url) {
    auto* shown = new PlainLabel(QString::fromStdString(*url), this);
    shown->setObjectName(QStringLiteral("metadata-privacy-url"));
    shown->setFont(Theme::fixedPitchFont());
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout_->addWidget(shown);
  } else {
    layout_->addWidget(new InlineNotice("doc.badge.plus", Theme::Tone::caution, localized("No privacy policy yet"),
                                        localized("Generate & Publish writes one for this app and puts it online "
                                                  "(publishing needs GitHub Pages) — or host the policy anywhere and "
                                                  "use Edit URL…."),
                                        nullptr, this));
  }
  auto* row = new QHBoxLayout;
  if (generate_) {
    auto* generate = new QPushButton(symbolIcon("sparkles"), privacyUi("Generate & Publish"), this);
    generate->setObjectName(QStringLiteral("metadata-privacy-generate"));
    Theme::styleButton(generate, url ? Theme::ButtonKind::secondary : Theme::ButtonKind::primary);
    if (generateHelp_) generate->setToolTip(plainToolTip(generateHelp_()));
    connect(generate, &QPushButton::clicked, this, [this] {
      if (generate_) generate_();
    });
    row->addWidget(generate);
  }
  auto* edit = new QPushButton(privacyUi("Edit URL…"), this);
  edit->setObjectName(QStringLiteral("metadata-privacy-url-edit"));
  connect(edit, &QPushButton::clicked, this, &PrivacyPolicyPanel::beginEdit);
  row->addWidget(edit);
  if (url) {
    auto* open = new QPushButton(privacyUi("Open"), this);
    open->setObjectName(QStringLiteral("metadata-privacy-url-open"));
    connect(open, &QPushButton::clicked, this, [address = *url] { openWebPageInBackground(address); });
    row->addWidget(open);
  }
  row->addStretch(1);
  layout_->addLayout(row);
}

void PrivacyPolicyPanel::setGenerateAction(std::function<void()> action, std::function<std::string()> help) {
  generate_ = std::move(action);
  generateHelp_ = std::move(help);
  rebuild();
}

void PrivacyPolicyPanel::beginEdit() {
  editing_ = true;
  draft_ = model_.appPrivacyPolicyUrl().value_or("");
  saveError_.reset();
  refresh();
}

void PrivacyPolicyPanel::cancelEdit() {
  editing_ = false;
  saveError_.reset();
  refresh();
}

void PrivacyPolicyPanel::saveURL() {
  if (saving_) return;
  saveError_.reset();
  saving_ = true;
  refresh();
  model_.savePrivacyUrl(draft_, [self = QPointer<PrivacyPolicyPanel>(this)](std::optional<std::string> failure) {
    if (!self) return;
    self->saving_ = false;
    if (failure) {
      self->saveError_ = std::move(failure);
    } else {
      self->editing_ = false;
    }
    self->refresh();
  });
}

}  // namespace tw
