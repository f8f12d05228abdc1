#include "Tidewell/Window/Screens/Settings/AppearanceSection.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "Platform/UserDefaults.hpp"
#include "TWCore/JSONValue.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/Appearance.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsSectionCard.hpp"
#include "Tidewell/Window/Screens/Settings/SettingsText.hpp"

namespace tw {

namespace {

constexpr const char* layoutKey = "portfolioLayout";

QWidget* labelled(const QString& label, QWidget* control) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  line->addWidget(new PlainLabel(label, row));
  line->addStretch(1);
  control->setParent(row);
  line->addWidget(control);
  return row;
}

QString swatchStyle(const QString& fill, bool selected) {
  return QStringLiteral("QPushButton { background: %1; border-radius: 5px; border: %2; }")
      .arg(fill, selected ? QStringLiteral("2px solid palette(text)") : QStringLiteral("1px solid palette(mid)"));
}

}  // namespace

const std::vector<const char*>& AppearanceSection::accentSwatches() {
  static const std::vector<const char*> swatches{"#b8c66a", "#7ab0a8", "#d1a35a", "#b590d1",
                                                 "#6f9abf", "#c76a63", "#7ab07a"};
  return swatches;
}

AppearanceSection::AppearanceSection(WindowContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("settings-section-appearance");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* card = new SettingsSectionCard(
      settingsText("Appearance"),
      settingsText("Accent and density apply immediately. The first swatch is the classic olive; ⊘ follows the "
                   "desktop's accent."),
      this);
  layout->addWidget(card);

  auto* swatches = new QWidget;
  auto* swatchLine = new QHBoxLayout(swatches);
  swatchLine->setContentsMargins(0, 0, 0, 0);
  swatchLine->setSpacing(8);
  auto addAccent = [&](const std::string& value, const QString& id, const QString& help) {
    auto* button = new QPushButton(swatches);
    button->setObjectName(id);
    button->setFixedSize(22, 22);
    button->setToolTip(plainToolTip(help));
    button->setAccessibleName(value.empty() ? help : settingsText("accent ") + QString::fromStdString(value));
    if (value.empty()) button->setIcon(symbolIcon("circle.slash"));
    connect(button, &QPushButton::clicked, this, [this, value] { write(Appearance::accentKey, value); });
    swatchLine->addWidget(button);
    accents_.emplace_back(value, button);
  };
  addAccent("", QStringLiteral("settings-accent-system"), settingsText("System accent"));
  for (const char* swatch : accentSwatches())
    addAccent(swatch, QString::fromStdString("settings-accent-" + AXID::slug(swatch)), QString::fromLatin1(swatch));
  card->addRow(labelled(settingsText("Accent"), swatches));

  UserDefaults* defaults = context_.defaults;
  auto stringBinding = [this, defaults](const char* key, const char* fallback) {
    return Binding<QVariant>{
        [defaults, key, fallback] {
          return QVariant(QString::fromStdString(defaults ? defaults->string(key).value_or(fallback) : fallback));
        },
        [this, key](const QVariant& value) { write(key, value.toString().toStdString()); }};
  };
  density_ = new SegmentedPicker(settingsText("Density"), stringBinding(Appearance::densityKey, "dense"),
                                 {{settingsText("Tight"), QStringLiteral("tight")},
                                  {settingsText("Dense"), QStringLiteral("dense")},
                                  {settingsText("Comfy"), QStringLiteral("comfy")}});
  density_->setObjectName("settings-density");
  card->addRow(labelled(settingsText("Density"), density_));
  layout_ = new SegmentedPicker(settingsText("Portfolio layout"), stringBinding(layoutKey, "grid"),
                                {{settingsText("Grid"), QStringLiteral("grid")},
                                 {settingsText("Table"), QStringLiteral("table")}});
  layout_->setObjectName("settings-portfolio-layout");
  card->addRow(labelled(settingsText("Portfolio layout"), layout_));

  sidebar_ = new QCheckBox(settingsText("Show sidebar"));
  sidebar_->setObjectName("settings-show-sidebar");
  sidebar_->setLayoutDirection(Qt::RightToLeft);
  connect(sidebar_, &QCheckBox::toggled, this, [defaults](bool on) {
    if (defaults) defaults->set(Appearance::sidebarKey, JSONValue(on));
  });
  card->addRow(sidebar_);

  if (defaults) {
    // Observers may hear of a change on another thread: the redraw is queued to this one.
    QPointer<AppearanceSection> self(this);
    observer_ = defaults->addObserver([self](const std::string&) {
      QTimer::singleShot(0, self, [self] { if (self) self->sync(); });
    });
  }
  sync();
}

AppearanceSection::~AppearanceSection() {
  if (context_.defaults && observer_) context_.defaults->removeObserver(observer_);
}

void AppearanceSection::write(const std::string& key, const std::string& value) {
  if (!context_.defaults) return;
  context_.defaults->set(key, JSONValue(value));
  sync();
}

void AppearanceSection::sync() {
  UserDefaults* defaults = context_.defaults;
  const std::string accent = defaults ? defaults->string(Appearance::accentKey).value_or("") : "";
  for (const auto& [value, button] : accents_) {
    const QString fill = value.empty() ? QStringLiteral("palette(midlight)") : QString::fromStdString(value);
    button->setStyleSheet(swatchStyle(fill, value == accent));
    button->setProperty("selected", value == accent);
  }
  density_->refresh();
  layout_->refresh();
  QSignalBlocker blocker(sidebar_);
  sidebar_->setChecked(defaults ? defaults->boolean(Appearance::sidebarKey).value_or(true) : true);
}

}  // namespace tw
