#pragma once
// An agent's Markdown message as a flat stack of display blocks: paragraphs, headings, code,
// lists flattened into items with depth and marker, quotes, tables and rules.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

struct ConversationListItem {
  std::int64_t depth = 0;
  std::string marker{};  // "3.", "•", "◦", "☑" or "☐"
  std::string text{};    // the item's own content as Markdown, nested lists excluded
  bool operator==(const ConversationListItem&) const = default;
};

struct ConversationBlock {
  enum class Kind { paragraph, heading, code, list, quote, table, rule };

  Kind kind = Kind::paragraph;
  std::string text{};                     // paragraph and quote Markdown, heading plain text, code
  std::int64_t level = 0;               // heading
  std::optional<std::string> language{};  // code; never empty
  std::vector<ConversationListItem> items{};
  std::vector<std::string> header{};             // table, plain text per cell
  std::vector<std::vector<std::string>> rows{};  // table

  bool operator==(const ConversationBlock&) const = default;

  static ConversationBlock paragraph(std::string text) { return withText(Kind::paragraph, std::move(text)); }
  static ConversationBlock heading(std::int64_t level, std::string text) {
    ConversationBlock block = withText(Kind::heading, std::move(text));
    block.level = level;
    return block;
  }
  static ConversationBlock code(std::optional<std::string> language, std::string code) {
    ConversationBlock block = withText(Kind::code, std::move(code));
    block.language = std::move(language);
    return block;
  }
  static ConversationBlock list(std::vector<ConversationListItem> items) {
    ConversationBlock block = withText(Kind::list, {});
    block.items = std::move(items);
    return block;
  }
  static ConversationBlock quote(std::string text) { return withText(Kind::quote, std::move(text)); }
  static ConversationBlock table(std::vector<std::string> header, std::vector<std::vector<std::string>> rows) {
    ConversationBlock block = withText(Kind::table, {});
    block.header = std::move(header);
    block.rows = std::move(rows);
    return block;
  }
  static ConversationBlock rule() { return withText(Kind::rule, {}); }

 private:
  static ConversationBlock withText(Kind kind, std::string text) {
    ConversationBlock block;
    block.kind = kind;
    block.text = std::move(text);
    return block;
  }
};

struct ConversationMarkdown {
  ConversationMarkdown() = delete;

  // Lists nested deeper than this are kept as Markdown text inside their parent item, so a
  // hostile message cannot drive the flattening arbitrarily deep.
  static constexpr std::int64_t maxListDepth = 32;

  // GitHub-flavoured Markdown, in document order; never fails.
  static std::vector<ConversationBlock> blocks(std::string_view markdown);
  // The inline formatting of one block's text (emphasis, strong, code spans, strikethrough,
  // links) as HTML safe to show: every text escaped, raw HTML shown as text, images as their alt
  // text, links only to http(s) addresses (others as text), line breaks and blanks kept.
  static std::string inlineHTML(std::string_view markdown);
  // The language ("" when none) and code of the last code block, HTML blocks included.
  static std::optional<std::pair<std::string, std::string>> lastCodeBlock(std::string_view markdown);
};

}  // namespace tw
