#pragma once
// The application's side of the skill hand-off files of one project: per-kind folders under
// <project>/.tovrik/cs/ holding the staged input, the skill's Markdown result, its done marker and
// a history of runs.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TWCore/JSONValue.hpp"

namespace tw {

enum class CSMarkerKind { reviewReply, featureReply, reviewInbox, competitor, crashFix };
std::string_view toString(CSMarkerKind kind);  // the folder name
std::optional<CSMarkerKind> csMarkerKindFromString(std::string_view text);

struct CSMarker {
  std::optional<std::string> writtenAt;
  std::optional<std::string> skill;
  std::int64_t bytes = 0;
  std::string markdown;
  JSONValue::Object metadata;
  bool operator==(const CSMarker&) const = default;
};

struct CSMarkerStore {
  static constexpr std::size_t maxMarkdownBytes = 200000;
  // Markers, inputs, inboxes and history lines are small; a bigger file is not one of ours.
  static constexpr std::size_t maxDocumentBytes = 8 * 1024 * 1024;

  std::filesystem::path projectRoot;

  // Throws TWError::pathEscapes when the folder resolves outside the project.
  std::filesystem::path directory(CSMarkerKind kind) const;
  bool isDone(CSMarkerKind kind) const;
  std::optional<CSMarker> read(CSMarkerKind kind) const;
  void clear(CSMarkerKind kind) const;
  void stageInput(CSMarkerKind kind, std::string_view text, const JSONValue::Object& input) const;
  // Only input.json, pretty-printed with sorted keys.
  void stageInputJSON(CSMarkerKind kind, const JSONValue& input) const;
  std::optional<JSONValue::Object> readInputJSON(CSMarkerKind kind) const;
  // Newest first, at most `limit`.
  std::vector<JSONValue::Object> history(CSMarkerKind kind, std::int64_t limit) const;
  void appendHistory(CSMarkerKind kind, const JSONValue::Object& record) const;
  void writeMarkdown(CSMarkerKind kind, std::string_view text) const;
  void writeDone(CSMarkerKind kind, const std::string& skill, const std::string& writtenAt,
                 const JSONValue::Object& metadata) const;

  // A file of the kind's folder read without following a link at its last component, only when
  // it is a regular file, and never past `cap` bytes. None when it is missing; throws otherwise.
  std::optional<std::string> readFile(CSMarkerKind kind, std::string_view name, std::size_t cap) const;
};

}  // namespace tw
