#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TWCore/Channel.hpp"
#include "TWExecution/AgentSession.hpp"
#include "TWExecution/AgentWireProtocol.hpp"

namespace tw {

class ToolLocator;

// Owns the embedded agent sessions of one agent kind, one per app: starts them in a
// pseudo-terminal (terminal engine) or on pipes speaking the agent's protocol (structured
// engine), relays input, streams output to subscribers, and stops idle, surplus and closed
// sessions. Every operation may be called from any thread; state changes are serialised by one
// lock that is never held across a wait, a write to an agent or a locator query.
class AgentSessionRegistry {
 public:
  using ArgvOverride =
      std::function<std::pair<std::string, std::vector<std::string>>(const std::optional<std::string>& model)>;
  // What a structured session's protocol starts from.
  struct ProtocolSeed {
    std::string cwd;
    std::optional<std::string> model;
    std::optional<std::string> resumeID;
    std::optional<AgentTranscript> transcript;
  };
  using ProtocolFactory = std::function<std::unique_ptr<AgentWireProtocol>(AgentKind, ProtocolSeed)>;

  struct Settings {
    AgentKind kind = AgentKind::claude;
    std::shared_ptr<ToolLocator> locator;
    AgentEngine engine = AgentEngine::structured;
    std::optional<std::filesystem::path> diagnosticsDir;
    std::optional<std::filesystem::path> skillPluginDir;
    double idleTimeout = 1800;
    double reaperInterval = 60;
    double terminateGrace = 3;
    ArgvOverride argvOverride;
    ProtocolFactory protocolFactory;  // default: the agent's own protocol
    std::function<Instant()> now;      // default: the system clock
    // Frames waiting in one subscriber's stream before it is reset and replayed.
    std::size_t subscriberQueueLimit = 4096;
  };

  static constexpr std::size_t scrollbackLimit = 262144;
  static constexpr std::size_t readChunkBytes = 65536;
  static constexpr std::size_t capacity = 8;

  struct TerminalSubscription {
    std::string replay;
    ChannelReceiver<TerminalFrame> frames;
  };
  struct ConversationSubscription {
    AgentTranscript transcript;
    ChannelReceiver<ConversationFrame> frames;
  };

  explicit AgentSessionRegistry(Settings settings);
  // Stops every session first.
  ~AgentSessionRegistry();
  AgentSessionRegistry(const AgentSessionRegistry&) = delete;
  AgentSessionRegistry& operator=(const AgentSessionRegistry&) = delete;

  AgentKind kind() const;
  void invalidateShellCache();
  AgentSessionStatus ensureSession(const std::string& appID, const std::string& cwd,
                                   const std::optional<std::string>& model);
  std::optional<AgentSessionStatus> status(const std::string& appID) const;
  void setChildEnvironmentExtras(std::map<std::string, std::string> extras);
  std::map<std::string, std::string> childEnvironmentExtras() const;
  void setEngine(AgentEngine engine);
  AgentEngine currentEngine() const;
  std::vector<AgentSessionStatus> allStatuses() const;
  AgentSessionStatus restart(const std::string& appID, const std::string& cwd,
                             const std::optional<std::string>& model, bool clearModel);
  void kill(const std::string& appID);

  // Input.
  std::size_t write(const std::string& appID, const std::string& data);
  std::size_t sendInput(const std::string& appID, const std::string& data);
  bool hasUnsubmittedInput(const std::string& appID, double withinSeconds) const;
  std::size_t inject(const std::string& appID, const std::string& data, std::optional<double> settleSeconds);
  void resize(const std::string& appID, std::int64_t rows, std::int64_t cols);
  std::optional<ConversationSubscription> subscribeConversation(const std::string& appID);
  std::optional<AgentTranscript> transcript(const std::string& appID) const;
  bool sendMessage(const std::string& appID, const std::string& text, const std::vector<std::string>& imagePaths,
                   AgentUserMessage::Origin origin);
  void respond(const std::string& appID, const std::string& requestID, const AgentDecision& decision);
  bool respondIfPending(const std::string& appID, const std::string& requestID, const AgentDecision& decision);
  bool interrupt(const std::string& appID);
  void setModel(const std::string& appID, const std::string& cwd, const std::optional<std::string>& model);
  std::optional<TerminalSubscription> subscribe(const std::string& appID);

  // Ending sessions.
  void close(const std::string& appID);
  void shutdownAll();

  // The paste a terminal session receives for an injected prompt.
  static std::string bracketedPaste(const std::string& payload);
  static double defaultSettle(const std::string& payload);
  // The text an agent reads from its error log when it fails: the last lines, escapes removed.
  static std::optional<std::string> stderrTail(const std::filesystem::path& log);
  // Media type of an attached image by its extension.
  static std::string imageMediaType(const std::string& path);

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace tw
