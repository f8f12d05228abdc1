#pragma once
// The right-hand side of the Files tab: the selected entry's header (icon, path, git badge,
// loading, Editor), the find bar over a text, the content (code view, picture, or a state page)
// and the status strip (language, lines, size, truncation, matches, wrap).
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tw {

class ContentUnavailableView;
class FileFindBar;
class FilesTabModel;
class GitCodeTextView;
class PlainLabel;

class FilePreviewPane final : public QWidget {
 public:
  explicit FilePreviewPane(FilesTabModel& model, QWidget* parent = nullptr);

  FileFindBar* findBar() const { return findBar_; }
  GitCodeTextView* codeView() const { return code_; }
  // The badge text under a picture: "2000×1000 px".
  static QString imageSizeText(const QImage& image);
  // "1 item", "3 items".
  static std::string itemCountText(std::size_t count);
  void render();

 private:
  void renderHeader();
  void renderContent();
  void renderStatus();
  void applyCode();

  FilesTabModel& model_;
  QLabel* headerIcon_;
  PlainLabel* headerPath_;
  QLabel* headerBadge_;
  QWidget* headerSpinner_;
  QPushButton* editor_;
  QWidget* findRow_;
  FileFindBar* findBar_;
  QStackedWidget* content_;
  QWidget* loadingSkeleton_;
  ContentUnavailableView* state_;
  QScrollArea* imageArea_;
  QLabel* image_;
  PlainLabel* imageBadge_;
  QWidget* textPage_;
  GitCodeTextView* code_;
  QStackedWidget* overlay_;
  QWidget* codeSkeleton_;
  QWidget* imageSkeleton_;
  QWidget* statusRow_;
  PlainLabel* language_;
  PlainLabel* lines_;
  PlainLabel* size_;
  PlainLabel* truncated_;
  PlainLabel* matchCount_;
  QToolButton* wrap_;
};

}  // namespace tw
