#pragma once
// The connect-your-agent sheet: a header over the connect panel, then Later and Done (Done once
// an agent is connected). The panel does the detection and the registration off the GUI thread.
#include <QDialog>

#include <optional>

#include "Tidewell/Window/Shell/WindowContext.hpp"

class QPushButton;
class QScrollArea;

namespace tw {

class ConnectAgentPanel;

class ConnectAgentSheet final : public QDialog {
 public:
  explicit ConnectAgentSheet(WindowContext context, QWidget* parent = nullptr);

  ConnectAgentPanel* panel() const { return panel_; }
  // The steps area's tallest height: the screen's usable height less 260, at least 360; 640
  // without a screen.
  static int stepsLimit(std::optional<int> visibleScreenHeight);

 private:
  void panelChanged();

  ConnectAgentPanel* panel_;
  QScrollArea* steps_;
  QPushButton* done_;
};

// The window setting that records the sheet was closed once.
inline constexpr const char* kConnectAgentDismissedKey = "connectAgent.dismissed";

// Opens the sheet whenever something asks for it through the navigation model; closing it stores
// true under `kConnectAgentDismissedKey`.
void presentConnectAgentOnRequest(WindowContext context, QWidget* window);

// Lets other screens embed the connect panel (Settings → Agent access).
void installConnectAgentPanelMaker();

}  // namespace tw
