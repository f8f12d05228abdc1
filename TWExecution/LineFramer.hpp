#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "TWExecution/AgentTranscript.hpp"

namespace tw {

class JSONValue;

// Cuts an agent's output into protocol lines, never holding more than one bounded partial line.
struct LineFramer {
  std::size_t maxLineBytes = 67108864;
  std::string partial;
  bool discarding = false;

  // Delivers each complete, non-empty line (a final CR removed); returns how many lines it
  // dropped for being longer than maxLineBytes.
  std::size_t feed(std::string_view chunk, const std::function<void(std::string_view)>& onLine);
  void reset() {
    partial.clear();
    discarding = false;
  }
};

// One outgoing protocol line: the compact JSON and a line feed ("{}" when it cannot be written).
std::string jsonLine(const JSONValue& value);

// Texts longer than `limit` characters keep their first 3/4 and last 1/4 of the limit around a
// marker that counts what was left out.
std::string elide(std::string_view text, std::size_t limit);
std::optional<std::string> elidedJSON(const JSONValue& value, std::size_t limit);
std::string elidedFirstLine(std::string_view text, std::size_t limit);
std::string stripTerminalEscapes(std::string_view text);
// The message inside a JSON error text ("error"."message", then "message"), else the text.
std::string errorMessage(std::string_view jsonText);
// A path inside the folder, relative to it.
std::string relativePath(std::string_view path, const std::optional<std::string>& folder);
void appendCommandOutput(std::string_view delta, AgentToolCall& tool);

}  // namespace tw
