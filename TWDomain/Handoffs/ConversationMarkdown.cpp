#include "TWDomain/Handoffs/ConversationMarkdown.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "TWCore/TextTrim.hpp"

namespace tw {

namespace {

using Items = std::vector<ConversationListItem>;

// Owns a parsed document and its parser (the parser keeps the extensions the nodes refer to).
struct MarkdownDocument {
  cmark_parser* parser = nullptr;
  cmark_node* root = nullptr;

  explicit MarkdownDocument(std::string_view text) {
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"})
      if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser, extension);
    cmark_parser_feed(parser, text.data(), text.size());
    root = cmark_parser_finish(parser);
  }
  ~MarkdownDocument() {
    if (root) cmark_node_free(root);
    if (parser) cmark_parser_free(parser);
  }
  MarkdownDocument(const MarkdownDocument&) = delete;
  MarkdownDocument& operator=(const MarkdownDocument&) = delete;
};

std::string markdownTypeName(cmark_node* node) {
  const char* name = cmark_node_get_type_string(node);
  return name ? name : "";
}

// The node rendered back to Markdown, white space and line breaks trimmed.
std::string markdownRendered(cmark_node* node) {
  char* rendered = cmark_render_commonmark(node, CMARK_OPT_DEFAULT, 0);
  std::string text = rendered ? rendered : "";
  std::free(rendered);
  return trimmingWhitespaceAndNewlines(text);
}

// The text of a node's inline content with the markup dropped.
std::string markdownPlainText(cmark_node* node) {
  std::string text;
  cmark_iter* iter = cmark_iter_new(node);
  for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
    if (event != CMARK_EVENT_ENTER) continue;
    cmark_node* current = cmark_iter_get_node(iter);
    switch (cmark_node_get_type(current)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
        if (const char* literal = cmark_node_get_literal(current)) text += literal;
        break;
      case CMARK_NODE_SOFTBREAK: text += ' '; break;
      case CMARK_NODE_LINEBREAK: text += '\n'; break;
      default: break;
    }
  }
  cmark_iter_free(iter);
  return trimmingWhitespaceAndNewlines(text);
}

std::string trimmedLineBreaks(std::string text) {
  const std::size_t first = text.find_first_not_of("\r\n");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of("\r\n");
  return text.substr(first, last - first + 1);
}

bool isMarkdownList(cmark_node* node) { return cmark_node_get_type(node) == CMARK_NODE_LIST; }

void flattenMarkdownList(cmark_node* list, std::int64_t depth, Items& items) {
  const bool ordered = cmark_node_get_list_type(list) == CMARK_ORDERED_LIST;
  std::int64_t counter = ordered ? cmark_node_get_list_start(list) : 1;
  for (cmark_node* item = cmark_node_first_child(list); item; item = cmark_node_next(item)) {
    if (cmark_node_get_type(item) != CMARK_NODE_ITEM) continue;
    std::string marker = ordered ? std::to_string(counter) + "." : (depth == 0 ? "•" : "◦");
    if (markdownTypeName(item) == "tasklist")
      marker = cmark_gfm_extensions_get_tasklist_item_checked(item) ? "☑" : "☐";
    ++counter;

    std::vector<cmark_node*> nested;
    std::string text;
    for (cmark_node* child = cmark_node_first_child(item); child; child = cmark_node_next(child)) {
      if (isMarkdownList(child) && depth + 1 < ConversationMarkdown::maxListDepth) {
        nested.push_back(child);
        continue;
      }
      text += (text.empty() ? "" : "\n") + markdownRendered(child);
    }
    items.push_back({depth, std::move(marker), std::move(text)});
    for (cmark_node* child : nested) flattenMarkdownList(child, depth + 1, items);
  }
}

// A quote's child as Markdown. The renderer writes a child without the markers of the quote
// that holds it, so a quote nested inside keeps exactly its own markers.
std::string markdownQuoteText(cmark_node* child) { return markdownRendered(child); }

ConversationBlock markdownTable(cmark_node* table) {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  bool first = true;
  for (cmark_node* row = cmark_node_first_child(table); row; row = cmark_node_next(row)) {
    std::vector<std::string> cells;
    for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
      cells.push_back(markdownPlainText(cell));
    if (first && cmark_gfm_extensions_get_table_row_is_header(row)) header = std::move(cells);
    else rows.push_back(std::move(cells));
    first = false;
  }
  return ConversationBlock::table(std::move(header), std::move(rows));
}

std::optional<std::string> codeLanguage(cmark_node* node) {
  const char* info = cmark_node_get_fence_info(node);
  std::string language = trimmingWhitespaceAndNewlines(info ? info : "");
  language = language.substr(0, language.find_first_of(" \t"));
  if (language.empty()) return std::nullopt;
  return language;
}

}  // namespace

std::vector<ConversationBlock> ConversationMarkdown::blocks(std::string_view markdown) {
  std::vector<ConversationBlock> result;
  if (markdown.empty()) return result;
  const MarkdownDocument document(markdown);
  for (cmark_node* node = cmark_node_first_child(document.root); node; node = cmark_node_next(node)) {
    const cmark_node_type type = cmark_node_get_type(node);
    const std::string typeName = markdownTypeName(node);
    if (type == CMARK_NODE_PARAGRAPH) {
      result.push_back(ConversationBlock::paragraph(markdownRendered(node)));
    } else if (type == CMARK_NODE_HEADING) {
      result.push_back(ConversationBlock::heading(cmark_node_get_heading_level(node), markdownPlainText(node)));
    } else if (type == CMARK_NODE_CODE_BLOCK) {
      const char* literal = cmark_node_get_literal(node);
      std::string code = literal ? literal : "";
      if (!code.empty() && code.back() == '\n') code.pop_back();
      result.push_back(ConversationBlock::code(codeLanguage(node), std::move(code)));
    } else if (type == CMARK_NODE_LIST) {
      Items items;
      flattenMarkdownList(node, 0, items);
      result.push_back(ConversationBlock::list(std::move(items)));
    } else if (type == CMARK_NODE_BLOCK_QUOTE) {
      std::string text;
      for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        if (child != cmark_node_first_child(node)) text += "\n\n";
        text += markdownQuoteText(child);
      }
      result.push_back(ConversationBlock::quote(std::move(text)));
    } else if (typeName == "table") {
      result.push_back(markdownTable(node));
    } else if (type == CMARK_NODE_THEMATIC_BREAK) {
      result.push_back(ConversationBlock::rule());
    } else if (type == CMARK_NODE_HTML_BLOCK) {
      const char* literal = cmark_node_get_literal(node);
      result.push_back(ConversationBlock::code("html", trimmedLineBreaks(literal ? literal : "")));
    } else if (std::string text = markdownRendered(node); !text.empty()) {
      result.push_back(ConversationBlock::paragraph(std::move(text)));
    }
  }
  return result;
}

namespace {

void appendEscapedHTML(std::string& out, std::string_view text) {
  for (const char character : text) {
    switch (character) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += character;
    }
  }
}

bool isLinkableAddress(std::string_view url) {
  for (std::string_view scheme : {"https://", "http://"})
    if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
  return false;
}

const char* literalOf(cmark_node* node) {
  const char* literal = cmark_node_get_literal(node);
  return literal ? literal : "";
}

}  // namespace

std::string ConversationMarkdown::inlineHTML(std::string_view markdown) {
  const MarkdownDocument document(markdown);
  std::string html;
  bool firstParagraph = true;
  int insideImage = 0;
  cmark_iter* iter = cmark_iter_new(document.root);
  for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
    cmark_node* node = cmark_iter_get_node(iter);
    const bool enter = event == CMARK_EVENT_ENTER;
    const std::string type = markdownTypeName(node);
    if (type == "image") {
      insideImage += enter ? 1 : -1;  // its children are the alt text, shown plain
      continue;
    }
    if (type == "paragraph") {
      if (enter && !firstParagraph) html += "<br><br>";
      firstParagraph = false;
    } else if (type == "text" || type == "html_inline" || type == "html_block") {
      appendEscapedHTML(html, literalOf(node));
    } else if (type == "code") {
      if (insideImage) {
        appendEscapedHTML(html, literalOf(node));
      } else {
        html += "<code>";
        appendEscapedHTML(html, literalOf(node));
        html += "</code>";
      }
    } else if (type == "softbreak") {
      html += "\n";
    } else if (type == "linebreak") {
      html += "<br>";
    } else if (insideImage) {
      continue;
    } else if (type == "emph") {
      html += enter ? "<i>" : "</i>";
    } else if (type == "strong") {
      html += enter ? "<b>" : "</b>";
    } else if (type == "strikethrough") {
      html += enter ? "<s>" : "</s>";
    } else if (type == "link") {
      const char* url = cmark_node_get_url(node);
      if (url && isLinkableAddress(url)) {
        if (enter) {
          html += "<a href=\"";
          appendEscapedHTML(html, url);
          html += "\">";
        } else {
          html += "</a>";
        }
      }
    }
  }
  cmark_iter_free(iter);
  return html;
}

std::optional<std::pair<std::string, std::string>> ConversationMarkdown::lastCodeBlock(std::string_view markdown) {
  const std::vector<ConversationBlock> all = blocks(markdown);
  for (auto block = all.rbegin(); block != all.rend(); ++block)
    if (block->kind == ConversationBlock::Kind::code) return std::pair{block->language.value_or(""), block->text};
  return std::nullopt;
}

}  // namespace tw
