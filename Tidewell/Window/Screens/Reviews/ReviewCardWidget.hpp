#pragma once
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tw {

class CharacterCounter;
class ReviewInboxModalModel;
class SegmentedPicker;
class TWEditorChrome;

// The card of the review being worked on: variation picker, reply editor, counter, approve and
// skip. It reads the inbox model and writes its choices straight into it; a keystroke updates
// only this card.
class ReviewCardWidget final : public QWidget {
 public:
  ReviewCardWidget(std::shared_ptr<ReviewInboxModalModel> model, std::string reviewId, int cardWidth,
                   QWidget* parent = nullptr);
  ~ReviewCardWidget() override;

  const std::string& reviewId() const { return reviewId_; }
  QPlainTextEdit* replyEditor() const { return editor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  void refresh();

  std::shared_ptr<ReviewInboxModalModel> model_;
  std::string reviewId_;
  int cardWidth_;
  std::uint64_t observer_ = 0;
  bool loading_ = false;
  std::optional<int> shownStatus_;
  QLabel* status_ = nullptr;
  SegmentedPicker* picker_ = nullptr;
  QPlainTextEdit* editor_ = nullptr;
  TWEditorChrome* chrome_ = nullptr;
  CharacterCounter* counter_ = nullptr;
  QLabel* edited_ = nullptr;
  QPushButton* skip_ = nullptr;
  QPushButton* approve_ = nullptr;
  QPushButton* unapprove_ = nullptr;
  QPushButton* unskip_ = nullptr;
  QLabel* submitError_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace tw
