#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWExecution/AgentTranscript.hpp"
#include "TWExecution/TranscriptRecorder.hpp"

namespace tw {

// What a session registry asks of an agent's line protocol. Pure bookkeeping: an implementation
// does no I/O and keeps no clock; it returns the lines to write (each one JSON object and a line
// feed) and records what it learns. Only the registry calls it, one call at a time.
class AgentWireProtocol {
 public:
  using Lines = std::vector<std::string>;

  explicit AgentWireProtocol(std::optional<AgentTranscript> seed = std::nullopt) : recorder(std::move(seed)) {}
  virtual ~AgentWireProtocol() = default;
  AgentWireProtocol(const AgentWireProtocol&) = delete;
  AgentWireProtocol& operator=(const AgentWireProtocol&) = delete;

  const AgentTranscript& transcript() const { return recorder.transcript(); }
  TranscriptChanges takeChanges() { return recorder.takeChanges(); }

  virtual Lines startupMessages(Instant now) = 0;
  virtual Lines handleLine(std::string_view line, Instant now) = 0;
  // None when the protocol cannot take messages; an empty list when it holds the message back.
  virtual std::optional<Lines> sendUserMessage(const std::string& text, const std::vector<std::string>& imagePaths,
                                               AgentUserMessage::Origin origin,
                                               const std::vector<AgentImageAttachment>& attachments, Instant now) = 0;
  // None when no open request has the id or the decision does not fit it.
  virtual std::optional<Lines> respond(const std::string& requestID, const AgentDecision& decision, Instant now) = 0;
  virtual Lines interrupt(Instant now) = 0;
  // None when the agent cannot switch models while it runs.
  virtual std::optional<Lines> setModel(const std::optional<std::string>& model, Instant now) = 0;
  virtual std::optional<RefusedModelSwitch> takeRefusedModelSwitch() = 0;
  virtual void processExited(std::int32_t code, const std::optional<std::string>& stderrTail, Instant now) = 0;

 protected:
  TranscriptRecorder recorder;
};

}  // namespace tw
