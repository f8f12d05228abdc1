#pragma once
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "TWExecution/AgentSession.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QPushButton;

namespace tw {

class SegmentedPicker;

// Which command-line coding agent runs the AI actions, and whether it is installed. The install
// check finds the executables off the GUI thread.
class CodingAgentSection final : public QWidget {
 public:
  using Installs = std::map<AgentKind, std::string>;
  using InstallCheck = std::function<Installs()>;

  CodingAgentSection(WindowContext context, QWidget* parent = nullptr, InstallCheck check = {});
  const std::optional<Installs>& installs() const { return installs_; }

 private:
  AgentKind chosen() const;
  void sync();

  WindowContext context_;
  std::optional<Installs> installs_;
  SegmentedPicker* picker_;
  QWidget* checking_;
  QLabel* installLine_;
  QPushButton* install_;
  QLabel* imageNote_;
  QPushButton* installCodex_;
};

}  // namespace tw
