#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWCore/JSONValue.hpp"
#include "TWExecution/AgentWireProtocol.hpp"

namespace tw {

// The Claude Code stream-JSON protocol of a structured session: control requests, user messages,
// permission and question requests, and the conversation events that build the transcript.
class ClaudeStreamProtocol : public AgentWireProtocol {
 public:
  ClaudeStreamProtocol(std::optional<std::string> cwd, std::optional<AgentTranscript> seed,
                       std::optional<std::string> confirmedModel);

  Lines startupMessages(Instant now) override;
  Lines handleLine(std::string_view line, Instant now) override;
  std::optional<Lines> sendUserMessage(const std::string& text, const std::vector<std::string>& imagePaths,
                                       AgentUserMessage::Origin origin,
                                       const std::vector<AgentImageAttachment>& attachments, Instant now) override;
  std::optional<Lines> respond(const std::string& requestID, const AgentDecision& decision, Instant now) override;
  Lines interrupt(Instant now) override;
  std::optional<Lines> setModel(const std::optional<std::string>& model, Instant now) override;
  std::optional<RefusedModelSwitch> takeRefusedModelSwitch() override;
  void processExited(std::int32_t code, const std::optional<std::string>& stderrTail, Instant now) override;

  // A tool call of Claude Code as a card.
  static AgentToolCall toolCard(const std::string& name, const JSONValue& input, const std::optional<std::string>& cwd,
                                AgentToolCall::Status status);
  // Seconds since 1970 as the shortest text that reads back as the same double, with a fraction.
  static std::string timeText(Instant now);

 private:
  struct PendingRequest {
    std::optional<std::string> toolUseID;
    std::string toolName;
    JSONValue input;
    std::optional<JSONValue> suggestions;
    bool isQuestion = false;
  };

  std::string controlRequest(const std::string& subtype, JSONValue body);
  void handleControlResponse(const JSONValue& line, Instant now);
  Lines handleControlRequest(const JSONValue& line, Instant now);
  void handleCancelRequest(const JSONValue& line);
  void handleSystem(const JSONValue& line, Instant now);
  void handleStreamEvent(const JSONValue& line, Instant now);
  void handleAssistant(const JSONValue& line, Instant now);
  void handleUser(const JSONValue& line, Instant now);
  void applyToolResult(const std::string& toolUseID, const JSONValue& block, const JSONValue* toolUseResult,
                       Instant now);
  void handleResult(const JSONValue& line, Instant now);
  void handleRateLimit(const JSONValue& line, Instant now);
  void upsertTool(const std::string& id, AgentToolCall card, Instant now);
  void setWorking();

  std::optional<std::string> cwd_;
  std::int64_t seq_ = 0;
  std::map<std::string, std::string> outstanding_;
  std::optional<std::string> streamingMessageID_;
  std::map<std::int64_t, std::string> openBlocks_;
  std::vector<std::string> unfinishedText_;
  std::map<std::string, PendingRequest> pending_;
  std::set<std::string> declinedToolUses_;
  std::map<std::string, std::string> toolNames_;
  bool interruptRequested_ = false;
  std::optional<double> lastCost_;
  std::optional<std::string> confirmedModel_;
  std::map<std::string, std::optional<std::string>> modelSwitches_;
  std::optional<RefusedModelSwitch> refusedModelSwitch_;
};

}  // namespace tw
