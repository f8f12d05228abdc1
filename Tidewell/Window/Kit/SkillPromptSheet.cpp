#include "Tidewell/Window/Kit/SkillPromptSheet.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/Handoffs/PromptBuilder.hpp"
#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {

QString promptSheetText(const std::string& text) { return QString::fromStdString(text); }

std::string joinedTargets(const std::vector<std::string>& paths) {
  std::string joined;
  for (const auto& path : paths) joined += (joined.empty() ? "" : ", ") + path;
  return joined;
}

}  // namespace

SkillPromptSource SkillPromptSource::fromPromptBuilder(std::optional<std::filesystem::path> skillsRoot) {
  SkillPromptSource source;
  source.featureKeys = PromptBuilder::featureKeys();
  auto builder = std::make_shared<PromptBuilder>(skillsRoot ? std::move(skillsRoot) : PromptBuilder::defaultSkillsRoot());
  source.build = [builder](const std::string& appID, const std::string& feature, const std::filesystem::path& cwd,
                           const std::optional<std::string>& pkg, const std::optional<std::string>& locale) {
    const PromptResponse response = builder->build(appID, feature, cwd, pkg, locale);
    return Response{response.skillAvailable, response.prompt, response.targetFiles};
  };
  return source;
}

std::optional<std::string> SkillPromptSheet::localeOf(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

SkillPromptSheet::SkillPromptSheet(SkillPromptSession session, SkillPromptSource source, QWidget* parent)
    : QDialog(parent), session_(std::move(session)), source_(std::move(source)) {
  setObjectName(QStringLiteral("prompt-modal"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(sheetWidth, sheetHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(12);
  layout->setContentsMargins(18, 18, 18, 18);
  layout->addWidget(new SheetTitleBar(localized("AI prompt · ") + session_.displayName,
                                      localized("Pick a skill prompt, check it, and type it into this session."),
                                      "keyboard", QColor(175, 82, 222), nullptr, this));

  auto* inputs = new QHBoxLayout();
  inputs->setSpacing(12);
  template_ = new QComboBox(this);
  template_->setObjectName(QStringLiteral("prompt-modal-template"));
  template_->setToolTip(plainToolTip(promptSheetText(localized("Template"))));
  template_->setFont(Theme::codeValueFont());
  template_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  for (const auto& key : source_.featureKeys) template_->addItem(promptSheetText(key));
  inputs->addWidget(template_);
  locale_ = new QLineEdit(this);
  locale_->setObjectName(QStringLiteral("prompt-modal-locale"));
  locale_->setPlaceholderText(promptSheetText(localized("Locale (optional, e.g. en-US)")));
  locale_->setFixedWidth(200);
  inputs->addWidget(locale_);
  inputs->addStretch(1);
  layout->addLayout(inputs);

  auto* built = new QWidget(this);
  auto* builtLayout = new QVBoxLayout(built);
  builtLayout->setContentsMargins(0, 0, 0, 0);
  builtLayout->setSpacing(12);
  missingSkill_ = new InlineNotice("exclamationmark.triangle", Theme::Tone::caution,
                                   localized("Skill missing from Tidewell's bundled skills — reinstall Tidewell. The "
                                             "prompt below explains what is missing."),
                                   std::nullopt, nullptr, built);
  missingSkill_->setObjectName(QStringLiteral("prompt-modal-skill-missing"));
  builtLayout->addWidget(missingSkill_);
  prompt_ = new QPlainTextEdit(built);
  prompt_->setObjectName(QStringLiteral("prompt-modal-preview"));
  prompt_->setReadOnly(true);
  prompt_->setFont(Theme::codeValueFont());
  prompt_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  builtLayout->addWidget(prompt_, 1);
  targets_ = new PlainLabel(built);
  targets_->setObjectName(QStringLiteral("prompt-modal-targets"));
  targets_->setFont(Theme::codeValueFont());
  targets_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  builtLayout->addWidget(targets_);

  failed_ = new ContentUnavailableView("exclamationmark.triangle", localized("Could not build the prompt"),
                                       std::nullopt, this);
  failed_->setObjectName(QStringLiteral("prompt-modal-unavailable"));
  failed_->descriptionLabel()->setObjectName(QStringLiteral("prompt-modal-error"));

  preview_ = new QStackedLayout();
  preview_->addWidget(built);
  preview_->addWidget(failed_);
  layout->addLayout(preview_, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* cancel = new QPushButton(promptSheetText(localized("Cancel")), this);
  cancel->setObjectName(QStringLiteral("sheet-cancel"));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  inject_ = new QPushButton(promptSheetText(localized("Inject")), this);
  inject_->setObjectName(QStringLiteral("prompt-modal-inject"));
  Theme::styleButton(inject_, Theme::ButtonKind::primary);
  inject_->setDefault(true);
  connect(inject_, &QPushButton::clicked, this, &SkillPromptSheet::inject);
  buttons->addWidget(inject_);
  layout->addLayout(buttons);

  connect(template_, &QComboBox::currentIndexChanged, this, &SkillPromptSheet::refresh);
  connect(locale_, &QLineEdit::textChanged, this, &SkillPromptSheet::refresh);
  refresh();
}

SkillPromptSource::Response SkillPromptSheet::buildPrompt() const {
  if (!source_.build) throw std::runtime_error(localized("Skill prompts are not available yet"));
  const std::string feature = template_->currentIndex() >= 0 ? template_->currentText().toStdString() : std::string();
  return source_.build(session_.appID, feature, session_.cwd, session_.pkg, localeOf(locale_->text().toStdString()));
}

void SkillPromptSheet::refresh() {
  try {
    const auto response = buildPrompt();
    missingSkill_->setVisible(!response.skillAvailable);
    prompt_->setPlainText(promptSheetText(response.prompt));
    targets_->setVisible(!response.targetFiles.empty());
    targets_->setText(promptSheetText(localized("target: ") + joinedTargets(response.targetFiles)));
    preview_->setCurrentIndex(0);
    inject_->setEnabled(true);
  } catch (const std::exception& error) {
    failed_->setDescription(std::string(error.what()));
    preview_->setCurrentIndex(1);
    inject_->setEnabled(false);
  }
}

// The sheet closes at once; the session types the prompt in on the next turn and reports its
// own failures.
void SkillPromptSheet::inject() {
  std::optional<std::string> prompt;
  try {
    prompt = buildPrompt().prompt;
  } catch (const std::exception&) {
  }
  if (prompt && session_.injectPrompt) {
    QTimer::singleShot(0, [injectPrompt = session_.injectPrompt, text = *prompt] { injectPrompt(text); });
  }
  accept();
}

}  // namespace tw
