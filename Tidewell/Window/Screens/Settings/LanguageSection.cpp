#include "Tidewell/Window/Screens/Settings/LanguageSection.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "Platform/UserDefaults.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"

namespace tw {

LanguageSection::LanguageSection(WindowContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), active_(AppLanguages::running()) {
  setObjectName("settings-section-language");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* card = card_ = new SettingsSectionCard(settingsText("App language"),
                                       settingsText("The language of Tidewell's window. It changes at the next start."),
                                       this);
  layout->addWidget(card);
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->addWidget(new PlainLabel(settingsText("Language"), row));
  line->addStretch(1);
  picker_ = new QComboBox(row);
  picker_->setObjectName("settings-language");
  picker_->addItem(settingsText("System"), QStringLiteral("system"));
  picker_->addItem(QStringLiteral("English"), QStringLiteral("en"));
  picker_->addItem(QStringLiteral("한국어"), QStringLiteral("ko"));
  const AppLanguage stored = context_.defaults ? AppLanguages::stored(*context_.defaults) : AppLanguage::system;
  picker_->setCurrentIndex(static_cast<int>(stored));
  line->addWidget(picker_);
  card->addRow(row);

  restartRow_ = new QWidget;
  auto* restartLine = new QHBoxLayout(restartRow_);
  restartLine->setContentsMargins(0, 0, 0, 0);
  restartLine->addWidget(new PlainLabel(settingsText("Restart Tidewell to use the new language."), restartRow_));
  restartLine->addStretch(1);
  auto* restart = new QPushButton(settingsText("Restart Now"), restartRow_);
  restart->setObjectName("settings-language-restart");
  restartLine->addWidget(restart);
  card->addRow(restartRow_);

  connect(picker_, &QComboBox::activated, this, [this](int index) {
    const auto language = AppLanguages::fromString(picker_->itemData(index).toString().toStdString());
    if (language && context_.defaults) AppLanguages::apply(*language, *context_.defaults);
    showRestart();
  });
  // The new process starts once this one has quit, so two windows never share the data folder.
  connect(restart, &QPushButton::clicked, this, [] {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
      QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    });
    QCoreApplication::quit();
  });
  showRestart();
}

void LanguageSection::showRestart() {
  const auto picked = AppLanguages::fromString(picker_->currentData().toString().toStdString());
  card_->setRowVisible(restartRow_,
                       picked && AppLanguages::needsRestart(*picked, active_, AppLanguages::systemLanguages()));
}

}  // namespace tw
