#pragma once
#include <QWidget>

#include "TWExecution/AgentSession.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tidewell/Window/Kit/SkillPromptSheet.hpp"

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QVariantAnimation;

namespace tw {

class AgentSetupHelp;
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

  // What the panel needs beyond its model: the data folder a sign-in script goes to, and the
  // prompt templates the prompt sheet offers (none: the shipped ones).
  struct Extras {
    std::filesystem::path dataRoot;
    std::optional<SkillPromptSource> prompts;
  };

  explicit TerminalPanelView(TerminalSessionModel& model, Extras extras = {}, QWidget* parent = nullptr);
  ~TerminalPanelView() override;

  void requestStop(const PendingStop& stop);
  void performStop(const PendingStop& stop);
  const std::optional<PendingStop>& pendingStop() const { return pendingStop_; }
  ConfirmDialog* confirmation() const { return confirm_; }
  LiveFollowingTerminalView* terminal() const { return terminal_; }
  SkillPromptSheet* promptSheet() const { return promptSheet_; }
  // While busy the status dot pulses; under Reduce Motion it only dims.
  bool dotPulsing() const;
  double dotOpacity() const { return dotOpacity_; }

 private:
  void render();
  void renderHeader();
  void showCover(QWidget* cover, bool shown);
  void renderModelMenu();
  void renderErrorHelp(const std::string& message);
  void renderPromptSheet();
  void chooseModel(const std::string& value);
  void renderDot();
  void paintDot(double opacity);
  bool running() const;

  TerminalSessionModel& model_;
  Extras extras_;
  std::shared_ptr<TerminalViewCoordinator> coordinator_;
  QLabel* title_ = nullptr;
  QLabel* dot_ = nullptr;
  QVariantAnimation* pulse_ = nullptr;
  double dotOpacity_ = 1.0;
  QLabel* statusText_ = nullptr;
  StatusBadge* modelBadge_ = nullptr;
  QToolButton* restart_ = nullptr;
  QMenu* restartMenu_ = nullptr;
  QToolButton* modelMenuButton_ = nullptr;
  QMenu* modelMenu_ = nullptr;
  std::optional<std::vector<std::pair<std::string, std::string>>> shownModels_;
  QPushButton* kill_ = nullptr;
  QPushButton* inject_ = nullptr;
  QPushButton* openInTerminal_ = nullptr;
  LiveFollowingTerminalView* terminal_ = nullptr;
  QWidget* connectingCover_ = nullptr;
  QWidget* stoppedBanner_ = nullptr;
  QLabel* stoppedHeadline_ = nullptr;
  QLabel* stoppedText_ = nullptr;
  QPushButton* startNew_ = nullptr;
  QWidget* errorBanner_ = nullptr;
  QLabel* errorMessage_ = nullptr;
  QPushButton* retry_ = nullptr;
  QHBoxLayout* errorActions_ = nullptr;
  AgentSetupHelp* setupHelp_ = nullptr;
  std::optional<std::string> helpFor_;
  SkillPromptSheet* promptSheet_ = nullptr;
  std::optional<AgentEngine> shownEngine_;
  QWidget* conversationSlot_ = nullptr;
  std::optional<PendingStop> pendingStop_;
  ConfirmDialog* confirm_ = nullptr;
};

}  // namespace tw
