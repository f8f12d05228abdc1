#include "Tidewell/Window/Screens/Settings/ParityReportSheet.hpp"

#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/AtomicFile.hpp"
#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SheetChrome.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/ToastCenter.hpp"
#include "Tidewell/Window/Screens/Settings/LegacyImportTexts.hpp"

namespace tw {

namespace {

QString parityQText(const std::string& value) { return QString::fromStdString(value); }

QString parityColourStyle(const QColor& colour) { return QStringLiteral("color: %1;").arg(Theme::cssColor(colour)); }

const QColor parityBrown(162, 132, 94);

QFrame* parityDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(parityColourStyle(Theme::hairline()));
  return line;
}

QLabel* valueCell(const std::optional<std::string>& value, bool matches, QWidget* parent) {
  auto* cell = new PlainLabel(parityQText(value.value_or("—")), parent);
  cell->setFont(Theme::codeValueFont());
  const QColor colour = !value   ? Theme::tertiaryText()
                        : matches ? parent->palette().color(QPalette::WindowText)
                                  : Theme::toneColor(Theme::Tone::caution);
  cell->setStyleSheet(parityColourStyle(colour));
  cell->setToolTip(plainToolTip(value ? *value : localized("no data")));
  cell->setProperty("absent", !value.has_value());
  return cell;
}

QWidget* sectionView(const ParityReport::Section& section, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName(QStringLiteral("parity-section"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* heading = new QHBoxLayout();
  auto* name = new PlainLabel(parityQText(section.name), view);
  name->setFont(Theme::rowTitleFont());
  heading->addWidget(name);
  heading->addStretch(1);
  const auto mismatches = section.mismatchCount();
  if (!section.rows.empty() && mismatches > 0) {
    auto* badge = new StatusBadge(parityQText(localizedFormat("%lld differing", {static_cast<long long>(mismatches)})),
                                  Theme::Tone::caution, std::nullopt, view);
    badge->setObjectName(QStringLiteral("parity-section-badge"));
    heading->addWidget(badge);
  }
  column->addLayout(heading);
  if (section.note) {
    auto* note = new PlainLabel(parityQText(*section.note), view);
    note->setObjectName(QStringLiteral("parity-section-note"));
    note->setFont(Theme::calloutFont());
    note->setStyleSheet(parityColourStyle(Theme::secondaryText()));
    note->setWordWrap(true);
    column->addWidget(note);
  }
  if (section.rows.empty()) return view;
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(4);
  QFont header = Theme::captionFont();
  header.setWeight(QFont::DemiBold);
  int column_ = 1;
  for (const char* title : {"Tidewell", "tovrik"}) {
    auto* cell = new PlainLabel(parityQText(localized(title)), view);
    cell->setFont(header);
    cell->setStyleSheet(parityColourStyle(Theme::secondaryText()));
    grid->addWidget(cell, 0, column_++);
  }
  int row = 1;
  for (const auto& field : section.rows) {
    auto* fieldCell = new QWidget(view);
    fieldCell->setObjectName(QStringLiteral("parity-field"));
    auto* fieldRow = new QHBoxLayout(fieldCell);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(4);
    auto* symbol = new QLabel(fieldCell);
    const char* symbolName = field.matches ? "checkmark.circle" : "exclamationmark.circle.fill";
    symbol->setObjectName(QString::fromLatin1(symbolName));
    symbol->setPixmap(Theme::tintedSymbol(
        symbolName, field.matches ? Theme::secondaryText() : Theme::toneColor(Theme::Tone::caution), 12));
    fieldRow->addWidget(symbol);
    auto* label = new PlainLabel(parityQText(field.field), fieldCell);
    label->setFont(Theme::calloutFont());
    fieldRow->addWidget(label);
    fieldRow->addStretch(1);
    grid->addWidget(fieldCell, row, 0);
    grid->addWidget(valueCell(field.tw, field.matches, view), row, 1);
    grid->addWidget(valueCell(field.tovrik, field.matches, view), row, 2);
    ++row;
  }
  grid->setColumnStretch(3, 1);
  column->addLayout(grid);
  return view;
}

}  // namespace

ParityReportSheet::ParityReportSheet(ParityReport::Document doc, std::shared_ptr<ToastCenter> toasts,
                                     std::function<void()> dismiss, ChooseFile chooseFile, QWidget* parent)
    : QWidget(parent), doc_(std::move(doc)), toasts_(std::move(toasts)), dismiss_(std::move(dismiss)),
      chooseFile_(std::move(chooseFile)) {
  setObjectName(QStringLiteral("parity-sheet"));
  setMinimumSize(640, 420);
  resize(720, 560);
  if (!chooseFile_) {
    chooseFile_ = [this](const std::string& proposed) -> std::optional<std::filesystem::path> {
      const QString chosen = QFileDialog::getSaveFileName(this, QString(), parityQText(proposed),
                                                          QStringLiteral("JSON (*.json)"));
      if (chosen.isEmpty()) return std::nullopt;
      return std::filesystem::path(chosen.toStdString());
    };
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  const auto mismatches = doc_.mismatchCount();
  auto* badge = mismatches > 0
                    ? new StatusBadge(parityQText(localizedFormat("%lld differing", {static_cast<long long>(mismatches)})),
                                      Theme::Tone::caution, "exclamationmark.triangle")
                    : new StatusBadge(parityQText(LegacyImportTexts::upperFirst(localized("all matching"))),
                                      Theme::Tone::positive, "checkmark.seal");
  badge->setObjectName(QStringLiteral("parity-badge"));
  auto* title = new SheetTitleBar(localized("Parity — ") + doc_.appId,
                                  localized("Cached values only; a mismatch can just mean one tool fetched more recently "
                                            "— check the fetched-at rows first."),
                                  "arrow.left.arrow.right", parityBrown, badge, this);
  title->setContentsMargins(16, 12, 16, 12);
  column->addWidget(title);
  column->addWidget(parityDivider(this));

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("parity-sections"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* sections = new QWidget(scroll);
  auto* sectionColumn = new QVBoxLayout(sections);
  sectionColumn->setContentsMargins(16, 16, 16, 16);
  sectionColumn->setSpacing(16);
  for (const auto& section : doc_.sections) sectionColumn->addWidget(sectionView(section, sections));
  sectionColumn->addStretch(1);
  scroll->setWidget(sections);
  column->addWidget(scroll, 1);
  column->addWidget(parityDivider(this));

  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(16, 12, 16, 12);
  auto* generated = new PlainLabel(parityQText(localized("generated ") + doc_.generatedAt), this);
  generated->setObjectName(QStringLiteral("parity-generated"));
  generated->setFont(Theme::captionFont());
  generated->setStyleSheet(parityColourStyle(Theme::secondaryText()));
  footer->addWidget(generated);
  footer->addStretch(1);
  auto* saveButton = new QPushButton(parityQText(localized("Save JSON…")), this);
  saveButton->setObjectName(QStringLiteral("settings-legacy-parity-save"));
  saveButton->setAutoDefault(false);
  Theme::styleButton(saveButton, Theme::ButtonKind::secondary);
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  footer->addWidget(saveButton);
  auto* done = new QPushButton(parityQText(localized("Done")), this);
  done->setObjectName(QStringLiteral("sheet-done"));
  done->setDefault(true);
  done->setShortcut(QKeySequence(Qt::Key_Return));
  Theme::styleButton(done, Theme::ButtonKind::primary);
  connect(done, &QPushButton::clicked, this, [this] { if (dismiss_) dismiss_(); });
  footer->addWidget(done);
  column->addLayout(footer);
}

void ParityReportSheet::writeReport(const ParityReport::Document& doc, const std::filesystem::path& target) {
  AtomicFile::writeString(doc.jsonData(), target);
}

void ParityReportSheet::save() {
  const auto target = chooseFile_("parity-" + doc_.appId + ".json");
  if (!target) return;
  // The write leaves the old file whole when it fails; it runs away from the GUI thread.
  OffGuiRunner::shared().post([doc = doc_, target = *target, toasts = toasts_](std::stop_token) {
    try {
      writeReport(doc, target);
    } catch (const std::exception& error) {
      if (toasts) toasts->show(ToastTone::err, localized("Couldn't save report"), std::string(error.what()));
    }
  });
}

}  // namespace tw
