#pragma once
// The connect-your-agent sheet: pick Claude Code, Claude Desktop or Codex, see whether it is
// installed and registered, register `tw` with it in one step, or do it by hand. Detection and
// registration run off the GUI thread.
#include <QDialog>

#include <memory>

#include "Tidewell/Window/Screens/Agents/ConnectAgentModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tw {

class SegmentedPicker;

class ConnectAgentSheet final : public QDialog {
 public:
  explicit ConnectAgentSheet(WindowContext context, QWidget* parent = nullptr);

  ConnectAgentModel& model() { return model_; }
  void refresh();
  void connectHost();
  // Looks at the activity log for a connected outside agent (every 2 s while the sheet shows).
  void watchLiveHost();

 private:
  void render();

  WindowContext context_;
  ConnectAgentModel model_;
  SegmentedPicker* hostPicker_;
  QLabel* status_;
  QPushButton* connect_;
  QLabel* failure_;
  QLabel* restart_;
  QLabel* manualCaption_;
  QWidget* installRow_ = nullptr;
  QLabel* installText_ = nullptr;
  QPushButton* installPage_ = nullptr;
  QVBoxLayout* installCommand_ = nullptr;
  AgentHost installShown_ = AgentHost::claudeDesktop;
  bool installBuilt_ = false;
  QVBoxLayout* manualHolder_;
  std::string manualShown_;
};

// Opens the sheet whenever something asks for it through the navigation model.
void presentConnectAgentOnRequest(WindowContext context, QWidget* window);

}  // namespace tw
