#include "Tidewell/Window/Screens/Metadata/PrivacyPolicyPanel.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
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
#include "Tidewell/Window/Shell/NavigationModel.hpp"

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

void PrivacyPolicyPanel::setContext(Context context) {
  context_ = std::move(context);
  shownKey_.clear();
  refresh();
}

bool PrivacyPolicyPanel::pagesReady(const std::optional<TWConfig>& config) {
  if (!config || !config->githubPages) return false;
  const auto trimmed = [](std::string text) {
    text.erase(0, text.find_first_not_of(" \t"));
    const auto end = text.find_last_not_of(" \t");
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
  };
  std::string base = trimmed(config->githubPages->baseUrl);
  std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::tolower(c); });
  return !trimmed(config->githubPages->repo).empty() && base.rfind("http", 0) == 0;
}

void PrivacyPolicyPanel::refresh() {
  const auto url = model_.appPrivacyPolicyUrl();
  const auto divergence = model_.divergence("privacy_url");
  const auto config = context_.config ? context_.config() : std::optional<TWConfig>();
  std::string key = url.value_or("\x01") + "|" + (divergence ? divergence->ackKey() : "") + "|" +
                    (editing_ ? "e" : "-") + (saving_ ? "s" : "-") + "|" + saveError_.value_or("") + "|" +
                    (pagesReady(config) ? config->githubPages->baseUrl : "-") + "|" + model_.locale();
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
  const auto config = context_.config ? context_.config() : std::optional<TWConfig>();
  const bool pages = pagesReady(config);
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
    QWidget* actions = nullptr;
    if (!pages) {
      actions = new QWidget;
      auto* buttons = new QHBoxLayout(actions);
      buttons->setContentsMargins(0, 2, 0, 0);
      buttons->setSpacing(8);
      buttons->addWidget(new AskAgentButton(
          AskAgentTarget{SetupTask::privacyPolicy, model_.app(), "metadata-privacy", false}, localized("Ask Agent"),
          actions));
      auto* setUp = new QPushButton(privacyUi("Set Up GitHub Pages…"), actions);
      setUp->setObjectName(QStringLiteral("metadata-privacy-set-up-pages"));
      setUp->setFlat(true);
      setUp->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }")
                               .arg(Theme::cssColor(Theme::toneColor(Theme::Tone::accent))));
      connect(setUp, &QPushButton::clicked, this, [this] {
        const auto navigation = context_.navigation.lock();
        if (!navigation) return;
        // The section first: Settings picks the pending section up when it is shown.
        navigation->setPendingSettingsSection(std::string("github-pages"));
        navigation->navigate(NavigationModel::Route::of(NavigationModel::Route::Kind::settings));
      });
      buttons->addWidget(setUp);
      buttons->addStretch(1);
    }
    auto* notice = new InlineNotice(
        "doc.badge.plus", Theme::Tone::caution, localized("No privacy policy yet"),
        localized(pages ? "Generate & Publish writes one for this app and puts it online."
                        : "Publishing needs a GitHub Pages repo (Settings → GitHub Pages) — or host the policy "
                          "anywhere and use Edit URL…."),
        actions, this);
    notice->setObjectName(QStringLiteral("metadata-privacy-missing"));
    layout_->addWidget(notice);
  }
  auto* row = new QHBoxLayout;
  auto* generate = new QPushButton(symbolIcon("sparkles"), privacyUi("Generate & Publish"), this);
  generate->setObjectName(QStringLiteral("metadata-privacy-generate"));
  Theme::styleButton(generate, url ? Theme::ButtonKind::secondary : Theme::ButtonKind::primary);
  {
    std::string help = localized("Write a privacy policy for ") + model_.locale();
    if (pages) {
      std::string site = config->githubPages->baseUrl;
      for (const char* scheme : {"https://", "http://"}) {
        if (site.rfind(scheme, 0) == 0) site.erase(0, std::string(scheme).size());
      }
      while (!site.empty() && site.back() == '/') site.pop_back();
      help += localized(" and publish it to ") + site;
    } else {
      help += localized(" (publishing needs GitHub Pages — Settings → GitHub Pages)");
    }
    generate->setToolTip(plainToolTip(help));
  }
  connect(generate, &QPushButton::clicked, this, [this] {
    if (context_.onGenerate) context_.onGenerate();
  });
  row->addWidget(generate);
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
