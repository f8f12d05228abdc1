#pragma once
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Tidewell/Window/Screens/Reviews/ReviewReplyModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QLineEdit;
class QStackedWidget;

class QVariantAnimation;

namespace tw {

class CSHistorySidebar;
class MenuPicker;
class SegmentedPicker;
class StatusBadge;

// The sheet that answers one store review with the agent's review-reply skill: the pasted
// review, the wait with its seconds, the reply against the store's cap, and the recent replies.
class ReviewReplySheet final : public QDialog {
 public:
  // Opens the sheet for an app (the platform chosen on the presenting screen, or none). Returns
  // the sheet, whose model() a presenter can fill with a listed review. `onClose` runs when it
  // closes; the sheet then deletes itself.
  static ReviewReplySheet* open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                std::optional<Platform> platform = std::nullopt, std::function<void()> onClose = nullptr);

  // `agentName`: "Codex" or "Claude", read each time the sheet draws.
  ReviewReplySheet(std::shared_ptr<ReviewReplyModel> model, std::function<std::string()> agentName,
                   std::function<void()> onClose, QWidget* parent = nullptr);
  ~ReviewReplySheet() override;

  ReviewReplyModel& model() const { return *model_; }
  static std::string storeName(Platform platform);
  std::string statusText() const;

 protected:
  void reject() override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildInput();
  QWidget* buildWaiting();
  QWidget* buildReady();
  QWidget* buildError();
  QWidget* buildManualPanel(QPlainTextEdit** editor, QPushButton** use);
  QWidget* buildFooter();
  void render();
  void closeSheet();

  std::shared_ptr<ReviewReplyModel> model_;
  std::function<std::string()> agentName_;
  std::function<void()> onClose_;
  std::uint64_t observer_ = 0;
  bool closed_ = false;
  QLabel* title_ = nullptr;
  StatusBadge* badge_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QWidget* inputPage_ = nullptr;
  QPlainTextEdit* reviewEditor_ = nullptr;
  QLabel* validation_ = nullptr;
  SegmentedPicker* platformPicker_ = nullptr;
  MenuPicker* ratingPicker_ = nullptr;
  QLineEdit* name_ = nullptr;
  QWidget* waitingPage_ = nullptr;
  QLabel* waitingTitle_ = nullptr;
  QLabel* waitingDetail_ = nullptr;
  QPlainTextEdit* manualWaiting_ = nullptr;
  QPushButton* useWaiting_ = nullptr;
  QWidget* readyPage_ = nullptr;
  QLabel* length_ = nullptr;
  QLabel* reply_ = nullptr;
  QWidget* errorPage_ = nullptr;
  QLabel* errorDetail_ = nullptr;
  QPlainTextEdit* manualError_ = nullptr;
  QPushButton* useError_ = nullptr;
  std::vector<QLabel*> agentTexts_;
  CSHistorySidebar* sidebar_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* generate_ = nullptr;
  // Fades the hourglass in and out while the hand-off starts.
  QVariantAnimation* generatePulse_ = nullptr;
  QPushButton* another_ = nullptr;
  QPushButton* copy_ = nullptr;
};

}  // namespace tw
