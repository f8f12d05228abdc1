#pragma once
#include <QWidget>

#include <map>

#include "Tidewell/Window/Screens/Settings/CredentialStatus.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QPushButton;

namespace tw {

class StatusBadge;

// One row per credential file with its status. The statuses read key files, so they are computed
// off the GUI thread; a newer configuration's result replaces an older one's.
class CredentialsSection final : public QWidget {
 public:
  CredentialsSection(WindowContext context, QWidget* parent = nullptr);
  bool computed() const { return computed_; }

 private:
  struct Row {
    StatusBadge* badge;
    QLabel* detail;
    QPushButton* reveal;
  };
  void recompute();
  void display(const std::map<CredentialKind, CredentialStatus>& statuses);

  WindowContext context_;
  std::map<CredentialKind, Row> rows_;
  std::map<CredentialKind, CredentialStatus> statuses_;
  bool computed_ = false;
};

}  // namespace tw
