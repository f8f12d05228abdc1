#pragma once
// The model behind one agent panel: one coding agent working for one app (or the portfolio). It
// attaches to the session the agent kind's registry keeps for the app, streams its output into
// the panel's terminal (or folds its transcript into rows), mirrors its status for the chip and
// the banner, and carries typed input back in order. The session outlives the model.
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TWExecution/AgentSession.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"

namespace tw {

class AgentSessionRegistry;
class LiveFollowingTerminalView;
class ToastPresenter;

class TerminalSessionModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t replaySliceBytes = 32768;
  static constexpr std::chrono::milliseconds replayPause{20};

  struct Banner {
    enum class Kind { none, stopped, error };
    Kind kind = Kind::none;
    std::string text;
    bool operator==(const Banner&) const = default;
  };

  struct Identity {
    AgentKind kind = AgentKind::claude;
    std::string appID;
    std::string displayName;
    std::string cwd;
    std::optional<std::string> pkg;
    bool isPortfolio = false;
  };

  TerminalSessionModel(Identity identity, std::shared_ptr<AgentSessionRegistry> registry,
                       std::shared_ptr<ToastPresenter> toasts, AgentEngine engine, QObject* parent = nullptr);
  ~TerminalSessionModel() override;

  const Identity& identity() const { return identity_; }
  AgentEngine engine() const { return engine_; }
  const std::vector<AgentItem>& items() const { return items_; }
  const AgentTranscriptMeta& meta() const { return meta_; }
  std::int64_t revision() const { return revision_; }
  const std::string& draft() const { return draft_; }
  const std::vector<std::string>& attachments() const { return attachments_; }
  const std::optional<AgentSessionStatus>& status() const { return status_; }
  const Banner& banner() const { return banner_; }
  bool busy() const { return busy_; }
  bool connecting() const { return connecting_; }
  // The panel shows the prompt sheet exactly while this is set.
  bool showPromptModal() const { return showPromptModal_; }
  bool streaming() const { return consuming_; }
  bool suspended() const { return suspended_; }
  LiveFollowingTerminalView* terminalView() const { return terminalView_.data(); }
  const std::shared_ptr<AgentSessionRegistry>& registry() const { return registry_; }
  const std::shared_ptr<ToastPresenter>& toasts() const { return toasts_; }

  void setEngine(AgentEngine engine);
  void setDraft(std::string draft);
  void setAttachments(std::vector<std::string> attachments);
  void setBusy(bool busy);
  void setBanner(Banner banner);
  void setTerminalView(LiveFollowingTerminalView* view);
  void setShowPromptModal(bool shown);

  // Starts streaming from the session (starting it when needed), unless already streaming.
  void attach();
  // Stops streaming and writing; unwritten input is dropped. The session keeps running.
  void detach();
  // Queues typed or pasted bytes; written in order, dropped while detached.
  void sendBytes(std::string bytes);

  void applyTerminalFrame(const TerminalFrame& frame);
  void applySnapshot(const AgentTranscript& transcript);
  void applyConversationFrame(const ConversationFrame& frame);

  // Commands; failures become toasts (and, for a failed start, the error banner).
  void sendDraft();
  // `done` hears whether the message reached the session.
  void send(std::string text, std::vector<std::string> imagePaths, std::function<void(bool)> done = {});
  void confirmInject(std::string text);
  void respond(const AgentRequest& request, const AgentDecision& decision);
  void interrupt();
  void switchModel(std::optional<std::string> model);
  void restart(std::optional<std::string> model, bool clearModel);
  void kill();
  // Continues the conversation in a terminal emulator; refuses before ending anything when there
  // is no terminal, no conversation id, or a folder or id with a line break.
  void handOffToTerminal();
  void resizeTerminal(int rows, int columns);

  // The single-quoted shell word.
  static std::string shellQuoted(const std::string& word);
  // "cd '<cwd>' && claude --resume '<id>'" (codex: "codex resume").
  static std::string handoffCommand(AgentKind kind, const std::string& cwd, const std::string& sessionID);
  // The terminal emulator a hand-off uses; none when there is none. Replaceable for tests.
  std::function<std::optional<std::string>()> findTerminal;
  // Starts the command in that terminal; throws on a launch failure. Replaceable for tests.
  std::function<void(const std::string& command, std::function<void(const std::string&)> onFailure)> runInTerminal;

  std::string statusLabel() const;
  Theme::Tone statusTone() const;
  std::string commandLabel() const;

 Q_SIGNALS:
  void changed();

 private:
  struct Run;
  struct Writer;
  struct Connected;

  void notify() { Q_EMIT changed(); }
  void connected(const std::shared_ptr<Run>& run, std::shared_ptr<Connected> result);
  void replay(const std::shared_ptr<Run>& run, std::shared_ptr<std::string> scrollback, std::size_t from,
              std::function<void()> then);
  void resetView();
  void startStreaming(const std::shared_ptr<Run>& run, std::shared_ptr<Connected> result);
  void streamEnded(const std::shared_ptr<Run>& run);
  // After a restart: the ended session's stream may not have closed yet; it is dropped (its late
  // end would cover the new session with the stopped banner) and the new session followed.
  void followNewSession();
  void clearConnecting(const std::shared_ptr<Run>& run);
  void refreshStatus();
  void storeStatus(std::optional<AgentSessionStatus> status);
  void toast(int tone, const std::string& title, const std::optional<std::string>& detail);
  bool current(const std::shared_ptr<Run>& run) const { return run_ == run; }

  Identity identity_;
  std::shared_ptr<AgentSessionRegistry> registry_;
  std::shared_ptr<ToastPresenter> toasts_;
  AgentEngine engine_;
  std::vector<AgentItem> items_;
  std::map<std::string, std::size_t> itemIndex_;
  AgentTranscriptMeta meta_;
  std::int64_t revision_ = 0;
  std::string draft_;
  std::vector<std::string> attachments_;
  std::optional<AgentSessionStatus> status_;
  Banner banner_;
  bool busy_ = false;
  bool connecting_ = false;
  bool showPromptModal_ = false;
  bool consuming_ = false;
  bool suspended_ = false;
  QPointer<LiveFollowingTerminalView> terminalView_;
  std::shared_ptr<Run> run_;  // the newest connect run; a detach or a newer run leaves older ones behind
  std::unique_ptr<Writer> writer_;
  std::uint64_t commands_ = 0;  // each send is answered, none overtakes another
};

}  // namespace tw
