#pragma once
// Batch reply drafting: the apps with unanswered reviews ticked, the store chosen, the pending
// counts fetched again, and reply drafting handed to each app's agent session in one run. Closing
// the sheet abandons a running run.
#include <QDialog>

#include <cstdint>
#include <memory>

class QVBoxLayout;

namespace tw {

class ReviewInboxBatchModel;

class ReviewInboxBatchModal final : public QDialog {
 public:
  explicit ReviewInboxBatchModal(std::shared_ptr<ReviewInboxBatchModel> model, QWidget* parent = nullptr);
  ~ReviewInboxBatchModal() override;

  ReviewInboxBatchModel& model() const { return *model_; }

 protected:
  void done(int result) override;

 private:
  void render();
  QWidget* buildRows();
  QWidget* buildFooter();

  std::shared_ptr<ReviewInboxBatchModel> model_;
  std::uint64_t observer_ = 0;
  QVBoxLayout* column_ = nullptr;
  QWidget* warning_ = nullptr;
  QWidget* store_ = nullptr;
  QWidget* rows_ = nullptr;
  QWidget* footer_ = nullptr;
};

}  // namespace tw
