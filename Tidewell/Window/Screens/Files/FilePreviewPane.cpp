#include "Tidewell/Window/Screens/Files/FilePreviewPane.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Container/AppServices.hpp"
#include "Tidewell/Window/Kit/CodeText/GitCodeTextView.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeLineNumberRuler.hpp"
#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Files/FileFindBar.hpp"
#include "Tidewell/Window/Screens/Files/FileTypeIcons.hpp"
#include "Tidewell/Window/Screens/Files/FilesRowPainting.hpp"
#include "Tidewell/Window/Screens/Files/FilesSkeletons.hpp"
#include "Tidewell/Window/Screens/Files/FilesTabModel.hpp"
#include "Tidewell/Window/Screens/Files/FilesText.hpp"

namespace tw {

using namespace FilesText;

namespace {

void setColour(QWidget* widget, const QColor& colour) {
  widget->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(colour)));
}

}  // namespace

QString FilePreviewPane::imageSizeText(const QImage& image) {
  return QStringLiteral("%1×%2 px").arg(image.width()).arg(image.height());
}

std::string FilePreviewPane::itemCountText(std::size_t count) {
  if (count == 1) return TW_L("1 item", "Folder item count");
  return localizedFormat("%lld items", {static_cast<long long>(count)});
}

FilePreviewPane::FilePreviewPane(FilesTabModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("files-preview"));
  setMinimumWidth(480);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(12, 6, 12, 6);
  headerRow->setSpacing(8);
  headerIcon_ = new QLabel(header);
  headerRow->addWidget(headerIcon_);
  headerPath_ = new PlainLabel(header);
  headerPath_->setObjectName(QStringLiteral("files-preview-path"));
  headerPath_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  headerPath_->setMinimumWidth(40);
  headerRow->addWidget(headerPath_, 1);
  headerBadge_ = new PlainLabel(header);
  headerBadge_->setObjectName(QStringLiteral("files-preview-badge"));
  headerRow->addWidget(headerBadge_);
  auto* spinner = new QProgressBar(header);
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(36, 6);
  headerSpinner_ = spinner;
  headerRow->addWidget(headerSpinner_);
  editor_ = new QPushButton(symbolIcon("chevron.left.forwardslash.chevron.right"), qt(TW_L("Editor", "Preview header button")), header);
  editor_->setObjectName(QStringLiteral("files-open-editor"));
  editor_->setToolTip(qt(TW_L("Open this file in the configured editor", "Preview header help")));
  Theme::styleButton(editor_, Theme::ButtonKind::secondary);
  connect(editor_, &QPushButton::clicked, this, [this] {
    if (model_.selectedEntry() && !model_.selectedEntry()->isDirectory) model_.services().openInEditor(model_.selectedEntry()->path);
  });
  headerRow->addWidget(editor_);
  column->addWidget(header);
  column->addWidget(makeDivider(this));

  findRow_ = new QWidget(this);
  auto* findColumn = new QVBoxLayout(findRow_);
  findColumn->setContentsMargins(0, 0, 0, 0);
  findColumn->setSpacing(0);
  findBar_ = new FileFindBar(model, findRow_);
  findColumn->addWidget(findBar_);
  findColumn->addWidget(makeDivider(findRow_));
  column->addWidget(findRow_);

  content_ = new QStackedWidget(this);
  loadingSkeleton_ = makeCodeSkeleton(qt(TW_L("Loading preview", "Skeleton label")), true, content_);
  content_->addWidget(loadingSkeleton_);
  state_ = new ContentUnavailableView("doc.text.magnifyingglass", "", std::nullopt, content_);
  state_->setObjectName(QStringLiteral("files-preview-state"));
  content_->addWidget(state_);

  imageArea_ = new QScrollArea(content_);
  imageArea_->setObjectName(QStringLiteral("files-preview-image"));
  imageArea_->setFrameShape(QFrame::NoFrame);
  imageArea_->setAlignment(Qt::AlignCenter);
  image_ = new QLabel;
  image_->setContentsMargins(16, 16, 16, 16);
  imageArea_->setWidget(image_);
  imageArea_->setWidgetResizable(true);
  image_->setAlignment(Qt::AlignCenter);
  imageBadge_ = new PlainLabel(imageArea_->viewport());
  imageBadge_->setObjectName(QStringLiteral("files-preview-image-size"));
  imageBadge_->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; padding: 4px 8px; color: %2;")
                                 .arg(Theme::cssColor(Theme::cardFill()), Theme::cssColor(secondaryTextColour())));
  content_->addWidget(imageArea_);

  textPage_ = new QWidget(content_);
  auto* textGrid = new QGridLayout(textPage_);
  textGrid->setContentsMargins(0, 0, 0, 0);
  GitCodeTextView::Inputs inputs;
  inputs.showLineNumbers = true;
  code_ = new GitCodeTextView(inputs, textPage_);
  code_->setObjectName(QStringLiteral("files-code"));
  textGrid->addWidget(code_, 0, 0);
  overlay_ = new QStackedWidget(textPage_);
  codeSkeleton_ = makeCodeSkeleton(qt(TW_L("Loading preview", "Skeleton label")), true, overlay_);
  imageSkeleton_ = makeImageSkeleton(overlay_);
  overlay_->addWidget(codeSkeleton_);
  overlay_->addWidget(imageSkeleton_);
  textGrid->addWidget(overlay_, 0, 0);
  content_->addWidget(textPage_);
  column->addWidget(content_, 1);

  statusRow_ = new QWidget(this);
  auto* statusColumn = new QVBoxLayout(statusRow_);
  statusColumn->setContentsMargins(0, 0, 0, 0);
  statusColumn->setSpacing(0);
  statusColumn->addWidget(makeDivider(statusRow_));
  auto* strip = new QWidget(statusRow_);
  auto* stripRow = new QHBoxLayout(strip);
  stripRow->setContentsMargins(12, 4, 12, 4);
  stripRow->setSpacing(10);
  auto label = [&](const char* id) {
    auto* made = new PlainLabel(strip);
    made->setObjectName(QString::fromLatin1(id));
    setColour(made, secondaryTextColour());
    stripRow->addWidget(made);
    return made;
  };
  language_ = label("files-status-language");
  lines_ = label("files-status-lines");
  size_ = label("files-status-size");
  truncated_ = label("files-status-truncated");
  truncated_->setText(qt(TW_L("preview truncated", "Preview status")));
  setColour(truncated_, namedColour(NamedColour::orange));
  stripRow->addStretch(1);
  matchCount_ = label("files-status-matches");
  wrap_ = new QToolButton(strip);
  wrap_->setObjectName(QStringLiteral("files-wrap"));
  wrap_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  wrap_->setAutoRaise(true);
  connect(wrap_, &QToolButton::clicked, this, [this] { model_.toggleWrap(); });
  stripRow->addWidget(wrap_);
  statusColumn->addWidget(strip);
  column->addWidget(statusRow_);

  connect(&model, &FilesTabModel::selectionChanged, this, &FilePreviewPane::render);
  connect(&model, &FilesTabModel::previewChanged, this, &FilePreviewPane::render);
  connect(&model, &FilesTabModel::decorationChanged, this, &FilePreviewPane::renderHeader);
  connect(&model, &FilesTabModel::treeChanged, this, &FilePreviewPane::render);
  connect(&model, &FilesTabModel::headerChanged, this, &FilePreviewPane::render);
  connect(&model, &FilesTabModel::findChanged, this, [this] {
    applyCode();
    renderStatus();
  });
  render();
}

void FilePreviewPane::render() {
  renderHeader();
  renderContent();
  renderStatus();
}

void FilePreviewPane::renderHeader() {
  const auto& entry = model_.selectedEntry();
  headerSpinner_->setVisible(model_.previewLoading());
  if (!entry) {
    headerIcon_->clear();
    headerPath_->setText(qt(TW_L("Preview", "Preview header")));
    setColour(headerPath_, secondaryTextColour());
    headerBadge_->hide();
    editor_->hide();
    return;
  }
  const char* symbol = entry->isDirectory ? "folder.fill" : entry->isSymlink ? "link" : fileTypeSymbol(entry->name);
  const QColor tint = entry->isDirectory ? accentFill(0.8) : fileTypeTint(entry->name);
  headerIcon_->setPixmap(tintedSymbol(symbol, tint, 14));
  QFont mono = Theme::fixedPitchFont();
  headerPath_->setFont(mono);
  const QString path = qt(relativeToRoot(entry->path, model_.rootPath()));
  headerPath_->setText(QFontMetrics(mono).elidedText(path, Qt::ElideMiddle, std::max(60, headerPath_->width())));
  headerPath_->setToolTip(plainToolTip(path));
  setColour(headerPath_, primaryTextColour());
  if (auto kind = model_.changeKind(entry->path)) {
    headerBadge_->setText(gitStateLetter(*kind));
    headerBadge_->setToolTip(qt(gitStateName(*kind)));
    setColour(headerBadge_, gitStateColour(*kind));
    QFont bold = mono;
    bold.setBold(true);
    headerBadge_->setFont(bold);
    headerBadge_->show();
  } else {
    headerBadge_->hide();
  }
  editor_->setVisible(!entry->isDirectory);
}

void FilePreviewPane::renderContent() {
  const auto& entry = model_.selectedEntry();
  const auto& preview = model_.preview();
  const bool hasText = entry && !entry->isDirectory && preview && preview->text;
  findRow_->setVisible(hasText);
  if (!entry) {
    if (model_.loading()) {
      content_->setCurrentWidget(loadingSkeleton_);
    } else {
      state_->setSymbol("doc.text.magnifyingglass");
      state_->setTitle(TW_L("Select a file", "Preview empty state"));
      state_->setDescription(TW_L("Click a row on the left — or type in the filter box — to preview a file.", "Preview empty state"));
      content_->setCurrentWidget(state_);
    }
    return;
  }
  if (entry->isDirectory) {
    state_->setSymbol("folder");
    state_->setTitle(entry->name);
    auto listed = model_.children().find(entry->path);
    state_->setDescription(listed != model_.children().end() ? itemCountText(listed->second.size())
                                                             : TW_L("Expand the folder to list its contents.", "Preview folder state"));
    content_->setCurrentWidget(state_);
    return;
  }
  if (!model_.previewImage().isNull()) {
    const QImage& picture = model_.previewImage();
    QSize shown = picture.size();
    if (shown.width() > 900 || shown.height() > 900) shown = shown.scaled(900, 900, Qt::KeepAspectRatio);
    image_->setPixmap(QPixmap::fromImage(picture).scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    imageBadge_->setText(imageSizeText(picture));
    imageBadge_->adjustSize();
    imageBadge_->move(std::max(0, imageArea_->viewport()->width() - imageBadge_->width() - 8),
                      std::max(0, imageArea_->viewport()->height() - imageBadge_->height() - 8));
    imageBadge_->raise();
    content_->setCurrentWidget(imageArea_);
    return;
  }
  if (preview && preview->isBinary) {
    state_->setSymbol("doc.zipper");
    state_->setTitle(TW_L("Binary file", "Preview binary state"));
    state_->setDescription(TW_L("No text preview for binary content.", "Preview binary state"));
    content_->setCurrentWidget(state_);
    return;
  }
  if (model_.previewFailed()) {
    state_->setSymbol("exclamationmark.triangle");
    state_->setTitle(TW_L("Couldn't read the file", "Preview failed state"));
    state_->setDescription(TW_L("It may have moved or lost read permission — try Refresh.", "Preview failed state"));
    content_->setCurrentWidget(state_);
    return;
  }
  applyCode();
  const bool ready = model_.previewAttributed().value != nullptr;
  overlay_->setVisible(!ready);
  overlay_->setCurrentWidget(FilesTabModel::imageExtensions().contains(lowerExtension(entry->path)) ? imageSkeleton_ : codeSkeleton_);
  content_->setCurrentWidget(textPage_);
}

void FilePreviewPane::applyCode() {
  GitCodeTextView::Inputs inputs;
  inputs.attributed = model_.previewAttributed();
  inputs.version = model_.previewVersion();
  inputs.showLineNumbers = true;
  inputs.lineStarts = model_.previewLineStarts();
  inputs.wrapsLines = model_.wrapsLines();
  inputs.findMatches = model_.fileFindMatches();
  inputs.findVersion = model_.fileFindVersion();
  inputs.revealRange = model_.revealRange();
  inputs.revealVersion = model_.revealVersion();
  code_->apply(inputs);
}

void FilePreviewPane::renderStatus() {
  const auto& entry = model_.selectedEntry();
  const auto& preview = model_.preview();
  const bool shown = entry && !entry->isDirectory && model_.previewImage().isNull() && preview;
  statusRow_->setVisible(shown);
  if (!shown) return;
  const bool hasText = preview->text.has_value();
  language_->setVisible(model_.previewLanguageName().has_value());
  language_->setText(qt(model_.previewLanguageName().value_or("")));
  lines_->setVisible(hasText);
  lines_->setText(qt(localizedFormat("%lld lines", {model_.previewLineCount()})));
  size_->setText(QLocale().formattedDataSize(preview->byteSize, 1, QLocale::DataSizeTraditionalFormat));
  truncated_->setVisible(preview->truncated);
  const auto matches = model_.fileFindMatches().size();
  matchCount_->setVisible(!model_.fileFindQuery().empty() && matches > 0);
  matchCount_->setText(qt(matches == 1 ? TW_L("1 match", "Preview status")
                                         : localizedFormat("%lld matches", {static_cast<long long>(matches)})));
  wrap_->setVisible(hasText);
  const bool wraps = model_.wrapsLines();
  wrap_->setText(qt(wraps ? TW_L("Wrap", "Wrap toggle") : TW_L("No wrap", "Wrap toggle")));
  wrap_->setIcon(symbolIcon(wraps ? "text.alignleft" : "arrow.left.and.right"));
  wrap_->setToolTip(qt(wraps ? TW_L("Long lines wrap to the pane — click for the non-wrapping editor view", "Wrap toggle help")
                               : TW_L("Long lines run off the side — click to wrap them", "Wrap toggle help")));
  setColour(wrap_, wraps ? accentFill(1) : secondaryTextColour());
}

}  // namespace tw
