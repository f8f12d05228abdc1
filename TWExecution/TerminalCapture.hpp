#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// Pure text functions for output captured from terminals. They accept any input and never fail.
struct TerminalCapture {
  TerminalCapture() = delete;

  struct Fence {
    std::string lang;     // the opening fence's language word; empty when there is none
    std::string content;  // the lines between the fences joined with "\n"
    bool operator==(const Fence&) const = default;
  };

  // Drops BEL and escape sequences (CSI, OSC, DCS/SOS/PM/APC, two-byte escapes); the rest is
  // decoded as UTF-8 with invalid sequences replaced.
  static std::string stripANSI(std::string_view bytes);
  // Lines end at "\n", "\r" or "\r\n"; a final line break adds no empty line.
  static std::vector<std::string> splitLines(std::string_view text);
  // The last complete fenced code block; an unclosed one is ignored.
  static std::optional<Fence> lastFence(std::string_view text);
  // Text copied out of a terminal as clean Markdown ending in one "\n" (empty for empty input).
  static std::string cleanCapturedText(std::string_view text);
};

}  // namespace tw
