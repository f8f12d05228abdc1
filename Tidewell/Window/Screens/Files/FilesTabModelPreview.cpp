// The preview of the selected file and find in file.
#include <QBuffer>
#include <QImageReader>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "TWDomain/Developer/CodeSyntax.hpp"
#include "Tidewell/Window/Kit/CodeText/CodeTextBuilding.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Files/FileDiskOperations.hpp"
#include "Tidewell/Window/Screens/Files/FilesTabModel.hpp"
#include "Tidewell/Window/Screens/Files/FilesText.hpp"

namespace tw {

using namespace FilesText;

namespace {

struct PreviewBuild {
  std::optional<FileExplorer::Preview> preview;
  QString text;
  BuiltAttributedText attributed;
  std::vector<int> lineStarts;
  std::optional<std::int64_t> mtime;
};

// Read, normalise, colour and lay out one file: all of it on a worker. Positions count in the
// normalised text, so colours, line starts and find hits agree with the view on CR LF files.
PreviewBuild buildPreview(const std::string& path, const std::string& root, const CodeSyntax::Language* language,
                          bool dark) {
  PreviewBuild build;
  build.mtime = FileDiskOperations::modificationStamp(path);
  build.preview = FileDiskOperations::preview(path, root);
  if (!build.preview || !build.preview->text) return build;
  build.text = normalizeLineBreaks(QString::fromStdString(*build.preview->text));
  std::vector<CodeSyntax::Token> tokens;
  if (language && !build.text.isEmpty() && static_cast<std::size_t>(build.text.size()) <= CodeSyntax::maxHighlightLength) {
    tokens = CodeSyntax::highlight(build.text.toStdString(), *language);
  }
  build.attributed = buildSyntaxText(build.text, tokens, dark);
  build.lineStarts = computeLineStarts(build.text);
  return build;
}

struct ImageBuild {
  QImage image;
  std::optional<std::int64_t> mtime;
};

// Pictures past this many pixels are not decoded (a tiny file can claim a huge canvas).
constexpr qint64 imagePixelLimit = 64LL * 1024 * 1024;

ImageBuild buildImage(const std::string& path, const std::string& root) {
  ImageBuild build;
  build.mtime = FileDiskOperations::modificationStamp(path);
  auto bytes = FileDiskOperations::readImageData(path, root);
  if (!bytes || bytes->empty()) return build;
  QByteArray data = QByteArray::fromStdString(*bytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > imagePixelLimit) return build;
  reader.read(&build.image);
  return build;
}

bool isLineBreak(QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); }

}  // namespace

const std::set<std::string>& FilesTabModel::imageExtensions() {
  static const std::set<std::string> extensions{"png", "jpg", "jpeg", "gif", "webp", "heic", "heif", "bmp", "tiff", "icns", "ico"};
  return extensions;
}

const std::set<std::string>& FilesTabModel::wrappedExtensions() {
  static const std::set<std::string> extensions{"md", "markdown", "txt", "rst", "text"};
  return extensions;
}

void FilesTabModel::loadPreview(const std::string& path, Done done) {
  const auto generation = ++previewGeneration_;
  if (!previewedPath_ || *previewedPath_ != path) {
    if (previewAttributed_.value) ++previewVersion_;
    preview_.reset();
    previewText_.clear();
    previewAttributed_ = {};
    previewImage_ = QImage();
    previewLanguageName_.reset();
    previewLineStarts_.clear();
    previewLineCount_ = 0;
    previewMtime_.reset();
    clearFind();
  }
  previewLoading_ = true;
  previewFailed_ = false;
  const auto extension = lowerExtension(path);
  wrapsLines_ = wrapOverride_.value_or(wrappedExtensions().contains(extension));
  Q_EMIT previewChanged();

  if (imageExtensions().contains(extension)) {
    OffGuiRunner::thumbnails().run<ImageBuild>(
        this, "image" + std::to_string(generation % 4096),
        [path, root = rootPath_](std::stop_token) { return buildImage(path, root); },
        [this, generation, path, done = std::move(done)](ImageBuild build) {
          if (generation != previewGeneration_) {
            if (done) done();
            return;
          }
          previewLoading_ = false;
          previewMtime_ = build.mtime;
          previewedPath_ = path;
          previewImage_ = std::move(build.image);
          preview_.reset();
          previewText_.clear();
          previewAttributed_ = {};
          previewLineStarts_.clear();
          previewLanguageName_.reset();
          previewLineCount_ = 0;
          previewFailed_ = previewImage_.isNull();
          ++previewVersion_;
          clearFind();
          Q_EMIT previewChanged();
          if (done) done();
        });
    return;
  }

  const CodeSyntax::Language* language = CodeSyntax::language(lastComponent(path));
  offGui<PreviewBuild>(
      "preview",
      [path, root = rootPath_, language, dark = Theme::isDarkAppearance()] { return buildPreview(path, root, language, dark); },
      [this, generation, path, language, done = std::move(done)](PreviewBuild build) {
        if (generation != previewGeneration_) {
          if (done) done();
          return;
        }
        const bool hasText = build.preview && build.preview->text && !build.preview->text->empty();
        const int lineCount = hasText ? static_cast<int>(build.lineStarts.size()) : 0;
        previewLoading_ = false;
        previewMtime_ = build.mtime;
        previewImage_ = QImage();
        bool changed = false;
        if (!previewedPath_ || *previewedPath_ != path) {
          previewedPath_ = path;
          changed = true;
        } else {
          const auto oldText = preview_ ? preview_->text : std::nullopt;
          const auto newText = build.preview ? build.preview->text : std::nullopt;
          changed = oldText != newText;
        }
        if (changed) {
          ++previewVersion_;
          previewText_ = std::move(build.text);
          previewAttributed_ = std::move(build.attributed);
          previewLineStarts_ = std::move(build.lineStarts);
        }
        preview_ = std::move(build.preview);
        previewFailed_ = !preview_.has_value();
        if (!preview_ || !preview_->text) {
          previewLanguageName_.reset();
        } else {
          previewLanguageName_ = language ? language->displayName : TW_L("Plain Text", "Preview status: no language");
        }
        previewLineCount_ = lineCount;
        Q_EMIT previewChanged();
        recomputeFind(false, [done](bool) {
          if (done) done();
        });
      });
}

void FilesTabModel::clearPreview() {
  ++previewGeneration_;
  clearReveal();
  if (preview_ || !previewImage_.isNull()) ++previewVersion_;
  preview_.reset();
  previewText_.clear();
  previewAttributed_ = {};
  previewImage_ = QImage();
  previewLanguageName_.reset();
  previewMtime_.reset();
  previewedPath_.reset();
  previewLineStarts_.clear();
  previewLineCount_ = 0;
  previewFailed_ = false;
  previewLoading_ = false;
  clearFind();
  Q_EMIT previewChanged();
}

void FilesTabModel::reloadPreviewIfChanged(Done done) {
  if (!selectedPath_ || !selectedEntry_ || selectedEntry_->isDirectory) {
    if (done) done();
    return;
  }
  // The time is read on a worker: a slow network folder never holds up the window.
  offGui<std::optional<std::int64_t>>(
      "mtime", [path = *selectedPath_] { return FileDiskOperations::modificationStamp(path); },
      [this, path = *selectedPath_, done = std::move(done)](std::optional<std::int64_t> mtime) {
        if (selectedPath_ != path || mtime == previewMtime_) {
          if (done) done();
          return;
        }
        loadPreview(path, done);
      });
}

void FilesTabModel::toggleWrap() {
  wrapsLines_ = !wrapsLines_;
  wrapOverride_ = wrapsLines_;
  Q_EMIT previewChanged();
}

// ---- Find in file ----

void FilesTabModel::setFileFindQuery(std::string query) {
  if (query == fileFindQuery_) return;
  fileFindQuery_ = std::move(query);
  Q_EMIT findChanged();
}

void FilesTabModel::applyFindQuery(Done done) {
  if (fileFindQuery_ == appliedFindQuery_) {
    if (done) done();
    return;
  }
  appliedFindQuery_ = fileFindQuery_;
  recomputeFind(true, [done](bool) {
    if (done) done();
  });
}

void FilesTabModel::recomputeFind(bool revealFirst, std::function<void(bool)> done) {
  if (!preview_ || !preview_->text || fileFindQuery_.empty()) {
    clearFind();
    if (done) done(true);
    return;
  }
  const auto generation = ++fileFindGeneration_;
  offGui<std::vector<TextRange>>(
      "find",
      [query = QString::fromStdString(fileFindQuery_), text = previewText_] { return findRanges(query, text, findLimit); },
      [this, generation, revealFirst, done = std::move(done)](std::vector<TextRange> ranges) {
        if (generation != fileFindGeneration_) {
          if (done) done(false);
          return;
        }
        fileFindMatches_ = std::move(ranges);
        fileFindCurrent_ = 0;
        ++fileFindVersion_;
        if (revealFirst && !fileFindMatches_.empty()) {
          revealRange_ = fileFindMatches_.front();
          ++revealVersion_;
        }
        Q_EMIT findChanged();
        if (done) done(true);
      });
}

void FilesTabModel::clearFind() {
  ++fileFindGeneration_;
  if (!fileFindMatches_.empty()) ++fileFindVersion_;
  fileFindMatches_.clear();
  fileFindCurrent_ = 0;
  clearReveal();
  Q_EMIT findChanged();
}

void FilesTabModel::clearReveal() {
  if (!revealRange_) return;
  revealRange_.reset();
  ++revealVersion_;
  Q_EMIT findChanged();
}

void FilesTabModel::stepFind(int step) {
  if (fileFindMatches_.empty()) return;
  const int count = static_cast<int>(fileFindMatches_.size());
  fileFindCurrent_ = ((fileFindCurrent_ + step) % count + count) % count;
  revealRange_ = fileFindMatches_[static_cast<std::size_t>(fileFindCurrent_)];
  ++revealVersion_;
  Q_EMIT findChanged();
}

std::vector<TextRange> FilesTabModel::findRanges(const QString& query, const QString& text, std::size_t limit) {
  std::vector<TextRange> ranges;
  if (limit == 0 || query.isEmpty()) return ranges;
  qsizetype position = 0;
  while (position < text.size()) {
    const auto found = text.indexOf(query, position, Qt::CaseInsensitive);
    if (found < 0) break;
    ranges.push_back({static_cast<int>(found), static_cast<int>(query.size())});
    position = found + query.size();
    if (ranges.size() >= limit) break;
  }
  return ranges;
}

std::optional<TextRange> FilesTabModel::lineMatchRange(int line, const QString& query, const QString& text) {
  if (line < 1) return std::nullopt;
  const qsizetype length = text.size();
  qsizetype start = 0;
  for (int step = 1; step < line; ++step) {
    qsizetype end = start;
    while (end < length && !isLineBreak(text[end])) ++end;
    if (end >= length) return std::nullopt;
    qsizetype next = end + 1;
    if (text[end] == u'\r' && next < length && text[next] == u'\n') ++next;
    start = next;
  }
  if (start >= length) return std::nullopt;
  qsizetype end = start;
  while (end < length && text[end] != u'\n' && text[end] != QChar(0x2028) && text[end] != QChar(0x2029)) ++end;
  const QString lineText = text.mid(start, end - start);
  if (!query.isEmpty()) {
    if (const auto found = lineText.indexOf(query, 0, Qt::CaseInsensitive); found >= 0) {
      return TextRange{static_cast<int>(start + found), static_cast<int>(query.size())};
    }
  }
  return TextRange{static_cast<int>(start), static_cast<int>(end - start)};
}

}  // namespace tw
