#pragma once
// The guide pages' own small, line-oriented Markdown: blocks recognised from the first
// characters of one line, and backtick code spans as the only inline markup.
#include <string>
#include <vector>

namespace tw {

struct GuideBlock {
  enum class Kind { h2, h3, paragraph, unordered, ordered, action, minor, code };
  Kind kind = Kind::paragraph;
  std::string text;                // every kind but the two lists
  std::vector<std::string> items;  // unordered and ordered
  bool operator==(const GuideBlock&) const = default;
};

struct GuideInlineSegment {
  std::string text;
  bool isCode = false;
  bool operator==(const GuideInlineSegment&) const = default;
};

namespace GuideMarkdown {
std::vector<GuideBlock> parse(const std::string& body);
std::vector<GuideInlineSegment> inlineSegments(const std::string& text);
}  // namespace GuideMarkdown

}  // namespace tw
