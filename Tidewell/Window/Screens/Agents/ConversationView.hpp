#pragma once
// One structured agent session of an app as a conversation: the transcript that follows its
// newest item, the stopped or failed banner, the request dock with the first open request, and
// the composer. Everything it shows is read from the session model; every action goes back to it.
#include <QWidget>

#include <filesystem>
#include <set>
#include <string>

#include "Tidewell/Window/Screens/Agents/RequestDock.hpp"

class QLabel;
class QPushButton;
class QStackedWidget;
class QShortcut;

namespace tw {

class ComposerView;
class ConversationTranscript;
class TerminalSessionModel;

class ConversationView final : public QWidget {
 public:
  struct Options {
    std::set<std::string> expanded;
    bool attachesOnAppear = true;
    // Where the setup help writes its sign-in script; none: no setup help in the error banner.
    std::filesystem::path dataRoot;
    // Test seams of the request dock; empty for the session model's respond and the steady clock.
    RequestDock::Respond respond;
    std::function<RequestDock::Clock::time_point()> now;
  };

  ConversationView(TerminalSessionModel& model, Options options, QWidget* parent = nullptr);

  ConversationTranscript* transcript() const { return transcript_; }
  ComposerView* composer() const { return composer_; }
  RequestDock* dock() const { return dock_; }
  // Escape: denies or skips a shown request, else stops a running turn.
  void escape();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  void renderEmptyState();
  void renderBanner();
  void renderDock();
  void dropDock();

  TerminalSessionModel& model_;
  Options options_;
  QStackedWidget* body_ = nullptr;
  QWidget* connecting_ = nullptr;
  QWidget* intro_ = nullptr;
  QWidget* blank_ = nullptr;
  ConversationTranscript* transcript_ = nullptr;
  QWidget* stoppedBanner_ = nullptr;
  QLabel* stoppedText_ = nullptr;
  QPushButton* newSession_ = nullptr;
  QWidget* errorBanner_ = nullptr;
  QLabel* errorText_ = nullptr;
  QWidget* setupHelp_ = nullptr;
  std::string setupHelpFor_;
  QPushButton* retry_ = nullptr;
  QWidget* dockSlot_ = nullptr;
  RequestDock* dock_ = nullptr;
  ComposerView* composer_ = nullptr;
  QShortcut* escape_ = nullptr;
  std::int64_t shownRevision_ = -1;
  bool appeared_ = false;
};

}  // namespace tw
