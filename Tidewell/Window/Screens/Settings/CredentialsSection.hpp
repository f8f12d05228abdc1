#pragma once
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "TWDomain/PlayKeyInbox.hpp"
#include "Tidewell/Window/Screens/Settings/AddAscKeySheet.hpp"
#include "Tidewell/Window/Screens/Settings/CredentialStatus.hpp"
#include "Tidewell/Window/Shell/WindowContext.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tw {

class AskAgentButton;
class StatusBadge;

// One row per credential file with its status, the choice and the forgetting of each location,
// the add-key sheet for a downloaded .p8 and a Play key the agent left in the keys inbox. Statuses,
// the inbox scan and the judgement of a chosen file read the disk, so they run off the GUI thread;
// only the newest computation's result is shown.
class CredentialsSection final : public QWidget {
 public:
  // Asks for the file (or, for the App Store Connect key, also a folder); none when cancelled.
  using FileChooser = std::function<std::optional<std::string>(CredentialKind kind, QWidget* parent)>;

  CredentialsSection(WindowContext context, QWidget* parent = nullptr, FileChooser chooser = {});

  bool computed() const { return computed_; }
  int refreshToken() const { return refreshToken_; }
  const std::optional<PlayKeyInbox::Waiting>& waitingPlayKey() const { return waitingPlayKey_; }
  AddAscKeySheet* addKeySheet() const { return sheet_; }

  void choose(CredentialKind kind);
  void forget(CredentialKind kind);
  void openAddKeySheet(const std::optional<std::string>& p8Path);

 private:
  struct Row {
    StatusBadge* badge;
    QWidget* skeleton;
    QLabel* detail;
    QPushButton* reveal;
    QPushButton* clear;
  };
  struct Computed {
    std::map<CredentialKind, CredentialStatus> statuses;
    std::optional<PlayKeyInbox::Waiting> waiting;
  };
  QWidget* buildRow(CredentialKind kind);
  QWidget* buildAgentRow();
  QWidget* buildActionsRow();
  void recompute();
  void raiseRefresh();
  void display(Computed computed);
  void showWaitingNotice();
  void useWaitingKey();
  void openGuide();

  WindowContext context_;
  FileChooser chooser_;
  std::map<CredentialKind, Row> rows_;
  std::map<CredentialKind, CredentialStatus> statuses_;
  std::optional<PlayKeyInbox::Waiting> waitingPlayKey_;
  bool computed_ = false;
  int refreshToken_ = 0;
  std::optional<CredentialInputs> lastInputs_;
  QVBoxLayout* noticeHolder_ = nullptr;
  QWidget* notice_ = nullptr;
  AskAgentButton* askPlay_ = nullptr;
  AskAgentButton* askAsc_ = nullptr;
  QPointer<AddAscKeySheet> sheet_;
};

}  // namespace tw
