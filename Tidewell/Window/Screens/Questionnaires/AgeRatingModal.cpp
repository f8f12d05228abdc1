#include "Tidewell/Window/Screens/Questionnaires/AgeRatingModal.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWDomain/Questionnaires/QuestionnaireAnswerWrite.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Controls/ToggleStyles.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Questionnaires/QuestionnairesTabModel.hpp"

namespace tw {

namespace {

bool listed(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

struct OverrideRow {
  const char* label;
  std::optional<std::string> AgeRatingDeclaration::*field;
  const char* key;
  const char* noneChoice;
  std::vector<std::pair<const char*, const char*>> choices;  // (value, label)
  const char* suffix;
};

const std::vector<OverrideRow>& overrideRows() {
  static const std::vector<OverrideRow> rows{
      {"Rating override (V2)", &AgeRatingDeclaration::ageRatingOverrideV2, "ageRatingOverrideV2",
       "— none (use computed) —",
       {{"NONE", "NONE"}, {"NINE_PLUS", "9+"}, {"THIRTEEN_PLUS", "13+"}, {"SIXTEEN_PLUS", "16+"},
        {"EIGHTEEN_PLUS", "18+"}, {"UNRATED", "UNRATED"}},
       "rating-override"},
      {"Korea rating override", &AgeRatingDeclaration::koreaAgeRatingOverride, "koreaAgeRatingOverride", "— none —",
       {{"NONE", "NONE"}, {"FIFTEEN_PLUS", "15+"}, {"NINETEEN_PLUS", "19+"}},
       "korea-rating-override"},
      {"Kids Age Band (Made-for-Kids only)", &AgeRatingDeclaration::kidsAgeBand, "kidsAgeBand",
       "— not Made for Kids —",
       {{"FIVE_AND_UNDER", "5 and under"}, {"SIX_TO_EIGHT", "6–8"}, {"NINE_TO_ELEVEN", "9–11"}},
       "kids-age-band"},
  };
  return rows;
}

const std::vector<std::string>& overrideValues(const std::string& key) {
  if (key == "ageRatingOverrideV2") return AgeRatingDeclaration::ageRatingOverrideV2Values();
  if (key == "koreaAgeRatingOverride") return AgeRatingDeclaration::koreaAgeRatingOverrideValues();
  return AgeRatingDeclaration::kidsAgeBandValues();
}

QLabel* ratingText(const std::string& text, const QFont& font, std::optional<QColor> colour, QWidget* parent) {
  auto* label = new PlainLabel(QString::fromStdString(text), parent);
  label->setFont(font);
  label->setWordWrap(true);
  if (colour) label->setStyleSheet("color: " + Theme::cssColor(*colour));
  return label;
}

std::string shownValue(const OrderedJSON& value) {
  std::string text;
  value.write(text, 0);
  return text;
}

}  // namespace

const std::vector<AgeRatingModal::Group>& AgeRatingModal::frequencyGroups() {
  static const std::vector<Group> groups{
      {"Violence",
       {{"violenceCartoonOrFantasy", "Cartoon / fantasy violence"},
        {"violenceRealistic", "Realistic violence"},
        {"violenceRealisticProlongedGraphicOrSadistic", "Prolonged / graphic / sadistic realistic violence"},
        {"gunsOrOtherWeapons", "Guns or other weapons"}}},
      {"Sexuality / Nudity",
       {{"matureOrSuggestiveThemes", "Mature / suggestive themes"},
        {"sexualContentOrNudity", "Sexual content or nudity"},
        {"sexualContentGraphicAndNudity", "Graphic sexual content and nudity"}}},
      {"Substance / Themes",
       {{"alcoholTobaccoOrDrugUseOrReferences", "Alcohol, tobacco, or drug use / references"},
        {"profanityOrCrudeHumor", "Profanity or crude humor"},
        {"horrorOrFearThemes", "Horror or fear themes"},
        {"medicalOrTreatmentInformation", "Medical / treatment info"}}},
      {"Gambling", {{"gamblingSimulated", "Simulated gambling"}, {"contests", "Contests"}}},
  };
  return groups;
}

const std::vector<AgeRatingModal::Question>& AgeRatingModal::flagQuestions() {
  static const std::vector<Question> questions{
      {"advertising", "Includes advertising"},
      {"ageAssurance", "Uses age assurance"},
      {"gambling", "Includes real-money gambling"},
      {"healthOrWellnessTopics", "Covers health / wellness topics"},
      {"lootBox", "Includes loot boxes"},
      {"messagingAndChat", "Includes messaging / chat"},
      {"parentalControls", "Provides parental controls"},
      {"unrestrictedWebAccess", "Allows unrestricted web access"},
      {"userGeneratedContent", "Hosts user-generated content"},
  };
  return questions;
}

AgeRatingModal::Seed AgeRatingModal::seedFrom(const std::optional<OrderedJSON>& asc) {
  Seed seed;
  const auto* pairs = asc ? asc->objectPairs() : nullptr;
  if (!pairs) return seed;
  std::map<std::string, bool> accepted;
  for (const auto& [key, value] : *pairs) {
    const std::string* text = value.stringValue();
    bool known = true;
    bool ok = false;
    if (listed(AgeRatingDeclaration::frequencyKeys(), key)) {
      if ((ok = text && listed(AgeRatingDeclaration::frequencyLevels(), *text))) seed.form.frequencies[key] = *text;
    } else if (listed(AgeRatingDeclaration::booleanKeys(), key)) {
      if ((ok = value.boolValue().has_value())) seed.form.booleans[key] = *value.boolValue();
    } else if (key == "ageRatingOverrideV2" || key == "koreaAgeRatingOverride" || key == "kidsAgeBand") {
      ok = text && listed(overrideValues(key), *text);
      if (ok) {
        for (const auto& row : overrideRows()) {
          if (key == row.key) seed.form.*row.field = *text;
        }
      }
      // An unset override is stored as null: nothing to keep.
      if (value.isNull()) ok = true;
    } else {
      known = false;
    }
    if (!known) continue;
    if (ok) {
      accepted[key] = true;
      seed.unshown.erase(key);
    } else if (!accepted[key] && !value.isNull()) {
      seed.unshown[key] = value;
    }
  }
  return seed;
}

OrderedJSON AgeRatingModal::storedValue(const OrderedJSON* currentAsc, const AgeRatingDeclaration& form,
                                        const std::map<std::string, OrderedJSON>& unshown) {
  OrderedJSON value = AgeRatingAnswers::answersObject(currentAsc, form);
  for (const auto& [key, original] : unshown) value.setValue(original, key);
  return value;
}

AgeRatingModal::AgeRatingModal(QuestionnairesTabModel& model, std::function<void()> onClose, QWidget* parent)
    : QuestionnaireFormFrame(std::move(onClose), parent), model_(model) {
  setObjectName("age-rating-modal");
  setFixedSize(760, 580);
  buildFrame(localized("Age Rating — ") + model_.app().name,
             localized("Answers App Store Connect's age rating questions and submits them."), "checkmark.shield.fill",
             QColor(255, 149, 0));
  reload_ = formButton(localized("Reload"), "arrow.clockwise", "age-rating-reload", std::nullopt, this);
  connect(reload_, &QPushButton::clicked, this, [this] { reload(); });
  footer()->addWidget(reload_);
  footer()->addStretch(1);
  save_ = formButton("", "square.and.arrow.down", "age-rating-save", std::nullopt, this);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  footer()->addWidget(save_);
  submit_ = formButton("", "square.and.arrow.up", "age-rating-submit", Theme::ButtonKind::primary, this);
  connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
  footer()->addWidget(submit_);
  close_ = formButton(localized("Close"), nullptr, "sheet-done", std::nullopt, this);
  connect(close_, &QPushButton::clicked, this, [this] { reject(); });
  footer()->addWidget(close_);
  seedFromAnswers();
  lastAnswers_ = model_.state() ? std::optional<OrderedJSON>(model_.state()->answers) : std::nullopt;
  connect(&model_, &QuestionnairesTabModel::changed, this, [this] {
    const auto answers = model_.state() ? std::optional<OrderedJSON>(model_.state()->answers) : std::nullopt;
    if (answers == lastAnswers_) return;
    lastAnswers_ = answers;
    if (!dirty_) {
      seedFromAnswers();
      render();
    }
  });
  render();
}

void AgeRatingModal::seedFromAnswers() {
  auto seed = seedFrom(model_.answerValue("age_rating.asc"));
  form_ = std::move(seed.form);
  unshown_ = std::move(seed.unshown);
}

void AgeRatingModal::edited(const std::string& key) {
  unshown_.erase(key);
  dirty_ = true;
  render();
}

void AgeRatingModal::setFrequency(const std::string& key, const std::string& value) {
  form_.frequencies[key] = value;
  edited(key);
}

void AgeRatingModal::setFlag(const std::string& key, bool value) {
  form_.booleans[key] = value;
  edited(key);
}

void AgeRatingModal::setOverride(const std::string& which, std::optional<std::string> value) {
  for (const auto& row : overrideRows()) {
    if (which == row.key) form_.*row.field = std::move(value);
  }
  edited(which);
}

void AgeRatingModal::writeSnapshot(const AgeRatingDeclaration& snapshot, std::function<void(bool)> done) {
  const auto current = model_.answerValue("age_rating.asc");
  const OrderedJSON* asc = current && current->objectPairs() ? &*current : nullptr;
  model_.saveAnswer("age_rating.asc", storedValue(asc, snapshot, unshown_), std::move(done));
}

void AgeRatingModal::save() {
  if (!dirty_ || saving_) return;
  saving_ = true;
  saveError_.reset();
  render();
  const AgeRatingDeclaration snapshot = form_;
  QPointer<AgeRatingModal> self(this);
  writeSnapshot(snapshot, [self, snapshot](bool ok) {
    if (!self) return;
    if (ok) {
      if (self->form_ == snapshot) self->dirty_ = false;
    } else {
      self->saveError_ = localized("could not write age_rating.asc to ios-answers.json");
    }
    self->saving_ = false;
    self->render();
  });
}

void AgeRatingModal::submit() {
  if (submitting_) return;
  submitting_ = true;
  submitError_.reset();
  if (!unshown_.empty()) {
    // Sending them would declare "NONE" or false where the file says something else.
    submitError_ = localized("Some saved answers have values this form can't show — choose an answer for each one "
                             "listed above, then submit.");
    submitting_ = false;
    render();
    return;
  }
  render();
  const AgeRatingDeclaration snapshot = form_;
  const bool wasDirty = dirty_;
  QPointer<AgeRatingModal> self(this);
  auto send = [self, snapshot] {
    if (!self) return;
    const AppSummary app = self->model_.app();
    struct Sent {
      std::optional<AgeRatingSubmitResponse> response;
      std::string error;
    };
    auto work = [service = self->model_.services()->questionnaires, app, snapshot](std::stop_token) {
      Sent sent;
      try {
        sent.response = service->submitAgeRating(std::filesystem::path(app.path), app.id, snapshot);
      } catch (const std::exception& error) {
        sent.error = error.what();
      }
      return sent;
    };
    OffGuiRunner::shared().run<Sent>(self.data(), "submit", std::move(work), [self](Sent sent) {
      if (!self) return;
      if (sent.response) {
        self->submitResponse_ = std::move(sent.response);
      } else {
        self->submitError_ = sent.error;
      }
      self->submitting_ = false;
      self->render();
    });
  };
  if (!wasDirty) return send();
  writeSnapshot(snapshot, [self, snapshot, send](bool ok) {
    if (!self) return;
    if (!ok) {
      self->submitError_ = localized("Couldn't save your answers first, so nothing was sent to App Store Connect.");
      self->submitting_ = false;
      self->render();
      return;
    }
    if (self->form_ == snapshot) self->dirty_ = false;
    send();
  });
}

void AgeRatingModal::reload() {
  QPointer<AgeRatingModal> self(this);
  model_.refresh([self] {
    if (!self || self->dirty_) return;
    self->seedFromAnswers();
    self->render();
  });
}

QWidget* AgeRatingModal::makeFrequencyRow(const Question& question, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(ratingText(localized(question.label), Theme::calloutFont(), std::nullopt, row), 1);
  const auto found = form_.frequencies.find(question.key);
  const std::string current = found == form_.frequencies.end() ? "NONE" : found->second;
  if (current == "INFREQUENT" || current == "FREQUENT") {
    layout->addWidget(new StatusBadge(QString::fromStdString(localized(current == "INFREQUENT" ? "Infrequent" : "Frequent")),
                                      Theme::Tone::neutral, std::nullopt, row));
  }
  auto* picker = new QWidget(row);
  picker->setObjectName(QString::fromStdString("age-rating-frequency-" + AXID::slug(question.key)));
  picker->setFixedWidth(300);
  auto* segments = new QHBoxLayout(picker);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  std::vector<std::pair<std::string, std::string>> options{
      {"NONE", TW_L("None", "Age rating frequency")},
      {"INFREQUENT_OR_MILD", localized("Infrequent / Mild")},
      {"FREQUENT_OR_INTENSE", localized("Frequent / Intense")}};
  if (current == "INFREQUENT" || current == "FREQUENT") options.emplace_back(current, current);
  auto* group = new QButtonGroup(picker);
  for (const auto& [value, label] : options) {
    auto* segment = new QPushButton(QString::fromStdString(label), picker);
    segment->setObjectName(QString::fromStdString("age-rating-choice-" + value));
    segment->setCheckable(true);
    segment->setChecked(value == current);
    segment->setAutoDefault(false);
    group->addButton(segment);
    const std::string key = question.key;
    const std::string chosen = value;
    connect(segment, &QPushButton::clicked, this, [this, key, chosen] { setFrequency(key, chosen); });
    segments->addWidget(segment, 1);
  }
  layout->addWidget(picker);
  return row;
}

void AgeRatingModal::render() {
  clearBadges();
  if (dirty_) {
    auto* unsaved = new StatusBadge(QString::fromStdString(localized("unsaved")), Theme::Tone::caution, std::nullopt, this);
    unsaved->setObjectName("age-rating-unsaved");
    badges()->addWidget(unsaved);
  }
  if (submitResponse_) {
    auto* submitted = new StatusBadge(
        QString::fromStdString(submitResponse_->ratingTier.empty()
                                   ? localized("submitted")
                                   : localized("submitted — ") + submitResponse_->ratingTier),
        Theme::Tone::positive, std::nullopt, this);
    submitted->setObjectName("age-rating-submitted");
    badges()->addWidget(submitted);
  }
  save_->setText(QString::fromStdString(localized(saving_ ? "Saving…" : "Save")));
  save_->setEnabled(dirty_ && !saving_);
  submit_->setText(QString::fromStdString(localized(submitting_ ? "Submitting…" : "Submit to ASC")));
  submit_->setEnabled(!submitting_);
  close_->setEnabled(!saving_ && !submitting_);
  headerClose()->setEnabled(!saving_ && !submitting_);

  clearBody();
  QWidget* page = body()->parentWidget();
  body()->addWidget(ratingText(localized("Apple's expanded Jan-2026 question set. Save writes to ios-answers.json; "
                                         "Submit to ASC mints a JWT and PATCHes /v1/ageRatingDeclarations/<id> for this "
                                         "app's bundle id."),
                               Theme::calloutFont(), Theme::secondaryText(), page));
  const QColor red(255, 59, 48);
  if (!unshown_.empty()) {
    std::string listed = localized("Saved answers this form can't show are kept as they are until you pick a value:");
    for (const auto& [key, value] : unshown_) listed += "\n" + key + ": " + shownValue(value);
    body()->addWidget(makeColouredNotice(listed, QColor(255, 149, 0), "age-rating-unshown", page));
  }
  if (saveError_) body()->addWidget(makeColouredNotice(*saveError_, red, "age-rating-save-error", page));
  if (submitError_) body()->addWidget(makeColouredNotice(*submitError_, red, "age-rating-submit-error", page));
  if (submitResponse_) {
    const auto& response = *submitResponse_;
    const std::string text =
        response.ratingTier.empty()
            ? localized("Submitted to App Store Connect. Declaration ") + response.declarationId + localized(" on app ") +
                  response.ascAppId + "."
            : localized("Submitted to App Store Connect. Derived rating: ") + response.ratingTier +
                  localized(". Declaration ") + response.declarationId + localized(" on app ") + response.ascAppId + ".";
    body()->addWidget(makeColouredNotice(text, QColor(52, 199, 89), "age-rating-submit-result", page));
  }
  for (const auto& group : frequencyGroups()) {
    body()->addWidget(ratingText(std::string(group.title) == "Gambling" ? TW_L("Gambling", "Age rating question group")
                                                                        : localized(group.title),
                                 Theme::rowTitleFont(), std::nullopt, page));
    for (const auto& question : group.questions) body()->addWidget(makeFrequencyRow(question, page));
  }
  body()->addWidget(ratingText(localized("Capabilities and content type"), Theme::rowTitleFont(), std::nullopt, page));
  auto* flags = new QWidget(page);
  auto* grid = new QGridLayout(flags);
  grid->setContentsMargins(0, 0, 0, 0);
  int index = 0;
  for (const auto& question : flagQuestions()) {
    auto* box = new TWCheckbox(QString::fromStdString(localized(question.label)), flags);
    box->setObjectName(QString::fromStdString("age-rating-flag-" + AXID::slug(question.key)));
    const auto found = form_.booleans.find(question.key);
    box->setChecked(found != form_.booleans.end() && found->second);
    const std::string key = question.key;
    connect(box, &QAbstractButton::clicked, this, [this, key](bool on) { setFlag(key, on); });
    grid->addWidget(box, index / 2, index % 2);
    ++index;
  }
  body()->addWidget(flags);
  body()->addWidget(ratingText(localized("Optional overrides"), Theme::rowTitleFont(), std::nullopt, page));
  for (const auto& row : overrideRows()) {
    auto* line = new QWidget(page);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ratingText(localized(row.label), Theme::calloutFont(), std::nullopt, line), 1);
    auto* menu = new QComboBox(line);
    menu->setObjectName(QString::fromStdString("age-rating-override-" + AXID::slug(row.suffix)));
    menu->setFixedWidth(220);
    menu->addItem(QString::fromStdString(localized(row.noneChoice)), QVariant());
    for (const auto& [value, label] : row.choices) {
      menu->addItem(QString::fromStdString(std::string(label) == "5 and under" ? localized(label) : label),
                    QString::fromLatin1(value));
    }
    const auto& current = form_.*row.field;
    menu->setCurrentIndex(current ? menu->findData(QString::fromStdString(*current)) : 0);
    const std::string key = row.key;
    connect(menu, &QComboBox::activated, this, [this, menu, key](int at) {
      const QVariant data = menu->itemData(at);
      setOverride(key, data.isValid() ? std::optional<std::string>(data.toString().toStdString()) : std::nullopt);
    });
    layout->addWidget(menu);
    body()->addWidget(line);
  }
  body()->addStretch(1);
}

}  // namespace tw
