#pragma once
#include <QWidget>

#include <optional>
#include <vector>

#include "TWDomain/Doctor/DoctorReport.hpp"
#include "Tidewell/Window/Screens/Settings/AgentAccessModel.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tw {

// What AI agents may do through the `tw` helper: the switches of config.json's agent settings,
// saved at once one loop at a time, the helper and skill installs, and the agent-surface check.
// Checks and installs touch files and sockets, so they run off the GUI thread.
class AgentAccessSection final : public QWidget {
 public:
  explicit AgentAccessSection(WindowContext context, QWidget* parent = nullptr);

  bool checking() const { return checking_; }
  const std::optional<std::vector<DoctorProbe>>& probes() const { return probes_; }
  const AgentAccessModel& model() const { return model_; }
  void runProbes();

 private:
  TWConfig::Agent current() const;
  void change(TWConfig::Agent agent);
  void runSaves();
  void saveDenyList();
  void sync();
  void showProbes();
  void installHelper();
  void installSkills();

  WindowContext context_;
  AgentAccessModel model_;
  std::optional<std::vector<DoctorProbe>> probes_;
  bool checking_ = false;
  QCheckBox* enabled_;
  QComboBox* profile_;
  QCheckBox* autoLaunch_;
  QCheckBox* destructive_;
  QLineEdit* deny_;
  QPushButton* saveDeny_;
  QVBoxLayout* probeRows_;
  QPushButton* recheck_;
};

}  // namespace tw
