#include "Tidewell/Window/Screens/StoreSetup/AdmobModalViews.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/ProjectReader.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/StoreSetup/AdUnitRowsEditor.hpp"
#include "Tidewell/Window/Screens/StoreSetup/SkillPromptFooter.hpp"
#include "Tidewell/Window/Screens/StoreSetup/SkillPromptModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

namespace tw {
namespace {

QString amQs(const std::string& text) { return QString::fromStdString(text); }
QString amLoc(const char* english) { return amQs(localized(english)); }

constexpr const char* admobConsole = "https://apps.admob.com";

QLabel* amSecondaryLine(const QString& text) {
  auto* label = new PlainLabel(text);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
  return label;
}

std::shared_ptr<SkillPromptModel> amLiveModel(const WindowContext& context, const AppSummary& app, const char* feature) {
  auto backend = SkillPromptModel::Backend::over(context.services);
  backend.background = [](std::function<void(std::stop_token)> work) { OffGuiRunner::shared().post(std::move(work)); };
  backend.toMain = [](std::function<void()> task) {
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
  };
  return std::make_shared<SkillPromptModel>(std::move(backend), app, feature);
}

template <class Sheet>
Sheet* amPresent(Sheet* sheet) {
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->show();
  return sheet;
}

}  // namespace

AdmobSheet::AdmobSheet(std::shared_ptr<SkillPromptModel> model, std::function<void()> onClose, const char* title,
                       QWidget* parent)
    : QDialog(parent), model_(std::move(model)), onClose_(std::move(onClose)) {
  setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(12);
  const std::string agent = model_->backend().agentName ? model_->backend().agentName() : "Claude";
  column->addWidget(new SheetTitleBar(localized(title),
                                      localized("Answer the skill's questions here; ") + agent +
                                          localized(" does the rest in the embedded session."),
                                      "dollarsign.circle.fill", Theme::toneColor(Theme::Tone::positive), nullptr, this));
}

void AdmobSheet::finish(QWidget* form) {
  auto* column = static_cast<QVBoxLayout*>(layout());
  column->addWidget(form, 1);
  column->addWidget(new SkillPromptFooter(model_, [this] { return contextBlock(); }, [this] { closeSheet(); }, this));
}

void AdmobSheet::closeSheet() {
  if (closed_) return;
  closed_ = true;
  QDialog::reject();
  if (onClose_) onClose_();
}

// Escape: refused while the hand-off is sent.
void AdmobSheet::reject() {
  if (model_->submitting()) return;
  closeSheet();
}

// ---- AdMob for Android and iOS ----

AdmobFullModalView* AdmobFullModalView::open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                             std::function<void()> onClose) {
  return amPresent(new AdmobFullModalView(amLiveModel(context, app, feature), std::move(onClose), parent));
}

AdmobFullModalView::AdmobFullModalView(std::shared_ptr<SkillPromptModel> model, std::function<void()> onClose,
                                       QWidget* parent)
    : AdmobSheet(std::move(model), std::move(onClose), "Configure: Set Up AdMob", parent) {
  setObjectName(QStringLiteral("admob-full-sheet"));
  setFixedSize(760, 540);
  auto* form = new QWidget(this);
  auto* rows = new QFormLayout(form);
  androidAppId_ = new QLineEdit(form);
  androidAppId_->setObjectName(QStringLiteral("admob-android-app-id"));
  androidAppId_->setPlaceholderText(QStringLiteral("ca-app-pub-XXXX~YYYY"));
  rows->addRow(amLoc("Android AdMob App ID"), androidAppId_);
  iosAppId_ = new QLineEdit(form);
  iosAppId_->setObjectName(QStringLiteral("admob-ios-app-id"));
  iosAppId_->setPlaceholderText(QStringLiteral("ca-app-pub-XXXX~ZZZZ"));
  rows->addRow(amLoc("iOS AdMob App ID"), iosAppId_);
  const std::string agent = model_->backend().agentName ? model_->backend().agentName() : "Claude";
  auto* help = amSecondaryLine(amLoc("Find them at ") + QString::fromLatin1(admobConsole) +
                             amLoc(" → Apps → your app → App settings → App ID. Leave blank and ") + amQs(agent) +
                             amLoc(" will ask."));
  help->setObjectName(QStringLiteral("admob-help"));
  rows->addRow(help);
  useTestIds_ = new QCheckBox(amLoc("Use Google's test ad IDs in debug builds (recommended)"), form);
  useTestIds_->setObjectName(QStringLiteral("admob-test-ids"));
  useTestIds_->setChecked(true);
  rows->addRow(useTestIds_);
  editor_ = new AdUnitRowsEditor(rows_, localized("Add one row per format you want wired. Add as many as needed."), form);
  rows->addRow(editor_);
  finish(form);
}

std::string AdmobFullModalView::contextBlock() const {
  return AdmobAnswers::fullBlock(androidAppId_->text().toStdString(), iosAppId_->text().toStdString(),
                                 useTestIds_->isChecked(), *rows_);
}

// ---- AdMob for iOS ----

AdmobIosModalView* AdmobIosModalView::open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                           std::function<void()> onClose) {
  auto reader = [](const std::string& path, std::function<void(Prefill)> done) {
    auto* receiver = qApp;
    OffGuiRunner::shared().run<Prefill>(
        receiver, "admob-ios-prefill-" + path,
        [path](std::stop_token) {
          return Prefill{SkillPrefill::admobIos(path), ProjectReader::admobAppIds(path).second};
        },
        std::move(done));
  };
  return amPresent(new AdmobIosModalView(amLiveModel(context, app, feature), reader, std::move(onClose), parent));
}

AdmobIosModalView::AdmobIosModalView(std::shared_ptr<SkillPromptModel> model, PrefillReader prefill,
                                     std::function<void()> onClose, QWidget* parent)
    : AdmobSheet(std::move(model), std::move(onClose), "Configure: Extend AdMob to iOS", parent),
      prefill_(std::move(prefill)) {
  setObjectName(QStringLiteral("admob-ios-sheet"));
  setFixedSize(780, 540);
  auto* form = new QWidget(this);
  auto* rows = new QFormLayout(form);
  iosAppId_ = new QLineEdit(form);
  iosAppId_->setObjectName(QStringLiteral("admob-ios-app-id"));
  iosAppId_->setPlaceholderText(QStringLiteral("ca-app-pub-XXXX~YYYY"));
  rows->addRow(amLoc("iOS AdMob App ID"), iosAppId_);
  att_ = new QPlainTextEdit(form);
  att_->setObjectName(QStringLiteral("admob-att-description"));
  att_->setFixedHeight(4 * att_->fontMetrics().lineSpacing() + 12);
  rows->addRow(amLoc("ATT usage description"), att_);
  rows->addRow(amSecondaryLine(amLoc("Required by Apple App Review (google_mobile_ads links AdSupport.framework).")));
  editor_ = new AdUnitRowsEditor(rows_,
                                 localized("Detected Android rows are prefilled and read-only. Fill in iOS unit IDs and "
                                           "add new rows for any new formats."),
                                 form);
  rows->addRow(editor_);
  finish(form);
}

void AdmobIosModalView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!prefill_) return;
  prefill_(model_->app().path, [sheet = QPointer<AdmobIosModalView>(this)](Prefill prefill) {
    if (sheet) sheet->applyPrefill(prefill);
  });
}

void AdmobIosModalView::applyPrefill(const Prefill& prefill) {
  if (att_->toPlainText().isEmpty()) att_->setPlainText(amQs(prefill.skill.attUsageDescription));
  if (rows_->empty()) {
    for (const auto& detected : prefill.skill.adUnits) rows_->push_back(AdUnitRow::fromPrefill(detected));
    editor_->reload();
  }
  if (iosAppId_->text().isEmpty()) iosAppId_->setText(amQs(prefill.iosAppId.value_or("")));
}

std::string AdmobIosModalView::contextBlock() const {
  return AdmobAnswers::iosBlock(iosAppId_->text().toStdString(), att_->toPlainText().toStdString(), *rows_);
}

}  // namespace tw
