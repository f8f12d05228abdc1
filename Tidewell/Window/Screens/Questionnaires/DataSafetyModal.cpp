#include "Tidewell/Window/Screens/Questionnaires/DataSafetyModal.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/Controls/TWDisclosureGroup.hpp"
#include "Tidewell/Window/Kit/Controls/ToggleStyles.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/TintedPanel.hpp"

namespace tw {

namespace {

struct DataSafetyOutcome {
  std::optional<DataSafetySubmitResult> result;
  std::string error;
  std::optional<std::string> fallbackCsv;
};

QLabel* formText(const std::string& text, const QFont& font, std::optional<QColor> colour, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setFont(font);
  label->setWordWrap(true);
  if (colour) label->setStyleSheet("color: " + Theme::cssColor(*colour));
  return label;
}

QWidget* csvBox(const std::string& csv, const char* objectName, QWidget* parent) {
  auto* box = new QPlainTextEdit(QString::fromStdString(csv), parent);
  box->setObjectName(QString::fromLatin1(objectName));
  box->setReadOnly(true);
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono = Theme::fixedPitchFont();
  mono.setPixelSize(Theme::captionFont().pixelSize());
  box->setFont(mono);
  box->setMaximumHeight(160);
  return box;
}

std::string shownTime(Instant when) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat).toStdString();
}

}  // namespace

DataSafetyModal::DataSafetyModal(std::shared_ptr<AppServices> services, AppSummary app, std::function<void()> onClose,
                                 QWidget* parent)
    : QuestionnaireFormFrame(std::move(onClose), parent), services_(std::move(services)), app_(std::move(app)) {
  setObjectName("data-safety-modal");
  setFixedSize(760, 580);
  buildFrame(localized("Data Safety — ") + app_.name,
             localized("Fills Google Play's Data safety form from the SDKs and permissions the app uses."),
             "hand.raised.square.fill", QColor(52, 199, 89));
  redetect_ = formButton(localized("Re-detect"), "arrow.clockwise", "data-safety-redetect", std::nullopt, this);
  connect(redetect_, &QPushButton::clicked, this, [this] { redetect(); });
  footer()->addWidget(redetect_);
  dryRunToggle_ = new TWCheckbox(QString::fromStdString(localized("dry run (preview CSV, no push)")), this);
  dryRunToggle_->setObjectName("data-safety-dry-run");
  dryRunToggle_->setChecked(true);
  connect(dryRunToggle_, &QAbstractButton::toggled, this, [this](bool on) {
    dryRun_ = on;
    render();
  });
  footer()->addWidget(dryRunToggle_);
  footer()->addStretch(1);
  submit_ = formButton("", nullptr, "data-safety-submit", Theme::ButtonKind::primary, this);
  connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
  footer()->addWidget(submit_);
  close_ = formButton(localized("Close"), nullptr, "sheet-done", std::nullopt, this);
  connect(close_, &QPushButton::clicked, this, [this] { reject(); });
  footer()->addWidget(close_);
  detect();
}

void DataSafetyModal::detect() {
  scanning_ = true;
  render();
  auto work = [folder = std::filesystem::path(app_.path), id = app_.id](std::stop_token) {
    return SDKDetector::detect(folder, id, std::chrono::system_clock::now());
  };
  OffGuiRunner::shared().run<DetectedDataProfile>(this, "detect", std::move(work), [this](DetectedDataProfile profile) {
    profile_ = std::move(profile);
    scanning_ = false;
    render();
  });
}

void DataSafetyModal::redetect() {
  if (scanning_) return;
  submitResult_.reset();
  detect();
}

void DataSafetyModal::submit() {
  if (!profile_ || submitting_) return;
  submitting_ = true;
  submitError_.reset();
  fallbackCsv_.reset();
  render();
  auto work = [service = services_->questionnaires, folder = std::filesystem::path(app_.path), id = app_.id,
               dryRun = dryRun_](std::stop_token) {
    DataSafetyOutcome outcome;
    try {
      outcome.result = service->submitDataSafety(folder, id, dryRun, std::chrono::system_clock::now(), std::nullopt);
    } catch (const QuestionnairesError& error) {
      outcome.error = error.message;
      if (error.kind == QuestionnairesError::Kind::dataSafetySubmitFailed) outcome.fallbackCsv = error.csv;
    } catch (const std::exception& error) {
      outcome.error = error.what();
    }
    return outcome;
  };
  OffGuiRunner::shared().run<DataSafetyOutcome>(this, "submit", std::move(work), [this](DataSafetyOutcome outcome) {
    if (outcome.result) {
      submitResult_ = std::move(outcome.result);
    } else {
      submitError_ = outcome.error;
      fallbackCsv_ = outcome.fallbackCsv;
    }
    submitting_ = false;
    render();
  });
}

std::vector<std::string> DataSafetyModal::sourceNotes(const DataSafetySubmitResult& result) {
  if (result.source != "saved_answers") {
    return {localized("CSV built from SDK detection only — a suggestion. A live push uses your saved Data Safety "
                      "answers: fill them on the Questionnaires tab (Fill with AI, or the card's guide), then preview "
                      "again.")};
  }
  std::vector<std::string> notes;
  if (result.answersHash) {
    notes.push_back(localized("CSV built from the saved answers.json declaration (sha256 ") +
                    result.answersHash->substr(0, 12) +
                    localized("…) — the detected categories above are advisory."));
  } else {
    notes.push_back(localized("CSV built from the saved answers.json declaration — the detected categories above are "
                              "advisory."));
  }
  if (const auto* entries = result.semanticDiff.arrayValue(); entries && !entries->empty()) {
    std::string types;
    for (const auto& entry : *entries) {
      const JSONValue* type = entry["type"];
      if (const auto text = type ? type->stringValue() : std::nullopt) types += (types.empty() ? "" : ", ") + *text;
    }
    notes.push_back(localized("Detector disagrees on ") + std::to_string(entries->size()) +
                    localized(entries->size() == 1 ? " type: " : " types: ") + types +
                    localized(". Your saved answers win; if the detector is right, update the Data Safety card on "
                              "the Questionnaires tab."));
  }
  if (!result.manualFields.empty()) {
    std::string fields;
    for (const auto& field : result.manualFields) fields += (fields.empty() ? "" : ", ") + field;
    notes.push_back(localized("Not carried by the CSV — complete in Play Console: ") + fields);
  }
  return notes;
}

void DataSafetyModal::render() {
  // Header badges.
  clearBadges();
  if (profile_) {
    if (!profile_->unknownSdks.empty()) {
      const auto count = static_cast<long long>(profile_->unknownSdks.size());
      auto* badge = new StatusBadge(
          QString::fromStdString(localizedFormat(count == 1 ? "%lld unknown SDK" : "%lld unknown SDKs", {count})),
          Theme::Tone::caution, std::nullopt, this);
      badge->setObjectName("data-safety-unknown-badge");
      badges()->addWidget(badge);
    } else if (profile_->categories.empty()) {
      auto* badge = new StatusBadge(QString::fromStdString(localized("no data collected")), Theme::Tone::positive,
                                    std::nullopt, this);
      badge->setObjectName("data-safety-none-badge");
      badges()->addWidget(badge);
    }
  }
  // Footer controls.
  redetect_->setText(QString::fromStdString(localized(scanning_ ? "Detecting…" : "Re-detect")));
  redetect_->setEnabled(!scanning_);
  const char* label = dryRun_ ? (submitting_ ? "Generating…" : "Preview CSV") : (submitting_ ? "Submitting…" : "Submit to Play");
  submit_->setText(QString::fromStdString(localized(label)));
  submit_->setIcon(symbolIcon(dryRun_ ? "eye" : "square.and.arrow.up"));
  submit_->setEnabled(profile_ && !submitting_);
  close_->setEnabled(!submitting_);
  // A running push is never relabelled as a preview.
  dryRunToggle_->setEnabled(!submitting_);
  headerClose()->setEnabled(!submitting_);

  // Body.
  clearBody();
  QWidget* page = body()->parentWidget();
  if (!profile_) {
    body()->addWidget(makeDataSafetyScanSkeleton(page));
    body()->addStretch(1);
    return;
  }
  body()->addWidget(formText(localized("The detector parses pubspec.yaml dependencies, AndroidManifest.xml "
                                       "permissions, and Info.plist usage descriptions, then maps each signal to Play's "
                                       "data categories using each vendor's official privacy declaration. Review the "
                                       "list before pushing — Google holds the developer responsible for declarations."),
                             Theme::calloutFont(), Theme::secondaryText(), page));
  if (!profile_->unknownSdks.empty()) {
    body()->addWidget(formText(localized("Unknown SDKs — verify manually"), Theme::rowTitleFont(), std::nullopt, page));
    body()->addWidget(formText(localized("These pubspec deps aren't in the SDK lookup table. Check each vendor's "
                                         "privacy declaration; ") +
                                   std::string(Brand::displayName) +
                                   localized("'s table (TWKit sdk_detector_table.json) needs a row if an SDK collects "
                                             "data the app should declare."),
                               Theme::calloutFont(), Theme::secondaryText(), page));
    auto* panel = new TintedPanel(QColor(255, 149, 0), 10, page);
    panel->setObjectName("data-safety-unknown-list");
    panel->content()->setSpacing(2);
    QFont mono = Theme::fixedPitchFont();
    mono.setPixelSize(Theme::captionFont().pixelSize());
    for (const auto& name : profile_->unknownSdks) panel->content()->addWidget(formText(name, mono, std::nullopt, panel));
    body()->addWidget(panel);
  }
  body()->addWidget(formText(localized("Detected categories (") + std::to_string(profile_->categories.size()) + ")",
                             Theme::rowTitleFont(), std::nullopt, page));
  if (profile_->categories.empty()) {
    body()->addWidget(formText(localized("No data-collecting SDKs or permissions detected — the submitted CSV will "
                                         "declare the app collects no data."),
                               Theme::calloutFont(), Theme::secondaryText(), page));
  }
  for (const auto& category : profile_->categories) body()->addWidget(makeCategoryRow(category, page));
  if (submitResult_) {
    auto* heading = formText(localized(submitResult_->submitted ? "Submitted to Google Play" : "Preview CSV (dry run)"),
                             Theme::rowTitleFont(), std::nullopt, page);
    heading->setObjectName("data-safety-result-heading");
    body()->addWidget(heading);
    body()->addWidget(csvBox(submitResult_->csv, "data-safety-csv", page));
    for (const auto& note : sourceNotes(*submitResult_)) {
      auto* line = formText(note, Theme::calloutFont(), Theme::secondaryText(), page);
      line->setObjectName("data-safety-note");
      body()->addWidget(line);
    }
  }
  if (submitError_) {
    auto* panel = new TintedPanel(QColor(255, 59, 48), 10, page);
    panel->setObjectName("data-safety-error");
    panel->content()->setSpacing(6);
    auto* text = formText(*submitError_, Theme::calloutFont(), QColor(255, 59, 48), panel);
    text->setObjectName("data-safety-error-text");
    panel->content()->addWidget(text);
    if (fallbackCsv_) {
      auto* group = new TWDisclosureGroup(QString::fromStdString(localized("Fallback — download / paste manually into "
                                                                           "Play Console")),
                                          csvBox(*fallbackCsv_, "data-safety-fallback-text", panel), false, panel);
      group->setObjectName("data-safety-fallback-csv");
      panel->content()->addWidget(group);
    }
    body()->addWidget(panel);
  }
  auto* stamp = formText(localized("detected ") + shownTime(profile_->detectedAt), Theme::captionFont(),
                         Theme::tertiaryText(), page);
  stamp->setObjectName("data-safety-detected-at");
  body()->addWidget(stamp);
  body()->addStretch(1);
}

}  // namespace tw
