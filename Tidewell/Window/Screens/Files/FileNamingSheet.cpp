#include "Tidewell/Window/Screens/Files/FileNamingSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Controls/CloseButton.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Files/FileTypeIcons.hpp"
#include "Tidewell/Window/Screens/Files/FilesRowPainting.hpp"
#include "Tidewell/Window/Screens/Files/FilesText.hpp"

namespace tw {

using namespace FilesText;

namespace {

}  // namespace

std::string FileNamingSheet::folderLine(const FilesTabModel::NamingAction& action, const std::string& rootPath) {
  if (action.kind == FilesTabModel::NamingAction::Kind::rename) return relativeToRoot(action.path, rootPath);
  auto folder = relativeToRoot(action.path, rootPath);
  if (folder.empty()) folder = rootPath;
  return TW_L("in ", "Naming sheet: the folder the new item is created in") + folder;
}

bool FileNamingSheet::isValid(const std::string& name) {
  const auto trimmed = trimmedBlanks(name);
  return !trimmed.empty() && trimmed.find('/') == std::string::npos;
}

FileNamingSheet::FileNamingSheet(FilesTabModel& model, FilesTabModel::NamingAction action, QWidget* parent)
    : QDialog(parent), model_(model), action_(std::move(action)) {
  setObjectName(QStringLiteral("files-naming-sheet"));
  setWindowTitle(qt(action_.title()));
  setFixedWidth(400);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  using Kind = FilesTabModel::NamingAction::Kind;
  const char* symbol = action_.kind == Kind::newFile ? "doc.badge.plus" : action_.kind == Kind::newFolder ? "folder.badge.plus" : "pencil";
  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(18, 14, 18, 14);
  headerRow->setSpacing(10);
  auto* icon = new QLabel(header);
  icon->setPixmap(tintedSymbol(symbol, accentFill(1), 16));
  headerRow->addWidget(icon);
  auto* title = new PlainLabel(qt(action_.title()), header);
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  headerRow->addWidget(title);
  headerRow->addStretch(1);
  headerRow->addWidget(new CloseButton([this] { reject(); }, std::nullopt, header));
  column->addWidget(header);
  column->addWidget(makeDivider(this));

  auto* fields = new QWidget(this);
  auto* fieldColumn = new QVBoxLayout(fields);
  fieldColumn->setContentsMargins(18, 18, 18, 18);
  fieldColumn->setSpacing(8);
  field_ = new QLineEdit(fields);
  field_->setObjectName(QStringLiteral("files-name-field"));
  field_->setPlaceholderText(qt(TW_L("name", "Naming sheet placeholder")));
  field_->setAccessibleName(qt(action_.title()));
  field_->setFont(Theme::fixedPitchFont());
  if (action_.kind == Kind::rename) field_->setText(qt(action_.path.substr(action_.path.rfind('/') + 1)));
  fieldColumn->addWidget(field_);
  line_ = new PlainLabel(fields);
  line_->setObjectName(QStringLiteral("files-name-line"));
  fieldColumn->addWidget(line_);
  column->addWidget(fields);
  column->addWidget(makeDivider(this));

  auto* buttons = new QWidget(this);
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(18, 12, 18, 12);
  buttonRow->addStretch(1);
  auto* cancel = new QPushButton(qt(TW_L("Cancel", "Naming sheet button")), buttons);
  cancel->setObjectName(QStringLiteral("sheet-cancel"));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttonRow->addWidget(cancel);
  confirm_ = new QPushButton(qt(action_.kind == Kind::rename ? TW_L("Rename", "Naming sheet button")
                                                               : TW_L("Create", "Naming sheet button")),
                             buttons);
  confirm_->setObjectName(QStringLiteral("files-name-confirm"));
  confirm_->setDefault(true);
  Theme::styleButton(confirm_, Theme::ButtonKind::primary);
  connect(confirm_, &QPushButton::clicked, this, &FileNamingSheet::confirm);
  buttonRow->addWidget(confirm_);
  column->addWidget(buttons);

  connect(field_, &QLineEdit::textChanged, this, &FileNamingSheet::render);
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    if (confirm_->isEnabled()) confirm();
  });
  render();
}

void FileNamingSheet::render() {
  const auto name = field_->text().toStdString();
  confirm_->setEnabled(isValid(name));
  if (trimmedBlanks(name).find('/') != std::string::npos) {
    line_->setText(qt(TW_L("Names can't contain “/”.", "Naming sheet warning")));
    line_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(namedColour(NamedColour::orange))));
    return;
  }
  const QString folder = qt(folderLine(action_, model_.rootPath()));
  line_->setText(line_->fontMetrics().elidedText(folder, Qt::ElideMiddle, 364));
  line_->setToolTip(plainToolTip(folder));
  line_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(secondaryTextColour())));
}

void FileNamingSheet::confirm() {
  if (!isValid(field_->text().toStdString())) return;
  const auto name = trimmedBlanks(field_->text().toStdString());
  accept();
  // The model works on its own; the sheet is gone before it answers.
  QTimer::singleShot(0, &model_, [model = &model_, action = action_, name] { model->commitNaming(action, name); });
}

}  // namespace tw
