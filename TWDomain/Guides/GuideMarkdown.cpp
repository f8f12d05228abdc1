#include "TWDomain/Guides/GuideMarkdown.hpp"

#include "TWCore/Regex.hpp"
#include "TWCore/TextTrim.hpp"

namespace tw::GuideMarkdown {

namespace {

// At most one accumulator holds lines at any time: a line of another kind closes the open block.
struct OpenBlock {
  GuideBlock::Kind kind = GuideBlock::Kind::paragraph;
  std::vector<std::string> lines;

  void close(std::vector<GuideBlock>& out) {
    if (lines.empty()) return;
    GuideBlock block{kind, {}, {}};
    if (kind == GuideBlock::Kind::unordered || kind == GuideBlock::Kind::ordered) {
      block.items = std::move(lines);
    } else {
      const char* separator = kind == GuideBlock::Kind::code ? "\n" : " ";
      for (std::size_t i = 0; i < lines.size(); ++i) block.text += (i ? separator : "") + lines[i];
    }
    out.push_back(std::move(block));
    lines.clear();
  }
  void append(GuideBlock::Kind lineKind, std::string line, std::vector<GuideBlock>& out) {
    if (kind != lineKind) close(out);
    kind = lineKind;
    lines.push_back(std::move(line));
  }
};

}  // namespace

std::vector<GuideBlock> parse(const std::string& body) {
  static const Regex orderedItem(R"(^\d+\.\s+(.*)$)", Regex::Options{.dotAll = true});
  std::vector<GuideBlock> out;
  OpenBlock open;
  const auto single = [&](GuideBlock::Kind kind, std::string text) {
    open.close(out);
    out.push_back({kind, std::move(text), {}});
  };
  std::size_t start = 0;
  while (start <= body.size()) {
    const std::size_t end = std::min(body.find('\n', start), body.size());
    const std::string line = body.substr(start, end - start);
    start = end + 1;
    const std::string trimmed = trimmingWhitespace(line);
    std::optional<Regex::Match> ordered;
    if (trimmed.empty()) {
      open.close(out);
    } else if (trimmed.starts_with("## ")) {
      single(GuideBlock::Kind::h3, trimmed.substr(3));
    } else if (trimmed.starts_with("# ")) {
      single(GuideBlock::Kind::h2, trimmed.substr(2));
    } else if (trimmed.starts_with("- ")) {
      open.append(GuideBlock::Kind::unordered, trimmed.substr(2), out);
    } else if ((ordered = orderedItem.search(trimmed))) {
      open.append(GuideBlock::Kind::ordered, std::string(ordered->group(trimmed, 1).value_or("")), out);
    } else if (trimmed.starts_with("! ")) {
      single(GuideBlock::Kind::action, trimmed.substr(2));
    } else if (trimmed.starts_with("> ")) {
      single(GuideBlock::Kind::minor, trimmed.substr(2));
    } else if (line.starts_with("    ") || line.starts_with("\t")) {
      open.append(GuideBlock::Kind::code, line.substr(line.starts_with("\t") ? 1 : 4), out);
    } else {
      open.append(GuideBlock::Kind::paragraph, trimmed, out);
    }
    if (end == body.size()) break;
  }
  open.close(out);
  return out;
}

std::vector<GuideInlineSegment> inlineSegments(const std::string& text) {
  std::vector<GuideInlineSegment> segments;
  std::size_t start = 0;
  for (std::size_t index = 0;; ++index) {
    const std::size_t tick = std::min(text.find('`', start), text.size());
    if (tick > start) segments.push_back({text.substr(start, tick - start), index % 2 == 1});
    if (tick == text.size()) break;
    start = tick + 1;
  }
  return segments;
}

}  // namespace tw::GuideMarkdown
