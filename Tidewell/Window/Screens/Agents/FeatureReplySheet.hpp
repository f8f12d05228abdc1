#pragma once
// The sheet that answers a user's feature-request e-mail with the agent's feature-request reply
// skill: the pasted e-mail and sender, the wait with its seconds, the internal feasibility memo
// and the reply e-mail, and the recent replies.
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tidewell/Window/Screens/Agents/FeatureReplyModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace tw {

class CSHistorySidebar;
class StatusBadge;

class FeatureReplySheet final : public QDialog {
 public:
  // Opens the sheet for an app; it deletes itself when closed, after `onClose`.
  static FeatureReplySheet* open(const WindowContext& context, QWidget* parent, const AppSummary& app,
                                 std::function<void()> onClose = nullptr);

  // `agentName`: "Codex" or "Claude", read each time the sheet draws.
  FeatureReplySheet(std::shared_ptr<FeatureReplyModel> model, std::function<std::string()> agentName,
                    std::function<void()> onClose, QWidget* parent = nullptr);
  ~FeatureReplySheet() override;

  FeatureReplyModel& model() const { return *model_; }
  // "Codex" only for exactly "codex"; "Claude" for anything else or no configuration.
  static std::string agentDisplayName(const std::optional<std::string>& codingAgent);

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

  std::shared_ptr<FeatureReplyModel> model_;
  std::function<std::string()> agentName_;
  std::function<void()> onClose_;
  std::uint64_t observer_ = 0;
  bool closed_ = false;
  StatusBadge* badge_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QWidget* inputPage_ = nullptr;
  QPlainTextEdit* emailEditor_ = nullptr;
  QLabel* validation_ = nullptr;
  QLineEdit* name_ = nullptr;
  QWidget* waitingPage_ = nullptr;
  QLabel* waitingTitle_ = nullptr;
  QLabel* waitingDetail_ = nullptr;
  QPlainTextEdit* manualWaiting_ = nullptr;
  QPushButton* useWaiting_ = nullptr;
  QWidget* readyPage_ = nullptr;
  QLabel* memo_ = nullptr;
  QLabel* length_ = nullptr;
  QLabel* email_ = nullptr;
  QWidget* errorPage_ = nullptr;
  QLabel* errorDetail_ = nullptr;
  QPlainTextEdit* manualError_ = nullptr;
  QPushButton* useError_ = nullptr;
  std::vector<QLabel*> agentTexts_;
  CSHistorySidebar* sidebar_ = nullptr;
  QPushButton* generate_ = nullptr;
  QPushButton* another_ = nullptr;
  QPushButton* copy_ = nullptr;
};

}  // namespace tw
