#include "Tidewell/Window/Screens/Git/GitDiffPane.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeLineNumberRuler.hpp"
#include "Tidewell/Window/Kit/CodeText/GitCodeTextView.hpp"
#include "Tidewell/Window/Kit/ContentUnavailableView.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Git/GitChangesListModel.hpp"
#include "Tidewell/Window/Screens/Git/GitSkeletons.hpp"
#include "Tidewell/Window/Screens/Git/GitTabModel.hpp"

namespace tw {

namespace {

constexpr int previewLimit = 900;

QString q(const std::string& text) { return QString::fromStdString(text); }

QString withValue(const char* english, const std::string& value) {
  QString text = q(localized(english));
  return text.replace(QStringLiteral("%@"), q(value));
}

}  // namespace

GitDiffPane::Body GitDiffPane::bodyFor(const GitTabModel& model) {
  if (!model.selectedChange()) return Body::selectFile;
  const auto& diff = model.diff();
  if (diff && diff->isBinary) return model.binaryPreviewImage() ? Body::imagePreview : Body::binaryFile;
  if (diff && diff->isDirectory) return Body::untrackedFolder;
  if (!diff && !model.diffLoading()) return Body::readFailed;
  if (diff && diff->text.empty() && !model.diffLoading()) return Body::noDifferences;
  return Body::code;
}

GitDiffPane::GitDiffPane(GitTabModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("git-diff-pane"));
  setMinimumWidth(340);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(buildHeader());
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  column->addWidget(divider);

  stack_ = new QStackedWidget;
  state_ = new ContentUnavailableView("doc.text.magnifyingglass", localized("Select a file"));
  state_->setObjectName(QStringLiteral("git-diff-state"));

  // The code view with the loading placeholder over it until styled text exists.
  codePage_ = new QWidget;
  auto* overlay = new QGridLayout(codePage_);
  overlay->setContentsMargins(0, 0, 0, 0);
  code_ = new GitCodeTextView(GitCodeTextView::Inputs{});
  code_->setObjectName(QStringLiteral("git-diff"));
  skeleton_ = makeGitCodeSkeleton(false, q(localized("Loading diff")));
  skeleton_->setObjectName(QStringLiteral("git-diff-loading"));
  overlay->addWidget(code_, 0, 0);
  overlay->addWidget(skeleton_, 0, 0);

  imagePage_ = new QWidget;
  auto* imageGrid = new QGridLayout(imagePage_);
  imageGrid->setContentsMargins(0, 0, 0, 0);
  imageScroll_ = new QScrollArea;
  imageScroll_->setObjectName(QStringLiteral("git-diff-image"));
  imageScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  imageScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  imageScroll_->setAlignment(Qt::AlignCenter);
  image_ = new QLabel;
  image_->setContentsMargins(16, 16, 16, 16);
  image_->setAlignment(Qt::AlignCenter);
  imageScroll_->setWidget(image_);
  imageScroll_->setWidgetResizable(true);
  imageSize_ = new PlainLabel;
  imageSize_->setObjectName(QStringLiteral("git-diff-image-size"));
  imageSize_->setContentsMargins(8, 4, 8, 4);
  imageSize_->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; color: %2;")
                                .arg(Theme::cssColor(Theme::controlFill()), Theme::cssColor(Theme::secondaryText())));
  imageGrid->addWidget(imageScroll_, 0, 0);
  imageGrid->addWidget(imageSize_, 0, 0, Qt::AlignRight | Qt::AlignBottom);
  imageSize_->raise();
  imageGrid->setContentsMargins(0, 0, 0, 0);

  stack_->addWidget(state_);
  stack_->addWidget(codePage_);
  stack_->addWidget(imagePage_);
  column->addWidget(stack_, 1);
  render();
}

QWidget* GitDiffPane::buildHeader() {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);
  kind_ = new QLabel;
  kind_->setObjectName(QStringLiteral("git-diff-kind"));
  kind_->setTextFormat(Qt::PlainText);
  QFont bold = Theme::fixedPitchFont();
  bold.setBold(true);
  kind_->setFont(bold);
  path_ = new PlainLabel;
  path_->setObjectName(QStringLiteral("git-diff-path"));
  path_->setFont(Theme::fixedPitchFont());
  path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  origPath_ = new PlainLabel;
  origPath_->setObjectName(QStringLiteral("git-diff-orig-path"));
  origPath_->setFont(Theme::fixedPitchFont());
  origPath_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  truncated_ = new StatusBadge(q(localized("Truncated")), Theme::Tone::caution);
  truncated_->setObjectName(QStringLiteral("git-diff-truncated"));
  truncated_->setToolTip(plainToolTip(localized("Diff capped at 400k characters — open the file in the editor for the rest")));
  busy_ = new QProgressBar;
  busy_->setObjectName(QStringLiteral("git-diff-progress"));
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  busy_->setFixedSize(48, 6);
  wrap_ = new QToolButton;
  wrap_->setObjectName(QStringLiteral("git-diff-wrap"));
  wrap_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  wrap_->setAutoRaise(true);
  connect(wrap_, &QToolButton::clicked, this, [this] { model_.setDiffWraps(!model_.diffWraps()); });
  row->addWidget(kind_);
  row->addWidget(path_, 1);
  row->addWidget(origPath_);
  row->addStretch();
  row->addWidget(truncated_);
  row->addWidget(busy_);
  row->addWidget(wrap_);
  return header;
}

void GitDiffPane::render() {
  renderHeader();
  body_ = bodyFor(model_);
  GitCodeTextView::Inputs inputs;
  inputs.attributed = model_.diffAttributed();
  inputs.version = model_.diffVersion();
  inputs.wrapsLines = model_.diffWraps();
  code_->apply(inputs);
  skeleton_->setVisible(!model_.diffAttributed().value);

  const auto selected = model_.selectedPath().value_or("");
  switch (body_) {
    case Body::code: stack_->setCurrentWidget(codePage_); return;
    case Body::imagePreview:
      renderImage();
      stack_->setCurrentWidget(imagePage_);
      return;
    case Body::selectFile:
      state_->setSymbol("doc.text.magnifyingglass");
      state_->setTitle(localized("Select a file"));
      state_->setDescription(localized("Click a row on the left to see its diff."));
      break;
    case Body::binaryFile:
      state_->setSymbol("doc.zipper");
      state_->setTitle(localized("Binary file"));
      state_->setDescription(localized("No text diff for binary content."));
      break;
    case Body::untrackedFolder:
      state_->setSymbol("folder.badge.plus");
      state_->setTitle(localized("Untracked folder"));
      state_->setDescription(
          withValue("Everything under %@ is new. Committing or discarding applies to the whole folder.", selected)
              .toStdString());
      break;
    case Body::readFailed:
      state_->setSymbol("exclamationmark.triangle");
      state_->setTitle(localized("Couldn't read the diff"));
      state_->setDescription(localized("git diff failed for this file — try Refresh."));
      break;
    case Body::noDifferences:
      state_->setSymbol("equal.circle");
      state_->setTitle(localized("No differences"));
      state_->setDescription(localized("The file matches the last commit byte for byte."));
      break;
  }
  stack_->setCurrentWidget(state_);
}

void GitDiffPane::renderHeader() {
  const auto change = model_.selectedChange();
  if (change) {
    kind_->setText(GitChangesListModel::kindLetter(change->kind));
    kind_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(GitChangesListModel::kindColor(change->kind))));
    kind_->setVisible(true);
    path_->setText(q(change->path));
    path_->setStyleSheet(QString());
    origPath_->setVisible(change->origPath.has_value());
    if (change->origPath) origPath_->setText(withValue("← %@", *change->origPath));
  } else {
    kind_->setVisible(false);
    path_->setText(q(localized("Diff")));
    path_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
    origPath_->setVisible(false);
  }
  const auto& diff = model_.diff();
  truncated_->setVisible(diff && diff->truncated);
  busy_->setVisible(model_.diffLoading());
  wrap_->setVisible(model_.diffAttributed().value && (!diff || !diff->isBinary));
  const bool wraps = model_.diffWraps();
  wrap_->setText(q(localized(wraps ? "Wrap" : "No wrap")));
  wrap_->setIcon(symbolIcon(wraps ? "text.alignleft" : "arrow.left.and.right"));
  wrap_->setStyleSheet(QStringLiteral("color: %1;").arg(
      Theme::cssColor(wraps ? Theme::toneColor(Theme::Tone::accent) : Theme::secondaryText())));
  wrap_->setToolTip(plainToolTip(
      localized(wraps ? "Long lines wrap to the pane — click for the non-wrapping editor view"
                      : "Long lines run off the side — click to wrap them")));
}

void GitDiffPane::renderImage() {
  const QImage& image = *model_.binaryPreviewImage();
  // The same image is not scaled again on every render.
  if (image.cacheKey() != shownImageKey_) {
    shownImageKey_ = image.cacheKey();
    const QSize bound(std::min(image.width(), previewLimit), std::min(image.height(), previewLimit));
    image_->setPixmap(QPixmap::fromImage(image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
  QString size = q(localized("working tree · %@"));
  imageSize_->setText(size.replace(QStringLiteral("%@"),
                                   QStringLiteral("%1 × %2 px").arg(image.width()).arg(image.height())));
}

}  // namespace tw
