#include "TWExecution/TerminalCapture.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "TWCore/Regex.hpp"

namespace tw {

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;

bool isASCIIWhitespace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// Removes trailing white space, Unicode spaces included.
std::string rstripped(std::string_view line) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
  int32_t end = static_cast<int32_t>(line.size());
  while (end > 0) {
    int32_t at = end;
    UChar32 c;
    U8_PREV(bytes, 0, at, c);
    if (c < 0 || !(u_isUWhiteSpace(c) || c == '\t')) break;
    end = at;
  }
  return std::string(line.substr(0, static_cast<std::size_t>(end)));
}

std::string_view lstripped(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

bool isBlank(std::string_view line) { return rstripped(line).empty(); }

bool allWhitespace(std::string_view text) {
  for (char c : text)
    if (!isASCIIWhitespace(c)) return false;
  return true;
}

std::string replacedAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos; start = at + from.size()) {
    out.append(text.substr(start, at - start));
    out.append(to);
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

std::string TerminalCapture::stripANSI(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t n = bytes.size();
  auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Index just past the first ESC "\" at or after `from`, or n when there is none.
  auto pastStringTerminator = [&](std::size_t from) {
    for (std::size_t j = from; j + 1 < n; ++j)
      if (byteAt(j) == ESC && bytes[j + 1] == '\\') return j + 2;
    return n;
  };
  for (std::size_t i = 0; i < n;) {
    unsigned char c = byteAt(i);
    if (c == BEL) {
      ++i;
      continue;
    }
    if (c != ESC) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (i + 1 >= n) break;  // a lone ESC at the very end
    char kind = bytes[i + 1];
    if (kind == '[') {
      std::size_t j = i + 2;
      while (j < n && !(byteAt(j) >= 0x40 && byteAt(j) <= 0x7E)) ++j;
      i = j < n ? j + 1 : n;
    } else if (kind == ']') {
      std::size_t j = i + 2;
      while (j < n && byteAt(j) != BEL && !(byteAt(j) == ESC && j + 1 < n && bytes[j + 1] == '\\')) ++j;
      if (j >= n) i = n;
      else i = byteAt(j) == BEL ? j + 1 : j + 2;
    } else if (kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
      i = pastStringTerminator(i + 2);
    } else {
      i += 2;
    }
  }
  return Regex::repairedUTF8(out);
}

std::vector<std::string> TerminalCapture::splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::optional<TerminalCapture::Fence> TerminalCapture::lastFence(std::string_view text) {
  std::optional<Fence> found;
  bool inside = false;
  std::string lang;
  std::vector<std::string> collected;
  for (const auto& line : splitLines(text)) {
    const bool fenceLine = line.compare(0, 3, "```") == 0;
    std::string_view rest = fenceLine ? std::string_view(line).substr(3) : std::string_view();
    if (!inside) {
      if (!fenceLine) continue;
      std::size_t wordEnd = 0;
      while (wordEnd < rest.size() && !isASCIIWhitespace(rest[wordEnd]) && rest[wordEnd] != '`') ++wordEnd;
      if (!allWhitespace(rest.substr(wordEnd))) continue;
      inside = true;
      lang = std::string(rest.substr(0, wordEnd));
      collected.clear();
      continue;
    }
    if (fenceLine && allWhitespace(rest)) {
      std::string content;
      for (std::size_t i = 0; i < collected.size(); ++i) {
        if (i) content += '\n';
        content += collected[i];
      }
      found = Fence{lang, content};
      inside = false;
      continue;
    }
    collected.push_back(line);
  }
  return found;
}

std::string TerminalCapture::cleanCapturedText(std::string_view text) {
  if (text.empty()) return "";
  std::string clean = stripANSI(text);
  clean = replacedAll(clean, "\r\n", "\n");
  clean = replacedAll(clean, "\r", "\n");
  if (clean.compare(0, 3, "\xEF\xBB\xBF") == 0) clean.erase(0, 3);

  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    auto feed = clean.find('\n', start);
    lines.push_back(rstripped(std::string_view(clean).substr(start, feed == std::string::npos ? std::string::npos : feed - start)));
    if (feed == std::string::npos) break;
    start = feed + 1;
  }
  while (!lines.empty() && isBlank(lines.front())) lines.erase(lines.begin());
  while (!lines.empty() && isBlank(lines.back())) lines.pop_back();

  if (lines.size() >= 2 && lstripped(lines.front()).substr(0, 3) == "```" && lstripped(lines.back()) == "```") {
    lines.erase(lines.begin());
    lines.pop_back();
  }

  for (auto& line : lines) {
    std::size_t frame = 0;
    if (line.compare(0, 3, "\u2502") == 0 || line.compare(0, 3, "\u258F") == 0) frame = 3;
    else if (!line.empty() && line.front() == '|') frame = 1;
    if (frame == 0) continue;
    line.erase(0, frame);
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.erase(0, 1);
    line = rstripped(line);
  }

  std::string joined;
  int blankRun = 0;
  bool first = true;
  for (const auto& line : lines) {
    if (isBlank(line)) {
      if (++blankRun > 2) continue;
    } else {
      blankRun = 0;
    }
    if (!first) joined += '\n';
    first = false;
    joined += isBlank(line) ? std::string() : line;
  }
  std::size_t a = 0, b = joined.size();
  while (a < b && isASCIIWhitespace(joined[a])) ++a;
  while (b > a && isASCIIWhitespace(joined[b - 1])) --b;
  return joined.substr(a, b - a) + "\n";
}

}  // namespace tw
