#pragma once
// The right-hand pane of the Git tab's changes: a header naming the selected file with its kind
// letter, the "Truncated" badge, a busy indicator and the wrap toggle, over the styled diff, a
// preview of a binary image, or a sentence saying why there is nothing to show. Stores nothing:
// every render reads the model.
#include <QWidget>

class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tw {

class ContentUnavailableView;
class GitCodeTextView;
class GitTabModel;
class PlainLabel;
class StatusBadge;

class GitDiffPane final : public QWidget {
 public:
  // What the body shows, tested in this order.
  enum class Body { selectFile, imagePreview, binaryFile, untrackedFolder, readFailed, noDifferences, code };
  static Body bodyFor(const GitTabModel& model);

  explicit GitDiffPane(GitTabModel& model, QWidget* parent = nullptr);

  void render();
  Body body() const { return body_; }

 private:
  QWidget* buildHeader();
  void renderHeader();
  void renderImage();

  GitTabModel& model_;
  Body body_ = Body::selectFile;
  QLabel* kind_ = nullptr;
  PlainLabel* path_ = nullptr;
  PlainLabel* origPath_ = nullptr;
  StatusBadge* truncated_ = nullptr;
  QProgressBar* busy_ = nullptr;
  QToolButton* wrap_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  ContentUnavailableView* state_ = nullptr;
  QWidget* codePage_ = nullptr;
  GitCodeTextView* code_ = nullptr;
  QWidget* skeleton_ = nullptr;
  QWidget* imagePage_ = nullptr;
  QScrollArea* imageScroll_ = nullptr;
  QLabel* image_ = nullptr;
  PlainLabel* imageSize_ = nullptr;
  qint64 shownImageKey_ = 0;
};

}  // namespace tw
