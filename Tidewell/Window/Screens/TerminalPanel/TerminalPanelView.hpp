#pragma once
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace tw {

class ConfirmDialog;
class LiveFollowingTerminalView;
class StatusBadge;
class TerminalSessionModel;
class TerminalViewCoordinator;

// The content of an agent panel: a header with the session's identity, state and controls, and
// the session's terminal with a connecting placeholder and the stopped or error banner over it.
// Every action that stops a running agent is confirmed first.
class TerminalPanelView final : public QWidget {
 public:
  struct PendingStop {
    enum class Kind { restart, kill, handOff };
    Kind kind = Kind::kill;
    std::optional<std::string> model;
    bool clear = false;
    bool operator==(const PendingStop&) const = default;
  };

  explicit TerminalPanelView(TerminalSessionModel& model, QWidget* parent = nullptr);
  ~TerminalPanelView() override;

  void requestStop(const PendingStop& stop);
  void performStop(const PendingStop& stop);
  const std::optional<PendingStop>& pendingStop() const { return pendingStop_; }
  ConfirmDialog* confirmation() const { return confirm_; }
  LiveFollowingTerminalView* terminal() const { return terminal_; }

 private:
  void render();
  bool running() const;

  TerminalSessionModel& model_;
  std::shared_ptr<TerminalViewCoordinator> coordinator_;
  QLabel* title_ = nullptr;
  QLabel* dot_ = nullptr;
  QLabel* statusText_ = nullptr;
  StatusBadge* modelBadge_ = nullptr;
  QToolButton* restart_ = nullptr;
  QPushButton* kill_ = nullptr;
  QPushButton* inject_ = nullptr;
  LiveFollowingTerminalView* terminal_ = nullptr;
  QWidget* connectingCover_ = nullptr;
  QWidget* stoppedBanner_ = nullptr;
  QLabel* stoppedHeadline_ = nullptr;
  QLabel* stoppedText_ = nullptr;
  QPushButton* startNew_ = nullptr;
  QWidget* errorBanner_ = nullptr;
  QLabel* errorMessage_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* conversationSlot_ = nullptr;
  std::optional<PendingStop> pendingStop_;
  ConfirmDialog* confirm_ = nullptr;
};

}  // namespace tw
