#include "Tidewell/Window/Screens/PrivacyPolicy/PrivacyPolicyModal.hpp"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "TWCore/TextTrim.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Container/PromptDelivery.hpp"
#include "Tidewell/Container/TerminalPanels.hpp"
#include "Tidewell/Window/Kit/AskAgentButton.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/Controls/IconButton.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/TextGraphemes.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/PrivacyPolicy/PolicyPreview.hpp"
#include "Tidewell/Window/Screens/PrivacyPolicy/PrivacyPolicyModalModel.hpp"
#include "Tidewell/Window/Shell/NavigationModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {

namespace {

using PolicyPhase = PrivacyPolicyModalModel::Phase;

QString modalText(const std::string& text) { return QString::fromStdString(text); }
QString modalLoc(const char* english) { return modalText(localized(english)); }

const QColor& modalBlue() {
  static const QColor blue(0x0a, 0x84, 0xff);
  return blue;
}

std::size_t modalCharacters(const std::string& text) { return splitGraphemes(text, false).size(); }

QLabel* modalSecondary(const QString& text, QWidget* parent) {
  auto* label = new PlainLabel(text, parent);
  label->setFont(Theme::calloutFont());
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  return label;
}

QPlainTextEdit* modalEditor(const char* identifier, int minimumHeight, bool fixedPitch, QWidget* parent) {
  auto* editor = new QPlainTextEdit(parent);
  editor->setObjectName(QString::fromLatin1(identifier));
  editor->setMinimumHeight(minimumHeight);
  if (fixedPitch) editor->setFont(Theme::fixedPitchFont());
  return editor;
}

QPushButton* modalButton(const char* identifier, QWidget* parent, std::optional<Theme::ButtonKind> kind = std::nullopt) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(identifier));
  if (kind) Theme::styleButton(button, *kind);
  return button;
}

// A banner: the title in the tint, the detail selectable below it.
TintedPanel* modalBanner(const QColor& tint, QLabel*& title, QLabel*& detail, QWidget* parent) {
  auto* panel = new TintedPanel(tint, 12, parent);
  panel->setObjectName(QStringLiteral("privacy-status-banner"));
  panel->content()->setSpacing(4);
  title = new PlainLabel(panel);
  QFont bold = Theme::calloutFont();
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  title->setWordWrap(true);
  title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(tint)));
  panel->content()->addWidget(title);
  detail = modalSecondary(QString(), panel);
  detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  panel->content()->addWidget(detail);
  return panel;
}

}  // namespace

PrivacyPolicyModal* PrivacyPolicyModal::open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                             const std::string& locale, std::function<void()> onClose) {
  // The answers land on the application, not the sheet: the model drops those that find it gone,
  // and the marker clean-up of its close must outlive the sheet.
  auto offGui = [counter = std::make_shared<std::uint64_t>(0)](std::function<std::function<void()>(std::stop_token)> work) {
    OffGuiRunner::shared().run<std::function<void()>>(qApp, "privacy-modal-" + std::to_string(++*counter), std::move(work),
                                                      [](std::function<void()> continuation) {
                                                        if (continuation) continuation();
                                                      });
  };
  auto schedule = [](std::chrono::milliseconds delay, std::function<void()> task) {
    QTimer::singleShot(delay, qApp, std::move(task));
  };
  auto model = std::make_shared<PrivacyPolicyModalModel>(
      PrivacyPolicyModalModel::liveDeps(context.services, std::move(offGui), std::move(schedule)), app, locale);
  std::weak_ptr<AppServices> services = context.services;
  Env env;
  env.navigation = context.navigation;
  env.pagesBaseUrl = [services]() -> std::optional<std::string> {
    const auto held = services.lock();
    const auto config = held ? held->config() : std::nullopt;
    if (!config || !config->githubPages) return std::nullopt;
    return config->githubPages->baseUrl;
  };
  // The policy is written in the configured agent's session: its panel shows the work.
  env.openAgentPanel = [services, app] {
    const auto held = services.lock();
    if (!held) return;
    TerminalPanels::of(*held)->showPanel({PromptDelivery::preferredAgent(held->config()), app.id, app.name,
                                          std::filesystem::path(app.path), app.androidApplicationId, false});
  };
  auto* sheet = new PrivacyPolicyModal(std::move(model), std::move(env), std::move(onClose), parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

PrivacyPolicyModal::PrivacyPolicyModal(std::shared_ptr<PrivacyPolicyModalModel> model, Env env,
                                       std::function<void()> onClose, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), env_(std::move(env)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("privacy-sheet"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(900, 580);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  closeButton_ = new CloseButton([this] { closeIfAllowed(); }, modalLoc("Close"), this);
  auto* title = new SheetTitleBar(localized("Privacy policy — ") + model_->app().name,
                                  localized("Writes the app's privacy policy and publishes it on your GitHub Pages site."),
                                  "hand.raised.fill", QColor(0x5e, 0x5c, 0xe6), closeButton_, this);
  title->setContentsMargins(18, 14, 18, 14);
  column->addWidget(title);
  auto* topRule = new QFrame(this);
  topRule->setFrameShape(QFrame::HLine);
  column->addWidget(topRule);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("privacy-body-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("privacy-body"));
  auto* sections = new QVBoxLayout(body);
  sections->setContentsMargins(18, 18, 18, 18);
  sections->setSpacing(16);

  // The template road's intro.
  introSection_ = new QWidget(body);
  auto* introColumn = new QVBoxLayout(introSection_);
  introColumn->setContentsMargins(0, 0, 0, 0);
  introColumn->setSpacing(10);
  introColumn->addWidget(modalSecondary(
      modalText(std::string(Brand::displayName)) +
          modalLoc(" will scan pubspec.yaml, the Android manifest, and the iOS Info.plist, then render a complete privacy "
                   "policy from a deterministic template. The only section that needs your input is the short intro "
                   "paragraph below — typically a sentence or two describing what the app does. The textarea is "
                   "pre-filled from pubspec.yaml's description: when present."),
      introSection_));
  introColumn->addWidget(makeSheetSectionTitle(localized("Intro paragraph"), introSection_));
  intro_ = modalEditor("privacy-intro", 84, false, introSection_);
  intro_->setPlainText(modalText(model_->intro()));
  connect(intro_, &QPlainTextEdit::textChanged, this, [this] { model_->setIntro(intro_->toPlainText().toStdString()); });
  introColumn->addWidget(intro_);
  introCount_ = new PlainLabel(introSection_);
  introCount_->setObjectName(QStringLiteral("privacy-intro-count"));
  introCount_->setFont(Theme::captionFont());
  introColumn->addWidget(introCount_);
  sections->addWidget(introSection_);

  blueBanner_ = modalBanner(modalBlue(), blueTitle_, blueDetail_, body);
  sections->addWidget(blueBanner_);
  QLabel* redTitle = nullptr;
  redBanner_ = modalBanner(Theme::toneColor(Theme::Tone::critical), redTitle, redDetail_, body);
  redTitle->setText(modalLoc("Couldn't generate or publish"));
  sections->addWidget(redBanner_);

  questionButton_ = modalButton("privacy-open-agent-panel", nullptr);
  connect(questionButton_, &QPushButton::clicked, this, [this] {
    if (env_.openAgentPanel) env_.openAgentPanel();
  });
  auto* question = new InlineNotice("questionmark.bubble.fill", Theme::Tone::caution, "", std::nullopt, questionButton_, body);
  question->setObjectName(QStringLiteral("privacy-agent-question"));
  question_ = question;
  questionTitle_ = question->titleLabel();
  sections->addWidget(question_);

  // The paste road.
  auto* manualPanel = new TintedPanel(std::nullopt, 12, body);
  manualPanel->setObjectName(QStringLiteral("privacy-manual-section"));
  manualSection_ = manualPanel;
  manualPanel->content()->setSpacing(8);
  auto* manualTitle = new PlainLabel(modalLoc("Paste markdown manually"), manualPanel);
  manualTitle->setFont(Theme::rowTitleFont());
  manualPanel->content()->addWidget(manualTitle);
  manualHelp_ = modalSecondary(QString(), manualPanel);
  manualPanel->content()->addWidget(manualHelp_);
  manual_ = modalEditor("privacy-manual-text", 140, true, manualPanel);
  connect(manual_, &QPlainTextEdit::textChanged, this,
          [this] { model_->setManualText(manual_->toPlainText().toStdString()); });
  manualPanel->content()->addWidget(manual_);
  auto* manualRow = new QHBoxLayout();
  manualCount_ = new PlainLabel(manualPanel);
  manualCount_->setObjectName(QStringLiteral("privacy-manual-count"));
  manualCount_->setFont(Theme::captionFont());
  manualCount_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  manualRow->addWidget(manualCount_);
  manualRow->addStretch(1);
  previewManual_ = modalButton("privacy-preview-manual", manualPanel, Theme::ButtonKind::primary);
  connect(previewManual_, &QPushButton::clicked, this, [this] { model_->previewManual(); });
  manualRow->addWidget(previewManual_);
  manualPanel->content()->addLayout(manualRow);
  sections->addWidget(manualSection_);

  preview_ = new PolicyPreview(model_, body);
  sections->addWidget(preview_);

  // The published page.
  auto* published = new TintedPanel(Theme::toneColor(Theme::Tone::positive), 12, body);
  published->setObjectName(QStringLiteral("privacy-published"));
  published_ = published;
  published->content()->setSpacing(8);
  auto* seal = new QPushButton(symbolIcon("checkmark.seal.fill"), modalLoc("Published"), published);
  seal->setFlat(true);
  seal->setEnabled(false);
  seal->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; font-weight: 600; text-align: left; }")
                          .arg(Theme::cssColor(Theme::toneColor(Theme::Tone::positive))));
  published->content()->addWidget(seal);
  liveRow_ = new QWidget(published);
  auto* live = new QHBoxLayout(liveRow_);
  live->setContentsMargins(0, 0, 0, 0);
  live->setSpacing(6);
  auto* liveLabel = new PlainLabel(modalLoc("Privacy policy is live at"), liveRow_);
  liveLabel->setFont(Theme::calloutFont());
  live->addWidget(liveLabel);
  liveUrl_ = modalButton("privacy-open-live-url", liveRow_);
  liveUrl_->setFlat(true);
  liveUrl_->setFont(Theme::fixedPitchFont());
  liveUrl_->setCursor(Qt::PointingHandCursor);
  connect(liveUrl_, &QPushButton::clicked, this, [this] {
    if (const auto& url = model_->publishedUrl(); url && QUrl(modalText(*url), QUrl::StrictMode).isValid())
      openWebPageInBackground(*url);
  });
  live->addWidget(liveUrl_);
  auto* copyUrl = new IconButton("doc.on.doc", 14, liveRow_);
  copyUrl->setObjectName(QStringLiteral("privacy-copy-live-url"));
  copyUrl->setToolTip(plainToolTip(localized("Copy URL")));
  copyUrl->setAccessibleName(modalLoc("Copy privacy policy URL"));
  connect(copyUrl, &IconButton::clicked, this, [this] {
    if (const auto& url = model_->publishedUrl()) QApplication::clipboard()->setText(modalText(*url));
  });
  live->addWidget(copyUrl);
  live->addStretch(1);
  published->content()->addWidget(liveRow_);
  published->content()->addWidget(
      modalSecondary(modalLoc("The URL has been saved to answers.json and will flow into fastlane on the next deploy."),
                     published));
  sections->addWidget(published_);
  sections->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  auto* bottomRule = new QFrame(this);
  bottomRule->setFrameShape(QFrame::HLine);
  column->addWidget(bottomRule);

  // The action row.
  auto* footer = new QWidget(this);
  footer->setObjectName(QStringLiteral("privacy-footer"));
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(18, 12, 18, 12);
  row->setSpacing(8);
  hint_ = new PlainLabel(footer);
  hint_->setObjectName(QStringLiteral("privacy-footer-hint"));
  hint_->setFont(Theme::captionFont());
  hint_->setWordWrap(true);
  hint_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  row->addWidget(hint_, 1);
  useAgent_ = modalButton("privacy-use-agent", footer);
  connect(useAgent_, &QPushButton::clicked, this, [this] { model_->startAgent(); });
  generate_ = modalButton("privacy-generate", footer, Theme::ButtonKind::primary);
  connect(generate_, &QPushButton::clicked, this, [this] { model_->generateDeterministic(); });
  openPanel_ = modalButton("privacy-open-agent-panel", footer);
  connect(openPanel_, &QPushButton::clicked, this, [this] {
    if (env_.openAgentPanel) env_.openAgentPanel();
  });
  useManual_ = modalButton("privacy-use-manual", footer);
  useManual_->setText(modalLoc("Use manual paste"));
  useManual_->setToolTip(plainToolTip(localized("Switch to manual-paste-only mode")));
  connect(useManual_, &QPushButton::clicked, this, [this] { model_->useManualPaste(); });
  copyMarkdown_ = modalButton("privacy-copy-markdown", footer);
  copyMarkdown_->setText(modalLoc("Copy markdown"));
  connect(copyMarkdown_, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(modalText(model_->currentMarkdown())); });
  setUpPages_ = modalButton("privacy-set-up-pages", footer, Theme::ButtonKind::secondary);
  setUpPages_->setText(modalLoc("Set up GitHub Pages…"));
  connect(setUpPages_, &QPushButton::clicked, this, [this] { openGitHubPagesSettings(); });
  askAgent_ = new AskAgentButton(AskAgentTarget{SetupTask::landingPages, model_->app(), "privacy-modal", true},
                                 localized("Ask Your Agent"), footer);
  publish_ = modalButton("privacy-publish", footer, Theme::ButtonKind::primary);
  connect(publish_, &QPushButton::clicked, this, [this] { model_->publish(); });
  retry_ = modalButton("privacy-retry", footer, Theme::ButtonKind::primary);
  retry_->setText(modalLoc("Retry publish"));
  connect(retry_, &QPushButton::clicked, this, [this] { model_->publish(); });
  back_ = modalButton("privacy-back", footer);
  back_->setText(modalLoc("Back"));
  back_->setToolTip(plainToolTip(localized("Return to the intro editor and try again")));
  connect(back_, &QPushButton::clicked, this, [this] { model_->backToStart(); });
  tryAgain_ = modalButton("privacy-use-agent", footer);
  connect(tryAgain_, &QPushButton::clicked, this, [this] { model_->startAgent(); });
  done_ = modalButton("sheet-done", footer);
  connect(done_, &QPushButton::clicked, this, [this] { closeIfAllowed(); });
  for (QWidget* button : {static_cast<QWidget*>(useAgent_), static_cast<QWidget*>(generate_),
                          static_cast<QWidget*>(openPanel_), static_cast<QWidget*>(useManual_),
                          static_cast<QWidget*>(copyMarkdown_), static_cast<QWidget*>(setUpPages_), askAgent_,
                          static_cast<QWidget*>(publish_), static_cast<QWidget*>(retry_), static_cast<QWidget*>(back_),
                          static_cast<QWidget*>(tryAgain_), static_cast<QWidget*>(done_)})
    row->addWidget(button);
  column->addWidget(footer);

  observer_ = model_->addObserver([this] { refresh(); });
  refresh();
}

PrivacyPolicyModal::~PrivacyPolicyModal() {
  model_->removeObserver(observer_);
  model_->close();  // leaving the screen
}

std::string PrivacyPolicyModal::agentWord() const {
  return model_->agent() == PrivacyPolicyModalModel::Agent::codex ? "Codex" : "Claude";
}

void PrivacyPolicyModal::refresh() {
  const PolicyPhase phase = model_->phase();
  const std::string agent = agentWord();
  const std::string language = localeDisplayName(model_->locale());
  const std::string host = pagesHostLabel(env_.pagesBaseUrl ? env_.pagesBaseUrl() : std::nullopt);
  const bool edited = !model_->editedMarkdown().empty();
  const bool publishing = phase == PolicyPhase::publishing;

  closeButton_->setEnabled(!publishing);
  introSection_->setVisible(phase == PolicyPhase::deterministicIntro);
  const std::size_t introCount = modalCharacters(model_->intro());
  introCount_->setText(QString::number(introCount) + QStringLiteral("/2000"));
  introCount_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(
      introCount > 2000 ? Theme::toneColor(Theme::Tone::critical) : Theme::secondaryText())));

  const bool blue = phase == PolicyPhase::injecting || phase == PolicyPhase::waiting || publishing;
  blueBanner_->setVisible(blue);
  if (phase == PolicyPhase::injecting) {
    blueTitle_->setText(modalText(localized("Asking ") + agent + localized(" to generate the policy in ") + language + "…"));
    blueDetail_->setText(modalText(agent + localized(" reads your app's code and settings (pubspec, manifests, Info.plist) "
                                                     "to see what it collects, then writes the policy. You can watch it "
                                                     "in the ") + agent + localized(" panel.")));
  } else if (phase == PolicyPhase::waiting) {
    blueTitle_->setText(modalText(agent + localized(" is writing the ") + language + localized(" policy… (") +
                                  std::to_string(model_->elapsedSec()) + "s)"));
    blueDetail_->setText(modalText(localized("Usually 1–3 minutes. It appears here as soon as ") + agent +
                                   localized(" finishes — you can watch it in the ") + agent + localized(" panel.")));
  } else if (publishing) {
    blueTitle_->setText(modalLoc("Publishing to GitHub Pages…"));
    blueDetail_->setText(modalLoc("Pulling latest, writing apps/<id>/privacy-policy/index.html, committing, and pushing. "
                                  "Don't close this window."));
  }
  redBanner_->setVisible(phase == PolicyPhase::error);
  redDetail_->setText(modalText(model_->errorText().value_or(localized("unknown error"))));

  question_->setVisible(phase == PolicyPhase::waiting && model_->agentNeedsAnswer());
  questionTitle_->setText(modalText(agent + localized(" is waiting for your answer in its panel.")));
  questionButton_->setText(modalText(localized("Open ") + agent + localized(" panel")));

  manualSection_->setVisible(phase == PolicyPhase::waiting || phase == PolicyPhase::manual ||
                             (phase == PolicyPhase::error && !edited));
  manualHelp_->setText(modalText(localized("If ") + agent + localized(" finished but the policy didn't appear here, copy it "
                                                                      "from the ") +
                                 agent + localized(" panel and paste it below — code fences and stray terminal formatting "
                                                   "are cleaned up automatically.")));
  manualCount_->setText(QString::number(modalCharacters(model_->manualText())) + modalLoc(" chars"));
  previewManual_->setText(modalLoc(model_->publishing() ? "rendering…" : "Preview pasted markdown"));
  previewManual_->setEnabled(!trimmingWhitespaceAndNewlines(model_->manualText()).empty() && !model_->publishing());

  preview_->setVisible(phase == PolicyPhase::ready || publishing || (phase == PolicyPhase::error && edited));
  preview_->refresh();
  published_->setVisible(phase == PolicyPhase::done);
  liveRow_->setVisible(model_->publishedUrl().has_value());
  if (const auto& url = model_->publishedUrl()) liveUrl_->setText(modalText(*url));

  // The action row.
  switch (phase) {
    case PolicyPhase::deterministicIntro:
      hint_->setText(modalLoc("Generates from your SDK detector profile — no LLM call. Section copy is fixed; you control "
                              "the intro."));
      break;
    case PolicyPhase::waiting:
      hint_->setText(modalText(localized("This keeps watching for ") + agent +
                               localized("'s result — manual paste below works at any time.")));
      break;
    case PolicyPhase::ready:
      hint_->setText(modalText(localized("Review the preview. Publish writes to ") + host + localized(" and pushes.")));
      break;
    default: hint_->setText(QString());
  }
  const bool pagesMissing = model_->pagesUnavailable();
  useAgent_->setVisible(phase == PolicyPhase::deterministicIntro);
  useAgent_->setText(modalText(localized("Use ") + agent + localized(" instead")));
  useAgent_->setToolTip(plainToolTip(localized("Have ") + agent + localized(" write the full policy instead")));
  generate_->setVisible(phase == PolicyPhase::deterministicIntro);
  generate_->setText(modalLoc(model_->generating() ? "Generating…" : "Generate (no AI)"));
  generate_->setEnabled(!trimmingWhitespace(model_->intro()).empty() && introCount <= 2000 && !model_->generating() &&
                        !model_->publishing());
  openPanel_->setVisible(phase == PolicyPhase::waiting);
  openPanel_->setText(modalText(localized("Open ") + agent + localized(" panel")));
  openPanel_->setToolTip(plainToolTip(localized("Watch ") + agent + localized(" write the policy, or answer its questions")));
  useManual_->setVisible(phase == PolicyPhase::waiting);
  copyMarkdown_->setVisible(phase == PolicyPhase::ready && pagesMissing);
  setUpPages_->setVisible(phase == PolicyPhase::ready && pagesMissing);
  askAgent_->setVisible(phase == PolicyPhase::ready && pagesMissing);
  publish_->setVisible(phase == PolicyPhase::ready && !pagesMissing);
  publish_->setText(modalText(localized("Publish to ") + host));
  retry_->setVisible(phase == PolicyPhase::error && edited);
  back_->setVisible(phase == PolicyPhase::error && !edited);
  tryAgain_->setVisible(phase == PolicyPhase::error && !edited);
  tryAgain_->setText(modalText(localized("Try ") + agent + localized(" again")));
  tryAgain_->setToolTip(plainToolTip(localized("Ask ") + agent + localized(" to write the policy again")));
  done_->setText(modalLoc(phase == PolicyPhase::done ? "Done" : "Close"));
  done_->setEnabled(!publishing);
}

void PrivacyPolicyModal::closeIfAllowed() {
  if (model_->phase() == PolicyPhase::publishing || closed_) return;
  closed_ = true;
  model_->close();
  QDialog::reject();
  if (onClose_) onClose_();
}

void PrivacyPolicyModal::reject() { closeIfAllowed(); }  // Escape

void PrivacyPolicyModal::closeEvent(QCloseEvent* event) {
  if (model_->phase() == PolicyPhase::publishing) return event->ignore();
  QDialog::closeEvent(event);
}

void PrivacyPolicyModal::openGitHubPagesSettings() {
  closeIfAllowed();
  if (const auto navigation = env_.navigation.lock()) {
    navigation->setPendingSettingsSection(std::string("github-pages"));
    navigation->navigate(NavigationModel::Route::of(NavigationModel::Route::Kind::settings));
  }
}

}  // namespace tw
