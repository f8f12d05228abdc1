#pragma once
// The connect-your-agent panel, shown by the connect sheet and embedded in Settings: pick Claude
// Code, Claude Desktop or Codex, connect `tw` to it in one step (or install it, or do it by hand),
// then the first message to send, a way to start the agent, and follow-up messages for later.
// Detection, registration and the live-agent watch run off the GUI thread.
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "Tidewell/Window/Screens/Agents/ConnectAgentModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tw {

class SegmentedPicker;
class ToolActivityLog;

class ConnectAgentPanel final : public QWidget {
 public:
  // `place` names the controls ("setup" in the sheet, "settings" in Settings).
  ConnectAgentPanel(WindowContext context, std::string place, QWidget* parent = nullptr);
  ~ConnectAgentPanel() override;

  ConnectAgentModel& model() { return model_; }
  const std::string& place() const { return place_; }
  // Runs after each detection that changed which hosts have `tw` registered (the first included).
  void setRegisteredChanged(std::function<void()> heard) { registeredChanged_ = std::move(heard); }
  // Runs after every redraw (the sheet follows the connected state and the height).
  void setRendered(std::function<void()> heard) { rendered_ = std::move(heard); }
  // Whether the newest detection has arrived since the last call to refresh.
  bool refreshing() const { return refreshing_; }

  void refresh();
  void connectHost();
  void install();
  void startInTerminal();
  void openApp();
  void render();

  // "connect-agent-<what>-<place slug>".
  static QString controlName(const char* what, const std::string& place);
  static std::string hostDescription(AgentHost host);

 private:
  void watchLiveHost();
  void follow(std::stop_token stop, std::shared_ptr<ToolActivityLog> log);

  WindowContext context_;
  std::string place_;
  ConnectAgentModel model_;
  std::function<void()> registeredChanged_;
  std::function<void()> rendered_;
  std::optional<std::map<AgentHost, bool>> lastRegistered_;
  bool refreshing_ = false;
  SegmentedPicker* hostPicker_;
  QLabel* description_;
  QLabel* stepOneTitle_;
  QWidget* missing_;
  QLabel* missingText_;
  QPushButton* install_;
  QPushButton* recheck_;
  QWidget* connected_;
  QPushButton* connect_;
  QProgressBar* progress_;
  QWidget* restart_;
  QLabel* failure_;
  QWidget* manual_;
  QLabel* manualCaption_;
  QLabel* manualText_;
  QPushButton* reveal_;
  QLabel* messageCaption_;
  QPushButton* startTerminal_;
  QPushButton* openApp_;
  QWidget* live_;
  QLabel* liveIcon_;
  QLabel* liveText_;
  std::jthread follower_;  // last: joined before the rest goes
};

}  // namespace tw
