#include "Tidewell/Window/Screens/Metadata/MetadataFieldCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/CountedField.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Popover.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Metadata/MetadataFieldSession.hpp"

namespace tw {

namespace {

QString cardText(const std::string& value) { return QString::fromStdString(value); }
QString cardUi(const char* english) { return QString::fromStdString(localized(english)); }

QString cardFilled(const char* english, const std::string& value) {
  std::string text = localized(english);
  if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, value);
  return cardText(text);
}

QString cardObjectId(const char* prefix, const std::string& key) { return cardText(prefix + AXID::slug(key)); }

PlainLabel* cardColouredLabel(const QString& value, const QColor& colour, QWidget* parent) {
  auto* label = new PlainLabel(value, parent);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
  label->setWordWrap(true);
  return label;
}

QWidget* cardValueBlock(const char* title, const std::string& value, QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* layout = new QVBoxLayout(block);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  layout->addWidget(new PlainLabel(cardUi(title), block));
  auto* shown = new PlainLabel(value.empty() ? cardUi("(empty)") : cardText(value));
  shown->setFont(Theme::fixedPitchFont());
  shown->setWordWrap(true);
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* scroll = new QScrollArea(block);
  scroll->setWidget(shown);
  scroll->setWidgetResizable(true);
  scroll->setMaximumHeight(120);
  layout->addWidget(scroll);
  return block;
}

}  // namespace

QWidget* makeDivergenceBadge(const std::string& fieldKey, const MetadataDivergence::Divergence& divergence,
                             std::function<void()> useAscValue, std::function<void()> keepLocal,
                             const std::optional<std::string>& useAscBlocked, QWidget* parent) {
  auto* button = new QPushButton(symbolIcon("arrow.left.arrow.right"), cardUi("differs from ASC"), parent);
  button->setObjectName(cardObjectId("metadata-divergence-", fieldKey));
  button->setFlat(true);
  button->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::toneColor(Theme::Tone::caution).name()));
  button->setToolTip(plainToolTip(localized("The last ASC pull brought a different value for ") + divergence.field +
                                  localized(" — click to compare")));
  QObject::connect(button, &QPushButton::clicked, button, [=] {
    auto* content = new QWidget;
    content->setFixedWidth(440);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto* title = new PlainLabel(cardText(divergence.field + localized(" — local vs App Store Connect")), content);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(cardValueBlock("local (on disk)", divergence.local, content));
    layout->addWidget(cardValueBlock("App Store Connect (last pull)", divergence.pulled, content));
    auto* row = new QHBoxLayout;
    auto* use = new QPushButton(cardUi("Use ASC value"), content);
    use->setObjectName(cardObjectId("metadata-use-asc-value-", fieldKey));
    use->setProperty("kind", "primary");
    use->setEnabled(!useAscBlocked && static_cast<bool>(useAscValue));
    use->setToolTip(plainToolTip(useAscBlocked.value_or(localized("Write App Store Connect's value locally"))));
    auto* keep = new QPushButton(cardUi("Keep local (push later)"), content);
    keep->setObjectName(cardObjectId("metadata-keep-local-", fieldKey));
    row->addWidget(use);
    row->addWidget(keep);
    row->addStretch(1);
    layout->addLayout(row);
    if (useAscBlocked) {
      layout->addWidget(cardColouredLabel(cardText(*useAscBlocked), Theme::toneColor(Theme::Tone::caution), content));
    }
    auto* note = new PlainLabel(cardUi("Keep local hides this until a later pull brings a different ASC value; the next "
                                   "Push to Store sends the local value."),
                                content);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* popover = new Popover(content, button);
    QObject::connect(use, &QPushButton::clicked, popover, [popover, useAscValue] {
      popover->close();
      if (useAscValue) useAscValue();
    });
    QObject::connect(keep, &QPushButton::clicked, popover, [popover, keepLocal] {
      popover->close();
      if (keepLocal) keepLocal();
    });
    popover->open();
  });
  return button;
}

MetadataFieldCard::MetadataFieldCard(MetadataFieldConfig config, MetadataFieldSession* session, Extras extras,
                                     QWidget* parent)
    : QFrame(parent), config_(std::move(config)), session_(session), extras_(std::move(extras)) {
  setObjectName(cardObjectId("metadata-card-", config_.key));
  // Never squeezed below its natural height: the tab scrolls instead.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(8);
  Theme::applyCardLook(this, 12);

  field_ = new CountedField(config_.displayName(), session_->limit(),
                            CountedField::Options{config_.rows, MetadataFieldConfig::monospaced(config_.key), true},
                            this);
  field_->setInputObjectName(cardObjectId("metadata-field-", config_.key));
  field_->input()->setAccessibleName(cardText(config_.label));
  auto* file = new PlainLabel(cardText(config_.label), this);
  file->setFont(Theme::fixedPitchFont());
  file->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::toneColor(Theme::Tone::neutral).name()));
  field_->addHeadingAccessory(file);
  generate_ = new QPushButton(symbolIcon("sparkles"), QString(), this);
  generate_->setObjectName(cardObjectId("metadata-generate-field-", config_.key));
  Theme::styleButton(generate_, Theme::ButtonKind::secondary);
  generate_->setAccessibleName(cardFilled("Generate %@ with AI", config_.key));
  generate_->hide();
  connect(generate_, &QPushButton::clicked, this, [this] {
    if (extras_.generate) extras_.generate();
  });
  field_->addHeadingAccessory(generate_);
  ascPull_ = new QPushButton(this);
  ascPull_->setObjectName(cardObjectId("metadata-asc-pull-", config_.key));
  ascPull_->setText(QStringLiteral("ASC"));
  Theme::styleButton(ascPull_, Theme::ButtonKind::secondary);
  ascPull_->setToolTip(plainToolTip(cardFilled("Pull %@ from App Store Connect", config_.key)));
  ascPull_->hide();
  connect(ascPull_, &QPushButton::clicked, this, [this] {
    if (extras_.ascPull) extras_.ascPull();
  });
  field_->addHeadingAccessory(ascPull_);
  divergenceSlot_ = new QWidget(this);
  auto* slotLayout = new QHBoxLayout(divergenceSlot_);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  field_->addHeadingAccessory(divergenceSlot_);
  layout->addWidget(field_);
  if (!config_.sublabel.empty()) layout->addWidget(new PlainLabel(cardText(config_.sublabel), this));

  backfilled_ = cardColouredLabel(cardUi("default from config — not yet in ASC"), Theme::toneColor(Theme::Tone::caution), this);
  backfilled_->setToolTip(
      cardUi("This file did not exist; the value is the config default and only reaches ASC on the next push"));
  layout->addWidget(backfilled_);

  auto* statusRow = new QHBoxLayout;
  save_ = new QPushButton(cardUi("Save to disk"), this);
  save_->setObjectName(cardObjectId("metadata-save-", config_.key));
  discard_ = new QPushButton(cardUi("Discard"), this);
  discard_->setObjectName(cardObjectId("metadata-discard-", config_.key));
  discard_->setToolTip(cardUi("revert to what is on disk"));
  status_ = new PlainLabel(this);
  status_->setObjectName(cardObjectId("metadata-status-", config_.key));
  statusRow->addWidget(save_);
  statusRow->addWidget(discard_);
  statusRow->addStretch(1);
  statusRow->addWidget(status_);
  layout->addLayout(statusRow);

  notices_ = new QWidget(this);
  noticesLayout_ = new QVBoxLayout(notices_);
  noticesLayout_->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(notices_);

  field_->setOnChange([this](const std::string& value) {
    shownValue_ = value;
    if (session_) session_->edit(value);
  });
  connect(save_, &QPushButton::clicked, this, [this] {
    if (session_) session_->saveNow();
  });
  connect(discard_, &QPushButton::clicked, this, [this] {
    if (session_) session_->discardEdits();
  });
  connect(session_, &MetadataFieldSession::changed, this, &MetadataFieldCard::refresh);
  setExtras(extras_);
}

MetadataFieldCard::~MetadataFieldCard() {
  if (session_) session_->leave();
}

void MetadataFieldCard::setExtras(Extras extras) {
  // Rebuilt only when what it shows changed: the screen calls this on every model change.
  std::string key = extras.storeName + (extras.backfilled ? "|b|" : "|-|");
  if (extras.divergence && extras.useAscValue && extras.keepLocal) key += extras.divergence->ackKey();
  key += extras.ascPull ? (extras.ascPulling ? "|pulling" : "|pull") : "|-";
  key += extras.generate ? "|gen:" + extras.generateTitle + (extras.generateBusy ? ":busy" : "") : "|-";
  if (key == extrasKey_) return;
  extrasKey_ = key;
  extras_ = std::move(extras);
  generate_->setVisible(static_cast<bool>(extras_.generate));
  generate_->setText(cardText(extras_.generateTitle));
  generate_->setEnabled(!extras_.generateBusy);
  ascPull_->setVisible(static_cast<bool>(extras_.ascPull));
  ascPull_->setEnabled(!extras_.ascPulling);
  ascPull_->setIcon(symbolIcon(extras_.ascPulling ? "hourglass" : "arrow.down.circle"));
  ascPull_->setAccessibleName(cardFilled(extras_.ascPulling ? "Pulling %@ from App Store Connect"
                                                            : "Pull %@ from App Store Connect",
                                         config_.key));
  for (QWidget* old : divergenceSlot_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  if (extras_.divergence && extras_.useAscValue && extras_.keepLocal) {
    divergenceSlot_->layout()->addWidget(makeDivergenceBadge(config_.key, *extras_.divergence, extras_.useAscValue,
                                                             extras_.keepLocal, std::nullopt, divergenceSlot_));
  }
  refresh();
}

void MetadataFieldCard::refresh() {
  if (!session_) return;
  const MetadataFieldSession& field = *session_;
  // The editor is replaced only when the session's text is not what this card last showed, so a
  // reload of the same file never moves the caret and a CR LF file is not re-read as an edit.
  if (field.value() != shownValue_) {
    shownValue_ = field.value();
    field_->setValue(field.value());
  }
  field_->setLimit(field.limit());
  backfilled_->setVisible(extras_.backfilled);
  save_->setEnabled(field.canSave());
  discard_->setVisible(field.dirty());
  QColor colour = Theme::toneColor(Theme::Tone::neutral);
  QString status = field.flash() ? cardUi("saved ✓") : cardUi("saved");
  if (field.saving()) {
    status = cardUi("saving…");
    colour = Theme::toneColor(Theme::Tone::info);
  } else if (field.dirty()) {
    status = cardUi("unsaved");
    colour = Theme::toneColor(Theme::Tone::caution);
  }
  // Style sheets are touched only when their state changes: a key press must stay cheap.
  if (status_->text() != status) {
    status_->setText(status);
    status_->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
  }
  const bool conflict = field.conflict().has_value();
  if (property("conflict").toBool() != conflict) {
    setProperty("conflict", conflict);
    setStyleSheet(conflict ? QStringLiteral("#%1 { border: 1px solid %2; border-radius: 12px; }")
                                 .arg(objectName(), Theme::toneColor(Theme::Tone::critical).name())
                           : QString());
  }
  rebuildNotices();
}

void MetadataFieldCard::rebuildNotices() {
  const MetadataFieldSession& field = *session_;
  std::string key = (field.conflict() ? "c" : "-") + (field.overLimit() ? "o" + std::to_string(field.count()) : std::string("-")) + "|" + field.saveError().value_or("") + "|";
  for (const auto& warning : field.warnings()) key += warning + "\n";
  if (key == noticesKey_) return;
  noticesKey_ = key;
  // Out at once, deleted from the event loop: "Reload from disk" may be what asked.
  for (QWidget* old : notices_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
  }
  if (field.conflict()) {
    auto* reload = new QPushButton(cardUi("Reload from disk"));
    reload->setObjectName(cardObjectId("metadata-reload-", config_.key));
    connect(reload, &QPushButton::clicked, this, [this] {
      if (session_) session_->reloadFromDisk();
    });
    auto* notice = new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::critical,
                                    localized("This file changed on disk since you opened it"), std::nullopt, reload,
                                    notices_);
    notice->setObjectName(cardObjectId("metadata-conflict-", config_.key));
    noticesLayout_->addWidget(notice);
  }
  if (field.overLimit()) {
    std::string detail = localizedFormat("Over the %lld-char limit by %lld. %@ will reject this release.",
                                         {static_cast<long long>(field.limit()),
                                          static_cast<long long>(field.count() - field.limit())});
    if (const auto at = detail.find("%@"); at != std::string::npos) detail.replace(at, 2, extras_.storeName);
    auto* notice = new InlineNotice("exclamationmark.octagon.fill", Theme::Tone::critical,
                                    localized("Over the character limit"), detail, nullptr, notices_);
    notice->setObjectName(cardObjectId("metadata-over-limit-", config_.key));
    noticesLayout_->addWidget(notice);
  }
  for (const auto& warning : field.warnings()) {
    noticesLayout_->addWidget(cardColouredLabel(cardText(warning), Theme::toneColor(Theme::Tone::caution), notices_));
  }
  if (field.saveError()) {
    auto* notice = new InlineNotice("xmark.octagon.fill", Theme::Tone::critical, localized("Couldn't save this field"),
                                    *field.saveError(), nullptr, notices_);
    notice->setObjectName(cardObjectId("metadata-save-error-", config_.key));
    noticesLayout_->addWidget(notice);
  }
  // Fresh children count as hidden until shown, so the layout cannot tell whether it holds any.
  notices_->setVisible(field.conflict() || field.overLimit() || !field.warnings().empty() || field.saveError());
}

}  // namespace tw
