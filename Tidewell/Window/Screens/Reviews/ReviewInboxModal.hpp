#pragma once
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tidewell/Window/Screens/Reviews/ReviewInboxModalModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace tw {

class CloseButton;
class ReviewInboxListModel;

// The sheet in which one app's unanswered store reviews are fetched, drafted by the agent, picked,
// edited, approved and pushed in one batch. Nothing that would throw away approved or edited
// replies runs without asking.
class ReviewInboxModal final : public QDialog {
 public:
  enum class DiscardAction { fetch, generate, close };

  // Opens the sheet over `parent` for an app and platform ("android" or "ios"), with the reviews
  // the presenter already holds (none: it opens idle). `onClose` runs when the sheet closes
  // through its guard; the sheet then deletes itself.
  static ReviewInboxModal* open(const WindowContext& context, QWidget* parent, const std::string& appId,
                                const std::string& platform, std::vector<ReviewInboxItem> reviews = {},
                                std::optional<std::string> note = std::nullopt, std::function<void()> onClose = nullptr);

  ReviewInboxModal(std::shared_ptr<ReviewInboxModalModel> model, std::function<void()> onClose, QWidget* parent = nullptr);
  ~ReviewInboxModal() override;

  static std::string confirmLabel(DiscardAction action);
  ReviewInboxModalModel& model() const { return *model_; }
  std::optional<DiscardAction> pendingDiscard() const { return pendingDiscard_; }
  QListView* list() const { return list_; }

  void requestFetch();
  void requestGenerate();
  void requestClose();

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildToolbar();
  QWidget* buildContent();
  void render();
  void askDiscard(DiscardAction action);
  void perform(DiscardAction action);
  void finish();

  std::shared_ptr<ReviewInboxModalModel> model_;
  std::function<void()> onClose_;
  std::uint64_t observer_ = 0;
  std::optional<DiscardAction> pendingDiscard_;
  bool closing_ = false;
  bool refreshedOnShow_ = false;
  ReviewInboxListModel* rows_ = nullptr;
  QLabel* badge_ = nullptr;
  std::optional<int> badgeColourShown_;
  QLabel* elapsed_ = nullptr;
  CloseButton* close_ = nullptr;
  QPushButton* fetch_ = nullptr;
  QPushButton* generate_ = nullptr;
  QPushButton* loadDrafts_ = nullptr;
  QPushButton* submit_ = nullptr;
  QLabel* note_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QWidget* emptyPage_ = nullptr;
  QLabel* emptyTitle_ = nullptr;
  QLabel* emptyDetail_ = nullptr;
  QWidget* skeletonPage_ = nullptr;
  QWidget* errorPage_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* errorBox_ = nullptr;
  QWidget* listPage_ = nullptr;
  QLabel* doneError_ = nullptr;
  QListView* list_ = nullptr;
};

}  // namespace tw
