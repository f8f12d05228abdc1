#include "Tidewell/Window/Screens/PrivacyPolicy/PolicyPreview.hpp"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Controls/SegmentedPicker.hpp"
#include "Tidewell/Window/Kit/FixedPitchFont.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonCanvas.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Screens/PrivacyPolicy/PrivacyPolicyModalModel.hpp"

namespace tw {

namespace {

QString previewText(const std::string& text) { return QString::fromStdString(text); }
QString previewLoc(const char* english) { return previewText(localized(english)); }

// A placeholder of a policy page: title, date line and three sections of text.
SkeletonShapes::Pieces policyPagePieces(double width) {
  using SkeletonShapes::Piece;
  SkeletonShapes::Pieces pieces;
  const double inset = 16;
  const double inner = std::max(0.0, width - 2 * inset);
  double y = inset;
  const auto addBar = [&](double barWidth, double height, double opacity, double top) {
    y += top;
    pieces.push_back({QRectF(inset, y, barWidth, height), SkeletonShapes::barRadius(height), opacity, std::nullopt, false});
    y += height + 14;
  };
  const auto addText = [&](int lines, double lastLine) {
    auto text = SkeletonShapes::text({lines, 9, 7, lastLine}, inner);
    for (auto& piece : text) {
      piece.rect.translate(inset, y);
      pieces.push_back(piece);
    }
    y += SkeletonShapes::height(text) + 14;
  };
  addBar(240, 16, 1, 0);
  addBar(120, 8, 0.7, 0);
  addText(4, 0.6);
  addBar(160, 12, 1, 4);
  addText(3, 0.45);
  addBar(130, 12, 1, 4);
  addText(2, 0.7);
  return pieces;
}

QPlainTextEdit* previewEditor(const char* identifier, bool readOnly, QWidget* parent) {
  auto* editor = new QPlainTextEdit(parent);
  editor->setObjectName(QString::fromLatin1(identifier));
  QFont font = Theme::fixedPitchFont();
  font.setPointSizeF(Theme::calloutFont().pointSizeF() > 0 ? Theme::calloutFont().pointSizeF() : font.pointSizeF());
  editor->setFont(font);
  editor->setMinimumHeight(320);
  editor->setReadOnly(readOnly);
  if (readOnly) editor->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return editor;
}

}  // namespace

// ---- The page ----

const char* PolicyPageView::styleBlock() {
  return "<meta name=\"color-scheme\" content=\"light dark\">\n"
         "<style>\n"
         "  body { font: 13px -apple-system, sans-serif; margin: 12px;\n"
         "         color: CanvasText; background: transparent; }\n"
         "  a { color: LinkText; }\n"
         "</style>";
}

PolicyPageView::PolicyPageView(QWidget* parent) : QTextBrowser(parent) {
  setObjectName(QStringLiteral("privacy-html-preview"));
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setMinimumHeight(320);
  setFrameShape(QFrame::NoFrame);
  setStyleSheet(QStringLiteral("QTextBrowser { border: 1px solid %1; border-radius: 5px; }")
                    .arg(Theme::cssColor(Theme::hairline())));
  connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
    openWebPageInBackground(url.toString().toStdString());  // https only
  });
}

void PolicyPageView::showPage(const std::string& html) {
  setHtml(QString::fromLatin1(styleBlock()) + QString::fromStdString(html));
}

QVariant PolicyPageView::loadResource(int type, const QUrl& name) {
  // Inline images only: the page never reaches a file or the network.
  if (type != QTextDocument::ImageResource || name.scheme() != QLatin1String("data")) return {};
  const QString path = name.path();
  const int comma = path.indexOf(QLatin1Char(','));
  if (comma < 0 || !path.left(comma).endsWith(QLatin1String(";base64"))) return {};
  QImage image;
  if (!image.loadFromData(QByteArray::fromBase64(path.mid(comma + 1).toLatin1()))) return {};
  return image;
}

// ---- The section ----

PolicyPreview::PolicyPreview(std::shared_ptr<PrivacyPolicyModalModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  setObjectName(QStringLiteral("privacy-preview-section"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* bar = new QHBoxLayout();
  tabs_ = new SegmentedPicker(
      QString(),
      {[this] { return QVariant(static_cast<int>(tab_)); },
       [this](const QVariant& value) { setTab(static_cast<Tab>(value.toInt())); }},
      {{previewLoc("HTML preview"), QVariant(static_cast<int>(Tab::html))},
       {previewLoc("Edit markdown"), QVariant(static_cast<int>(Tab::edit))},
       {previewLoc("Markdown source"), QVariant(static_cast<int>(Tab::source))}},
      this);
  tabs_->setObjectName(QStringLiteral("privacy-preview-tab"));
  tabs_->setFixedWidth(380);
  bar->addWidget(tabs_);
  bar->addStretch(1);
  reset_ = new QPushButton(previewLoc("reset to original"), this);
  reset_->setObjectName(QStringLiteral("privacy-reset-edits"));
  connect(reset_, &QPushButton::clicked, this, [this] {
    model_->setEditedMarkdown(model_->capturedMarkdown());
    model_->scheduleRerender();
  });
  bar->addWidget(reset_);
  rerendering_ = new PlainLabel(previewLoc("re-rendering…"), this);
  rerendering_->setObjectName(QStringLiteral("privacy-rerendering"));
  rerendering_->setFont(Theme::captionFont());
  rerendering_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  bar->addWidget(rerendering_);
  column->addLayout(bar);

  pages_ = new QStackedWidget(this);
  htmlTab_ = new QWidget(pages_);
  auto* htmlColumn = new QVBoxLayout(htmlTab_);
  htmlColumn->setContentsMargins(0, 0, 0, 0);
  htmlColumn->setSpacing(8);
  notice_ = new InlineNotice("exclamationmark.triangle.fill", Theme::Tone::caution,
                             localized("GitHub Pages is not configured — the policy markdown is ready (Source tab), but "
                                       "publishing and the HTML preview need a Pages repo. Set it under Settings → "
                                       "GitHub Pages."),
                             std::nullopt, nullptr, htmlTab_);
  notice_->setObjectName(QStringLiteral("privacy-pages-notice"));
  htmlColumn->addWidget(notice_);
  page_ = new PolicyPageView(htmlTab_);
  htmlColumn->addWidget(page_, 1);
  skeleton_ = new SkeletonCanvas(previewLoc("Rendering the preview"), &policyPagePieces, true, htmlTab_);
  skeleton_->setObjectName(QStringLiteral("privacy-preview-skeleton"));
  skeleton_->setMinimumHeight(320);
  htmlColumn->addWidget(skeleton_, 1);
  noPreview_ = new PlainLabel(previewLoc("no preview rendered"), htmlTab_);
  noPreview_->setObjectName(QStringLiteral("privacy-no-preview"));
  noPreview_->setFont(Theme::calloutFont());
  noPreview_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
  htmlColumn->addWidget(noPreview_);
  htmlColumn->addStretch(1);
  pages_->addWidget(htmlTab_);

  editor_ = previewEditor("privacy-edit-markdown", false, pages_);
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
    const std::string text = editor_->toPlainText().toStdString();
    if (text == model_->editedMarkdown()) return;  // our own refresh
    model_->setEditedMarkdown(text);
    model_->scheduleRerender();
  });
  pages_->addWidget(editor_);
  source_ = previewEditor("privacy-source", true, pages_);
  pages_->addWidget(source_);
  column->addWidget(pages_, 1);
  refresh();
}

void PolicyPreview::setTab(Tab tab) {
  if (tab_ == tab) return;
  tab_ = tab;
  refresh();
}

void PolicyPreview::refresh() {
  tabs_->refresh();
  pages_->setCurrentIndex(static_cast<int>(tab_));
  const bool dirty = model_->previewDirty();
  reset_->setVisible(tab_ == Tab::edit && model_->editedMarkdown() != model_->capturedMarkdown() && !dirty);
  rerendering_->setVisible(dirty);

  const bool unavailable = model_->pagesUnavailable();
  notice_->setVisible(unavailable);
  const auto& html = model_->previewHtml();
  page_->setVisible(html.has_value());
  skeleton_->setVisible(!html && dirty && !unavailable);
  noPreview_->setVisible(!html && !(dirty && !unavailable));
  if (html && *html != shownHtml_) {
    shownHtml_ = *html;
    page_->showPage(*html);
  }

  const QString edited = QString::fromStdString(model_->editedMarkdown());
  if (editor_->toPlainText() != edited) editor_->setPlainText(edited);
  const QString source = QString::fromStdString(model_->currentMarkdown());
  if (source_->toPlainText() != source) source_->setPlainText(source);
}

}  // namespace tw
