#include "Tidewell/Window/Screens/Settings/GeneralSections.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"
#include "TWCore/SettingsValidation.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Settings/EditorChoice.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsRules.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSaveLane.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsTextRow.hpp"
#include "Tidewell/Window/Shell/MainQueueBridge.hpp"

namespace tw {

namespace {


SettingsTextRowModel::Rule rule(std::optional<std::string> (*check)(std::string_view)) {
  return [check](const std::string& value) { return check(value); };
}

// Runs `react` whenever the stored configuration changes, while `owner` lives.
template <class React>
void onConfigChange(const WindowContext& context, QObject* owner, React react) {
  if (!context.bridge) return;
  QObject::connect(context.bridge, &MainQueueBridge::servicesChanged, owner, [react](int property) {
    if (property == static_cast<int>(AppServices::Property::config)) react();
  });
}

// A save of one toggle or picker: its own turn of the GUI thread; failures toast in the container.
// The search list the editor opener uses.
std::optional<std::string> searchPath() {
  const char* path = std::getenv("PATH");
  return path ? std::optional<std::string>(path) : std::nullopt;
}

void saveSoon(const WindowContext& context, QObject* owner, GeneralPatch patch, std::function<void(bool)> done = {}) {
  SettingsSaveLane::shared().run(
      owner, [services = context.services, patch = std::move(patch)] { return services->saveGeneral(patch); },
      [done = std::move(done)](bool stored) {
        if (done) done(stored);
      });
}

}  // namespace

QWidget* makeFlutterSection(const WindowContext& context, QWidget* parent) {
  auto* card = new SettingsSectionCard(
      settingsText("Flutter"),
      settingsText("Starts every new app's ID: com.yourname → com.yourname.my_app (the Android applicationId and the iOS "
           "bundle ID). Use a domain you own written backwards, or com.<yourname>. An app's ID can't change once "
           "it's published."),
      parent);
  card->setObjectName("settings-section-flutter");
  card->addRow(new SettingsTextRow(
      context,
      {settingsText("App ID prefix"), "flutter-org", QStringLiteral("com.yourname"),
       [](const TWConfig& config) { return config.flutter.org; },
       [](const std::string& value) { return SettingsRules::flutterOrgProblem(value); },
       [](const std::string& value) {
         GeneralPatch patch;
         patch.flutter = GeneralPatch::Flutter{value};
         return patch;
       },
       std::nullopt},
      card));
  return card;
}

QWidget* makeEditorSection(const WindowContext& context, QWidget* parent) {
  auto* card = new SettingsSectionCard(
      settingsText("Editor"),
      settingsText("The program Open in Editor and the Files tab start. Unset opens the first installed editor."),
      parent);
  card->setObjectName("settings-section-editor");

  auto* pickerRow = new QWidget;
  auto* pickerLine = new QHBoxLayout(pickerRow);
  pickerLine->setContentsMargins(0, 0, 0, 0);
  pickerLine->addWidget(new PlainLabel(settingsText("Open in Editor"), pickerRow));
  pickerLine->addStretch(1);
  auto* picker = new QComboBox(pickerRow);
  picker->setObjectName("settings-editor-preset");
  picker->setAccessibleName(settingsText("Open in Editor"));
  for (const auto& preset : EditorChoice::presets())
    picker->addItem(settingsText(preset.label.c_str()), QString::fromStdString(preset.id));
  pickerLine->addWidget(picker);
  card->addRow(pickerRow);

  auto* customSlot = new QWidget;
  auto* customLayout = new QVBoxLayout(customSlot);
  customLayout->setContentsMargins(0, 0, 0, 0);
  card->addRow(customSlot);

  auto storedPreset = [services = context.services]() -> std::string {
    const auto config = services->config();
    if (!config || !config->editor || config->editor->preset.empty()) return "cursor";
    return config->editor->preset;
  };
  auto makeCustomRow = [context, customSlot] {
    SettingsTextRow::Browse browse{
        settingsText("Choose App…"), settingsText("Pick the program or .desktop file of your editor"),
        QStringLiteral("settings-editor-choose-app"),
        [customSlot]() -> std::optional<std::string> {
          const QString file = QFileDialog::getOpenFileName(customSlot, settingsText("Choose the app Open in Editor should use"),
                                                            QStringLiteral("/usr/share/applications"),
                                                            QStringLiteral("Applications (*.desktop);;All files (*)"));
          if (file.isEmpty()) return std::nullopt;
          return file.toStdString();
        },
        [](const std::string& picked) { return EditorChoice::programFor(picked, searchPath()); }};
    return new SettingsTextRow(
        context,
        {settingsText("Custom app name"), "editor-custom-app-name", settingsText("e.g. Nova"),
         [](const TWConfig& config) {
           return config.editor && config.editor->customAppName ? *config.editor->customAppName : std::string();
         },
         rule(SettingsRules::customEditorProblem),
         [](const std::string& value) {
           GeneralPatch patch;
           patch.editor = GeneralPatch::Editor{std::nullopt, value};
           return patch;
         },
         browse},
        customSlot);
  };
  // The custom row starts afresh each time the stored preset becomes "custom".
  auto sync = [card, picker, customSlot, customLayout, storedPreset, makeCustomRow] {
    const std::string preset = storedPreset();
    const int index = picker->findData(QString::fromStdString(preset));
    QSignalBlocker blocker(picker);
    picker->setCurrentIndex(index);
    const bool custom = preset == "custom";
    QWidget* existing = customLayout->count() > 0 ? customLayout->itemAt(0)->widget() : nullptr;
    if (custom && !existing) customLayout->addWidget(makeCustomRow());
    if (!custom && existing) delete existing;
    card->setRowVisible(customSlot, custom);
  };
  QObject::connect(picker, &QComboBox::activated, picker, [context, picker, sync](int index) {
    GeneralPatch patch;
    patch.editor = GeneralPatch::Editor{picker->itemData(index).toString().toStdString(), std::nullopt};
    saveSoon(context, picker, patch, [sync](bool) { sync(); });
  });
  onConfigChange(context, card, sync);
  sync();

  // Which editors this computer has is a PATH walk: off the GUI thread. The picker then offers the
  // installed ones (and whatever is stored), and the caption names what an unset choice opens.
  struct Editors {
    std::vector<std::string> installed;
    std::string first;
    bool any = false;
  };
  OffGuiRunner::shared().run<Editors>(
      picker, "editors",
      [](std::stop_token) {
        const auto path = searchPath();
        Editors editors{EditorChoice::installed(path), EditorChoice::firstInstalled(path), false};
        editors.any = editors.installed.size() > 1 && std::find(editors.installed.begin(), editors.installed.end(),
                                                                 editors.first) != editors.installed.end();
        return editors;
      },
      [card, picker, storedPreset, sync](Editors editors) {
        const std::string stored = storedPreset();
        {
          QSignalBlocker blocker(picker);
          for (int index = picker->count() - 1; index >= 0; --index) {
            const std::string id = picker->itemData(index).toString().toStdString();
            const bool offered = id == stored || std::find(editors.installed.begin(), editors.installed.end(), id) !=
                                                     editors.installed.end();
            if (!offered) picker->removeItem(index);
          }
        }
        sync();
        QString label = QStringLiteral("Cursor");
        for (const auto& preset : EditorChoice::presets())
          if (preset.id == editors.first) label = settingsText(preset.label.c_str());
        card->setFooter(editors.any
                            ? settingsText("The program Open in Editor and the Files tab start. Unset opens ") + label +
                                  settingsText(", the first installed editor.")
                            : settingsText("The program Open in Editor and the Files tab start. No editor was found on "
                                           "PATH; unset tries Cursor."));
      });
  return card;
}

QWidget* makeGoogleSection(const WindowContext& context, QWidget* parent) {
  auto* card = new SettingsSectionCard(
      settingsText("Google"),
      settingsText("Appended as authuser= to Play/AdMob/Firebase console links and used by the Fill-via-Chrome handoffs. "
           "Empty clears it."),
      parent);
  card->setObjectName("settings-section-google");
  card->addRow(new SettingsTextRow(
      context,
      {settingsText("Preferred Google account"), "google-preferred-account", QStringLiteral("you@example.com"),
       [](const TWConfig& config) { return config.google.preferredAccount.value_or(""); },
       rule(SettingsRules::looseEmailProblem),
       [](const std::string& value) {
         GeneralPatch patch;
         patch.google = GeneralPatch::Google{value};
         return patch;
       },
       std::nullopt},
      card));
  return card;
}

namespace {

SettingsTextRow* appleRow(const WindowContext& context, const char* label, const std::string& key, QString prompt,
                          std::optional<std::string> TWConfig::Apple::*field,
                          std::optional<std::string> GeneralPatch::Apple::*patchField,
                          std::optional<std::string> (*check)(std::string_view), QWidget* parent) {
  SettingsTextRowModel::Rule checkRule;
  if (check) checkRule = rule(check);
  return new SettingsTextRow(context,
                             {settingsText(label), key, std::move(prompt),
                              [field](const TWConfig& config) { return (config.apple.*field).value_or(""); }, checkRule,
                              [patchField](const std::string& value) {
                                GeneralPatch patch;
                                patch.apple = GeneralPatch::Apple{};
                                (*patch.apple).*patchField = value;
                                return patch;
                              },
                              std::nullopt},
                             parent);
}

SettingsTextRow* contactRow(const WindowContext& context, const char* label, const std::string& key, QString prompt,
                            std::string TWConfig::ReviewContact::*field,
                            std::optional<std::string> GeneralPatch::ReviewContact::*patchField, bool email,
                            QWidget* parent) {
  SettingsTextRowModel::Rule checkRule;
  if (email) checkRule = rule(SettingsRules::looseEmailProblem);
  return new SettingsTextRow(context,
                             {settingsText(label), key, std::move(prompt),
                              [field](const TWConfig& config) {
                                return config.apple.reviewContact ? (*config.apple.reviewContact).*field : std::string();
                              },
                              checkRule,
                              [patchField](const std::string& value) {
                                GeneralPatch patch;
                                GeneralPatch::ReviewContact contact;
                                contact.*patchField = value;
                                patch.apple = GeneralPatch::Apple{};
                                patch.apple->reviewContact = contact;
                                return patch;
                              },
                              std::nullopt},
                             parent);
}

}  // namespace

QWidget* makeAppleSection(const WindowContext& context, QWidget* parent) {
  using Apple = TWConfig::Apple;
  using PatchApple = GeneralPatch::Apple;
  auto* card = new SettingsSectionCard(
      settingsText("Apple / App Store"),
      settingsText("Defaults written into ios/fastlane/metadata (support/marketing URL, copyright, review contact) when a "
           "locale lacks them, and the Team ID / Apple ID prefilled by the iOS signing modals."),
      parent);
  card->setObjectName("settings-section-apple");
  card->addRow(appleRow(context, "Team ID", "apple-team-id", QStringLiteral("ABCDE12345"), &Apple::defaultTeamId,
                        &PatchApple::defaultTeamId, SettingsValidation::teamIdProblem, card));
  card->addRow(appleRow(context, "Apple ID email", "apple-id-email", QStringLiteral("you@example.com"),
                        &Apple::appleIdEmail, &PatchApple::appleIdEmail, SettingsValidation::emailProblem, card));
  card->addRow(appleRow(context, "Copyright holder", "apple-copyright-holder", QStringLiteral("Example Inc"),
                        &Apple::copyrightHolder, &PatchApple::copyrightHolder, nullptr, card));
  card->addRow(appleRow(context, "Default support URL", "apple-support-url",
                        QStringLiteral("https://example.com/support"), &Apple::defaultSupportUrl,
                        &PatchApple::defaultSupportUrl, SettingsValidation::urlProblem, card));
  card->addRow(appleRow(context, "Default marketing URL", "apple-marketing-url", QStringLiteral("https://example.com"),
                        &Apple::defaultMarketingUrl, &PatchApple::defaultMarketingUrl, SettingsValidation::urlProblem,
                        card));

  auto* dsyms = new QCheckBox(settingsText("Upload dSYMs after TestFlight / App Store deploys"));
  dsyms->setObjectName("settings-auto-upload-dsyms");
  dsyms->setLayoutDirection(Qt::RightToLeft);
  auto storedDsyms = [services = context.services] {
    const auto config = services->config();
    return !config || config->apple.autoUploadDsyms.value_or(true);
  };
  auto syncDsyms = [dsyms, storedDsyms] {
    QSignalBlocker blocker(dsyms);
    dsyms->setChecked(storedDsyms());
  };
  QObject::connect(dsyms, &QCheckBox::toggled, dsyms, [context, dsyms, syncDsyms](bool on) {
    GeneralPatch patch;
    patch.apple = PatchApple{};
    patch.apple->autoUploadDsyms = on;
    saveSoon(context, dsyms, patch, [syncDsyms](bool) { syncDsyms(); });
  });
  onConfigChange(context, dsyms, syncDsyms);
  syncDsyms();
  card->addRow(dsyms);

  auto* contact = new QWidget;
  auto* contactColumn = new QVBoxLayout(contact);
  contactColumn->setContentsMargins(0, 0, 0, 0);
  auto* disclosure = new QToolButton(contact);
  disclosure->setObjectName("settings-review-contact");
  disclosure->setText(settingsText("App Review contact"));
  disclosure->setCheckable(true);
  disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  disclosure->setArrowType(Qt::RightArrow);
  disclosure->setAutoRaise(true);
  disclosure->setMinimumHeight(24);
  contactColumn->addWidget(disclosure);
  auto* contactRows = new QWidget(contact);
  auto* rows = new QVBoxLayout(contactRows);
  rows->setContentsMargins(12, 4, 0, 0);
  using Contact = TWConfig::ReviewContact;
  using PatchContact = GeneralPatch::ReviewContact;
  rows->addWidget(contactRow(context, "First name", "review-contact-first-name", QStringLiteral("Jane"),
                             &Contact::firstName, &PatchContact::firstName, false, contactRows));
  rows->addWidget(contactRow(context, "Last name", "review-contact-last-name", QStringLiteral("Doe"),
                             &Contact::lastName, &PatchContact::lastName, false, contactRows));
  rows->addWidget(contactRow(context, "Phone", "review-contact-phone", QStringLiteral("+1 555 0100"),
                             &Contact::phoneNumber, &PatchContact::phoneNumber, false, contactRows));
  rows->addWidget(contactRow(context, "Email", "review-contact-email", QStringLiteral("jane@example.com"),
                             &Contact::emailAddress, &PatchContact::emailAddress, true, contactRows));
  contactRows->hide();
  contactColumn->addWidget(contactRows);
  QObject::connect(disclosure, &QToolButton::toggled, contactRows, [disclosure, contactRows](bool open) {
    disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    contactRows->setVisible(open);
  });
  card->addRow(contact);
  return card;
}

QWidget* makeGitHubPagesSection(const WindowContext& context, QWidget* parent) {
  auto* card = new SettingsSectionCard(
      settingsText("GitHub Pages"),
      settingsText("Privacy policies are committed under apps/<app>/privacy-policy/ in this repo and published at <base "
           "URL>/apps/<app>/privacy-policy/. A trailing slash on the base URL is stripped."),
      parent);
  card->setObjectName("settings-section-github-pages");

  auto* repoRow = new QWidget;
  auto* repoLine = new QHBoxLayout(repoRow);
  repoLine->setContentsMargins(0, 0, 0, 0);
  repoLine->addWidget(new PlainLabel(settingsText("Repository folder"), repoRow));
  repoLine->addStretch(1);
  auto* repoValue = new PlainLabel(repoRow);
  repoValue->setObjectName("settings-pages-repo");
  repoValue->setFont(Theme::codeValueFont());
  repoLine->addWidget(repoValue);
  auto* choose = new QPushButton(settingsText("Choose…"), repoRow);
  choose->setObjectName("settings-pages-choose-repo");
  choose->setToolTip(plainToolTip(settingsText("A local clone of the GitHub Pages repository the privacy policies publish into")));
  repoLine->addWidget(choose);
  card->addRow(repoRow);

  auto syncRepo = [services = context.services, repoValue] {
    const auto config = services->config();
    const std::string repo = config && config->githubPages ? config->githubPages->repo : std::string();
    if (repo.empty()) {
      repoValue->setText(settingsText("Not set"));
      repoValue->setToolTip({});
    } else {
      const QString path = QString::fromStdString(repo);
      repoValue->setText(repoValue->fontMetrics().elidedText(path, Qt::ElideMiddle, 360));
      repoValue->setToolTip(plainToolTip(path));
    }
  };
  onConfigChange(context, repoValue, syncRepo);
  syncRepo();

  QObject::connect(choose, &QPushButton::clicked, choose, [context, choose] {
    QFileDialog dialog(choose, settingsText("Choose the local clone of your GitHub Pages repository"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, settingsText("Use repository"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string folder = dialog.selectedFiles().front().toStdString();
    // The git-checkout test reads the disk: off the GUI thread, then the save on it.
    OffGuiRunner::shared().run<bool>(
        choose, "pages-repo",
        [folder](std::stop_token) {
          std::error_code error;
          return std::filesystem::exists(std::filesystem::path(folder) / ".git", error);
        },
        [context, folder](bool checkout) {
          GeneralPatch patch;
          patch.githubPages = GeneralPatch::GithubPages{folder, std::nullopt};
          saveSoon(context, qApp, patch, [context, folder, checkout](bool stored) {
            if (!stored || checkout) return;
            context.toasts->show(ToastTone::warn, localized("Folder saved, but it is not a git checkout"),
                                 localized("Publishing needs a clone with an `origin` remote — ") + folder);
          });
        });
  });

  card->addRow(new SettingsTextRow(
      context,
      {settingsText("Base URL"), "github-pages-base-url", QStringLiteral("https://you.github.io/pages"),
       [](const TWConfig& config) { return config.githubPages ? config.githubPages->baseUrl : std::string(); },
       rule(SettingsRules::pagesBaseUrlProblem),
       [](const std::string& value) {
         GeneralPatch patch;
         patch.githubPages = GeneralPatch::GithubPages{std::nullopt, value};
         return patch;
       },
       std::nullopt},
      card));
  return card;
}

QWidget* makeCompetitorsSection(const WindowContext& context, QWidget* parent) {
  auto* card = new SettingsSectionCard(
      settingsText("Competitors"),
      settingsText("The App Store country whose listings, ratings and prices the Competitors panel compares. An "
                   "app's own competitor list can name another country. Empty means us."),
      parent);
  card->setObjectName("settings-section-competitors");
  card->addRow(new SettingsTextRow(
      context,
      {settingsText("Default App Store country"), "competitors-default-country", QStringLiteral("us"),
       [](const TWConfig& config) { return config.effectiveCompetitors().defaultCountry; },
       rule(SettingsRules::countryRowProblem),
       [](const std::string& value) {
         GeneralPatch patch;
         patch.competitors = GeneralPatch::Competitors{};
         patch.competitors->defaultCountry = value;
         return patch;
       },
       std::nullopt},
      card));
  return card;
}

QWidget* makeStoreStateSection(const WindowContext& context, QWidget* parent) {
  auto* card = new SettingsSectionCard(
      settingsText("Store State"),
      settingsText("A cached Play / App Store Connect state older than this refreshes itself when its tab opens or "
                   "the app comes to the front (bounded by the 60s per-app rate floor). The header shows the cache "
                   "age either way."),
      parent);
  card->setObjectName("settings-section-store-state");
  auto* autoRefresh = new QCheckBox(settingsText("Refresh a stale Store State automatically"));
  autoRefresh->setObjectName("settings-store-state-auto-refresh");
  autoRefresh->setLayoutDirection(Qt::RightToLeft);
  auto sync = [services = context.services, autoRefresh] {
    const auto config = services->config();
    QSignalBlocker blocker(autoRefresh);
    autoRefresh->setChecked(!config || !config->storeState || config->storeState->autoRefresh);
  };
  QObject::connect(autoRefresh, &QCheckBox::toggled, autoRefresh, [context, autoRefresh, sync](bool on) {
    GeneralPatch patch;
    patch.storeState = GeneralPatch::StoreState{on, std::nullopt};
    saveSoon(context, autoRefresh, patch, [sync](bool) { sync(); });
  });
  onConfigChange(context, autoRefresh, sync);
  sync();
  card->addRow(autoRefresh);
  card->addRow(new SettingsTextRow(
      context,
      {settingsText("Stale after (minutes)"), "store-state-stale-after", QStringLiteral("60"),
       [](const TWConfig& config) {
         return std::to_string(config.storeState ? config.storeState->staleAfterMinutes : 60);
       },
       rule(SettingsRules::staleMinutesRowProblem),
       [](const std::string& value) {
         GeneralPatch patch;
         patch.storeState = GeneralPatch::StoreState{std::nullopt, SettingsRules::wholeNumber(value).value_or(60)};
         return patch;
       },
       std::nullopt},
      card));
  return card;
}

QWidget* makePlayApiSection(const WindowContext& context, QWidget* parent) {
  auto* card = new SettingsSectionCard(
      settingsText("Google Play API"),
      settingsText("Retained for legacy config compatibility. Tidewell's Play client uses a fixed one-hour cache and "
                   "a 60-second per-package rate floor; these values do not alter those safeguards."),
      parent);
  card->setObjectName("settings-section-play-api");
  auto* enabled = new QCheckBox(settingsText("Legacy enabled flag (compatibility only)"));
  enabled->setObjectName("settings-play-api-enabled");
  enabled->setLayoutDirection(Qt::RightToLeft);
  auto sync = [services = context.services, enabled] {
    const auto config = services->config();
    QSignalBlocker blocker(enabled);
    enabled->setChecked(config && config->playApi.enabled);
  };
  QObject::connect(enabled, &QCheckBox::toggled, enabled, [context, enabled, sync](bool on) {
    GeneralPatch patch;
    patch.playApi = GeneralPatch::PlayApi{on, std::nullopt};
    saveSoon(context, enabled, patch, [sync](bool) { sync(); });
  });
  onConfigChange(context, enabled, sync);
  sync();
  card->addRow(enabled);
  card->addRow(new SettingsTextRow(
      context,
      {settingsText("legacy cache ttl (seconds)"), "play-api-cache-ttl", QStringLiteral("300"),
       [](const TWConfig& config) { return std::to_string(config.playApi.cacheTtlSeconds); },
       rule(SettingsRules::playCacheTtlProblem),
       [](const std::string& value) {
         GeneralPatch patch;
         patch.playApi = GeneralPatch::PlayApi{std::nullopt, SettingsRules::wholeNumber(value).value_or(300)};
         return patch;
       },
       std::nullopt},
      card));
  return card;
}

}  // namespace tw
