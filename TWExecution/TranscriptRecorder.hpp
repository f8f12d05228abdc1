#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TWExecution/AgentTranscript.hpp"

namespace tw {

// Owns a structured session's transcript and remembers what changed since the last drain, so the
// registry sends subscribers only changed rows (or one snapshot after the front was trimmed).
class TranscriptRecorder {
 public:
  static constexpr std::size_t maxItems = 1500;
  static constexpr std::size_t trimCount = 375;

  // A restored transcript has its open rows closed as failed, unmarked: a fresh recorder has no changes.
  explicit TranscriptRecorder(std::optional<AgentTranscript> restoring = std::nullopt);

  const AgentTranscript& transcript() const { return transcript_; }
  // The newest row with the id.
  const AgentItem* item(const std::string& id) const;
  void upsert(AgentItem item);

  // Targeted changes: true when a row with the id exists (changed or not).
  bool finishAssistant(const std::string& id);
  bool finishAssistant(const std::string& id, const std::string& text);
  bool appendAssistantText(const std::string& id, const std::string& text);
  bool appendReasoningText(const std::string& id, const std::string& text);
  bool markAwaitingApproval(const std::string& id);
  bool markSent(const std::string& id);
  bool updateTool(const std::string& id, const std::function<void(AgentToolCall&)>& change);

  void updateMeta(const std::function<void(AgentTranscriptMeta&)>& change);
  void closeOpenItems(AgentToolCall::Status status);
  std::int64_t highestSequence(const std::vector<std::string>& prefixes) const;
  TranscriptChanges takeChanges();

 private:
  bool change(const std::string& id, const std::function<void(AgentItem::Kind&)>& apply);
  std::ptrdiff_t indexOf(const std::string& id) const;
  void mark(const std::string& id);
  static bool closeItem(AgentItem& item, AgentToolCall::Status status);

  AgentTranscript transcript_;
  std::vector<std::string> dirtyOrder_;
  std::set<std::string> dirty_;
  bool metaDirty_ = false;
  bool resync_ = false;
};

}  // namespace tw
