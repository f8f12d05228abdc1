#pragma once
// Batch reply drafting: the apps with unanswered reviews ticked, the store chosen, the pending
// counts fetched again, and reply drafting handed to each app's agent session in one run. Closing
// the sheet abandons a running run.
#include <QDialog>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QHBoxLayout;
class QVBoxLayout;

namespace tw {

class ReviewInboxBatchModel;
class TWCheckbox;

class ReviewInboxBatchModal final : public QDialog {
 public:
  explicit ReviewInboxBatchModal(std::shared_ptr<ReviewInboxBatchModel> model, QWidget* parent = nullptr);
  ~ReviewInboxBatchModal() override;

  ReviewInboxBatchModel& model() const { return *model_; }

 protected:
  void done(int result) override;

 private:
  void render();
  // The rows are made once: a re-render updates their boxes and statuses in place.
  QWidget* buildRows();
  void updateRows();
  QWidget* buildFooter();

  std::shared_ptr<ReviewInboxBatchModel> model_;
  std::uint64_t observer_ = 0;
  QVBoxLayout* column_ = nullptr;
  QWidget* warning_ = nullptr;
  QWidget* store_ = nullptr;
  QWidget* rows_ = nullptr;
  struct AppRow {
    TWCheckbox* box = nullptr;
    QHBoxLayout* line = nullptr;
    QWidget* status = nullptr;
  };
  std::map<std::string, AppRow> appRows_;
  QWidget* footer_ = nullptr;
};

}  // namespace tw
