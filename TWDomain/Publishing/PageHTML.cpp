// The pages the publisher writes: the policy page, the apps index, and the sanitiser that makes
// rendered Markdown safe to serve.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <mutex>

#include "TWCore/BoundedFileRead.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Publishing/GitHubPagesPublisher.hpp"
#include "TWCore/TextTrim.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPageReadLimit = 16 * 1024 * 1024;
constexpr const char* kJQueryAddress = "https://code.jquery.com/jquery-3.7.1.min.js";

const std::vector<std::string>& allowedTagNames() {
  static const std::vector<std::string> tags{"p",  "br", "hr",   "h1",   "h2",         "h3", "h4", "h5",
                                             "h6", "strong", "em", "code", "pre", "blockquote", "ul", "ol",
                                             "li", "a",  "table", "thead", "tbody", "tr", "th", "td"};
  return tags;
}

std::string asciiLowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return lowered;
}

void replaceAllText(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The first `count` code points of UTF-8 text.
std::string_view leadingCharacters(std::string_view text, std::size_t count) {
  return leadingCodePoints(text, count);
}

std::optional<std::string> readPageText(const fs::path& file) {
  try {
    std::string bytes = BoundedFileRead::read(file, kPageReadLimit);
    if (!Regex::isValidUTF8(bytes)) return std::nullopt;
    return bytes;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string unescapedHTML(std::string text, bool withApostrophe) {
  replaceAllText(text, "&quot;", "\"");
  if (withApostrophe) replaceAllText(text, "&#39;", "'");
  replaceAllText(text, "&lt;", "<");
  replaceAllText(text, "&gt;", ">");
  replaceAllText(text, "&amp;", "&");
  return text;
}

void appendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::optional<char> namedReference(std::string_view name) {
  static const std::vector<std::pair<std::string_view, char>> table{
      {"colon", ':'}, {"tab", '\t'}, {"newline", '\n'}, {"amp", '&'},  {"sol", '/'},
      {"quest", '?'}, {"num", '#'},  {"period", '.'},   {"lpar", '('}, {"rpar", ')'}};
  for (const auto& [known, character] : table)
    if (known == name) return character;
  return std::nullopt;
}

// Text between tags: only "<" is neutralised.
std::string escapedTextRun(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else out += c;
  }
  return out;
}

std::string anchorAttributes(std::string_view attributeText) {
  std::string attributes;
  static const std::vector<std::pair<std::string, Regex>> patterns = [] {
    std::vector<std::pair<std::string, Regex>> built;
    for (const char* name : {"href", "title", "rel"})
      built.emplace_back(name, Regex(std::string(name) + "=\"[^\"]*\"", Regex::Options{.caseInsensitive = true}));
    return built;
  }();
  for (const auto& [name, pattern] : patterns) {
    const std::optional<Regex::Match> match = pattern.search(attributeText);
    if (!match) continue;
    const std::string_view matched = attributeText.substr(match->start(), match->end() - match->start());
    if (name == "href" && !GitHubPagesPublisher::isSafeHref(matched)) continue;
    attributes += " ";
    attributes += matched;
  }
  if (asciiLowered(attributes).find("rel=") == std::string::npos) attributes += " rel=\"noopener nofollow\"";
  return attributes;
}

}  // namespace

std::string GitHubPagesPublisher::escapeHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string GitHubPagesPublisher::sanitizeHTML(std::string_view html) {
  static const Regex comments("<!--.*?-->", Regex::Options{.dotAll = true});
  static const Regex tags(R"(</?([a-zA-Z][a-zA-Z0-9]*)((?:[^>"']|"[^"]*"|'[^']*')*)>)");
  try {
    const std::string text = comments.replacingAll(html, "");
    std::string out;
    std::size_t copied = 0;
    for (const Regex::Match& match : tags.findAll(text)) {
      out += escapedTextRun(std::string_view(text).substr(copied, match.start() - copied));
      copied = match.end();
      const std::string_view whole = std::string_view(text).substr(match.start(), match.end() - match.start());
      const std::string name = asciiLowered(*match.group(text, 1));
      const auto& allowed = allowedTagNames();
      if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) continue;
      if (whole.starts_with("</")) {
        out += "</" + name + ">";
        continue;
      }
      const std::string attributes = name == "a" ? anchorAttributes(match.group(text, 2).value_or("")) : "";
      out += "<" + name + attributes + (whole.ends_with("/>") ? " /" : "") + ">";
    }
    out += escapedTextRun(std::string_view(text).substr(copied));
    return out;
  } catch (const RegexLimitError&) {
    // Text the patterns could not take apart is published as plain text, never as it came.
    return escapeHTML(html);
  }
}

bool GitHubPagesPublisher::isSafeHref(std::string_view attributeText) {
  const std::size_t quote = attributeText.find('"');
  if (quote == std::string_view::npos) return false;
  std::string_view value = attributeText.substr(quote + 1);
  if (!value.empty()) value.remove_suffix(1);
  const std::string address = asciiLowered(removeControlCharacters(decodeCharacterReferences(value)));
  const std::size_t colon = address.find(':');
  if (colon == std::string::npos) return true;
  if (address.find_first_of("/?#") < colon) return true;
  const std::string scheme = address.substr(0, colon);
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

std::string GitHubPagesPublisher::decodeCharacterReferences(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '&') {
      out += text[at++];
      continue;
    }
    if (at + 1 < text.size() && text[at + 1] == '#') {
      const bool hex = at + 2 < text.size() && (text[at + 2] == 'x' || text[at + 2] == 'X');
      std::size_t digitsAt = at + (hex ? 3 : 2);
      std::size_t end = digitsAt;
      std::uint64_t value = 0;
      while (end < text.size() && end - digitsAt < 8) {
        const char c = text[end];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        ++end;
      }
      if (end == digitsAt || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        out += text[at++];
        continue;
      }
      appendCodePoint(out, static_cast<char32_t>(value));
      at = end;
      if (at < text.size() && text[at] == ';') ++at;
      continue;
    }
    std::size_t end = at + 1;
    while (end < text.size() && end - (at + 1) < 10 &&
           ((text[end] >= 'a' && text[end] <= 'z') || (text[end] >= 'A' && text[end] <= 'Z')))
      ++end;
    const std::optional<char> named = end > at + 1 ? namedReference(asciiLowered(text.substr(at + 1, end - at - 1)))
                                                   : std::nullopt;
    if (!named) {
      out += text[at++];
      continue;
    }
    out += *named;
    at = end;
    if (at < text.size() && text[at] == ';') ++at;
  }
  return out;
}

std::string GitHubPagesPublisher::removeControlCharacters(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) continue;
    out += c;
  }
  return out;
}

std::optional<std::string> GitHubPagesPublisher::recordedAppRoot(const fs::path& pageFile) {
  const std::optional<std::string> text = readPageText(pageFile);
  if (!text) return std::nullopt;
  const std::string_view head = leadingCharacters(*text, 4000);
  for (const char* prefix : {"tidewell", "tovrik"}) {
    const Regex pattern(std::string("<meta name=\"") + prefix + "-app-root\" content=\"([^\"]*)\"");
    try {
      const std::optional<Regex::Match> match = pattern.search(head);
      if (!match) continue;
      const std::string_view matched = head.substr(match->start(), match->end() - match->start());
      const std::size_t content = matched.find("content=\"");
      std::string_view value = matched.substr(content + 9);
      value.remove_suffix(1);
      return unescapedHTML(std::string(value), false);
    } catch (const RegexLimitError&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string GitHubPagesPublisher::appsIndexItems(const fs::path& repo) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(repo / "apps", error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  static const Regex titlePattern("<title>([^<]*)</title>");
  std::vector<std::string> items;
  for (const std::string& slug : names) {
    const fs::path page = repo / "apps" / slug / "privacy-policy" / "index.html";
    if (!fs::exists(page, error)) continue;
    std::string title;
    if (const std::optional<std::string> text = readPageText(page)) {
      const std::string_view head = leadingCharacters(*text, 2000);
      std::optional<Regex::Match> match;
      try {
        match = titlePattern.search(head);
      } catch (const RegexLimitError&) {
      }
      if (match) {
        std::string_view titleText = head.substr(match->start() + 7, match->end() - match->start() - 15);
        const std::size_t dash = titleText.rfind("\u2014");
        if (dash != std::string_view::npos) titleText = titleText.substr(dash + 3);
        while (!titleText.empty() && (titleText.front() == ' ' || titleText.front() == '\t')) titleText.remove_prefix(1);
        while (!titleText.empty() && (titleText.back() == ' ' || titleText.back() == '\t')) titleText.remove_suffix(1);
        title = unescapedHTML(std::string(titleText), true);
      }
    }
    if (title.empty()) title = slug;
    items.push_back("  <li><a href=\"/apps/" + escapeHTML(slug) + "/privacy-policy/\"><strong>" + escapeHTML(title) +
                    "</strong> <span class=\"path\">/apps/" + escapeHTML(slug) + "/privacy-policy/</span></a></li>");
  }
  std::string joined;
  for (std::size_t i = 0; i < items.size(); ++i) joined += (i ? "\n" : "") + items[i];
  return joined;
}

std::string GitHubPagesPublisher::policyPage(const std::string& slug, const std::string& appRoot, const std::string& url,
                                             const std::string& displayName, const std::string& body) {
  const std::string prefix = metaPrefix;
  const std::vector<std::string> lines{
      "<!doctype html>",
      "<html lang=\"en\">",
      "<head>",
      "<meta charset=\"utf-8\">",
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
      "<meta name=\"" + prefix + "-app-id\" content=\"" + escapeHTML(slug) + "\">",
      "<meta name=\"" + prefix + "-app-root\" content=\"" + escapeHTML(appRoot) + "\">",
      "<link rel=\"canonical\" href=\"" + escapeHTML(url) + "\">",
      "<link rel=\"stylesheet\" href=\"/css/index.css\">",
      "<title>Privacy Policy \u2014 " + escapeHTML(displayName) + "</title>",
      "</head>",
      "<body>",
      "<div id=\"nav-placeholder\"></div>",
      "<main class=\"privacy-article\">",
      body,
      "</main>",
      "<div class=\"privacy-meta\">Generated by " + prefix + " \u2014 " + escapeHTML(slug) + "</div>",
      std::string("<script src=\"") + kJQueryAddress + "\"></script>",
      "<script src=\"/js/common.js\"></script>",
      "</body>",
      "</html>"};
  std::string page;
  for (std::size_t i = 0; i < lines.size(); ++i) page += (i ? "\n" : "") + lines[i];
  return page;
}

std::string GitHubPagesPublisher::appsIndexPage(const fs::path& repo) {
  return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<link rel=\"stylesheet\" href=\"/css/index.css\">\n<title>Apps</title>\n</head>\n<body>\n"
         "<div id=\"nav-placeholder\"></div>\n<main class=\"privacy-article\">\n<h1>Apps</h1>\n"
         "<ul class=\"apps-index\">\n" +
         appsIndexItems(repo) + "\n</ul>\n</main>\n</body>\n</html>";
}

std::string GitHubPagesPublisher::renderMarkdown(std::string_view markdown) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser, extension);
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* document = cmark_parser_finish(parser);
  char* rendered = cmark_render_html(document, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
  std::string html = rendered ? rendered : "";
  std::free(rendered);
  cmark_node_free(document);
  cmark_parser_free(parser);
  return html;
}

}  // namespace tw
