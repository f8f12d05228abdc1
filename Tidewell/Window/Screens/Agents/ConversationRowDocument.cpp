#include "Tidewell/Window/Screens/Agents/ConversationRowDocument.hpp"

#include <QTextDocument>

#include <cstdint>
#include <initializer_list>
#include <QUrl>

#include <sstream>
#include <utility>
#include <vector>

#include "TWCore/Localization.hpp"
#include "TWDomain/Handoffs/ConversationMarkdown.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Agents/ConversationRowText.hpp"

namespace tw {

namespace {

using Category = AgentToolCall::Category;
using Status = AgentToolCall::Status;

// Loads nothing but the symbols the row added itself.
class RowDocument final : public QTextDocument {
 protected:
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

QString toQ(const std::string& text) { return QString::fromStdString(text); }

QString hv(const QString& value) { return value; }
QString hv(const char* value) { return QString::fromUtf8(value); }
QString hv(int value) { return QString::number(value); }
QString hv(std::int64_t value) { return QString::number(static_cast<long long>(value)); }
QString hv(std::size_t value) { return QString::number(static_cast<qulonglong>(value)); }

// Puts the values in place of %1 to %9 in one pass, so a value's own "%1" stays text.
QString htmlFill(const QString& pattern, std::initializer_list<QString> values) {
  const std::vector<QString> list(values);
  QString result;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() && pattern[i + 1].isDigit() && pattern[i + 1] != QLatin1Char('0')) {
      const auto index = static_cast<std::size_t>(pattern[i + 1].digitValue() - 1);
      if (index < list.size()) {
        result += list[index];
        ++i;
        continue;
      }
    }
    result += pattern[i];
  }
  return result;
}

QString css(const QColor& colour) { return colour.name(QColor::HexRgb); }

// The tint over the list's background, pre-blended: the document has no transparency.
QString tint(const QString& base, const QColor& tintColour, double opacity) {
  const QColor under(base);
  auto mix = [&](int a, int b) { return static_cast<int>(a * (1 - opacity) + b * opacity); };
  return css(QColor(mix(under.red(), tintColour.red()), mix(under.green(), tintColour.green()),
                    mix(under.blue(), tintColour.blue())));
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class Builder {
 public:
  Builder(const ConversationRowLook& look, const std::set<int>& copied) : look_(look), copied_(copied) {}

  QString html;
  std::vector<std::string> copies;
  std::vector<std::pair<std::string, QColor>> symbols;

  QString symbol(const char* name, const QColor& colour) {
    const QString url = htmlFill(QStringLiteral("sym:%1:%2"), {hv(QLatin1String(name)), hv(css(colour).mid(1))});
    symbols.emplace_back(name, colour);
    return htmlFill(QStringLiteral("<img src=\"%1\" width=\"12\" height=\"12\">"), {hv(url)});
  }

  QString copyLink(const std::string& text, const QString& label, const QString& doneLabel) {
    const int number = static_cast<int>(copies.size());
    copies.push_back(text);
    if (copied_.count(number)) return symbol("checkmark", QColor(look_.secondary)) + QStringLiteral("&nbsp;") + doneLabel;
    return htmlFill(QStringLiteral("<a href=\"%1%2\">%3</a>"), {hv(ConversationRowDocument::copyPrefix), hv(number), hv(label)});
  }

  void markdown(const std::string& text) {
    for (const auto& block : ConversationMarkdown::blocks(text)) {
      switch (block.kind) {
        case ConversationBlock::Kind::paragraph:
          html += htmlFill(QStringLiteral("<p style=\"margin-bottom:8px\">%1</p>"), {hv(inlineText(block.text))});
          break;
        case ConversationBlock::Kind::heading: {
          const int level = static_cast<int>(block.level);
          const int size = level <= 1 ? look_.bodyPointSize + 5 : level == 2 ? look_.bodyPointSize + 3 : look_.bodyPointSize + 1;
          html += htmlFill(QStringLiteral("<p style=\"margin-top:4px;margin-bottom:8px;font-size:%1pt;font-weight:600\">%2</p>"), {hv(size), hv(ConversationRowDocument::escaped(block.text))});
          break;
        }
        case ConversationBlock::Kind::code: code(block.language, block.text); break;
        case ConversationBlock::Kind::list:
          for (const auto& item : block.items) {
            html += htmlFill(QStringLiteral(
                        "<table style=\"margin-left:%1px\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                        "<td width=\"14\" align=\"right\" style=\"color:%2\">%3</td><td width=\"6\"></td><td>%4</td>"
                        "</tr></table>"), {hv(item.depth * 16), hv(look_.secondary), hv(ConversationRowDocument::escaped(item.marker)), hv(inlineText(item.text))});
          }
          html += QStringLiteral("<p style=\"margin:0;font-size:4pt\">&nbsp;</p>");
          break;
        case ConversationBlock::Kind::quote:
          html += htmlFill(QStringLiteral(
                      "<table cellspacing=\"0\" cellpadding=\"0\" style=\"margin-bottom:8px\"><tr>"
                      "<td width=\"3\" bgcolor=\"%1\"></td><td width=\"8\"></td><td style=\"color:%2\">%3</td></tr></table>"), {hv(tint(look_.base, QColor(look_.secondary), 0.4)), hv(look_.secondary), hv(inlineText(block.text))});
          break;
        case ConversationBlock::Kind::table: table(block); break;
        case ConversationBlock::Kind::rule: html += QStringLiteral("<hr>"); break;
      }
    }
  }

  // A box of at most `cap` lines; the rest is counted and can be copied whole.
  void mono(const std::string& text, int cap) {
    auto lines = linesOf(text);
    QString body;
    const std::size_t shown = std::min<std::size_t>(lines.size(), static_cast<std::size_t>(cap));
    for (std::size_t i = 0; i < shown; ++i) {
      if (i) body += QStringLiteral("\n");
      body += ConversationRowDocument::escaped(lines[i]);
    }
    html += htmlFill(QStringLiteral(
                "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"8\" bgcolor=\"%1\" style=\"margin-bottom:6px\">"
                "<tr><td><pre style=\"font-size:%2pt\">%3</pre>%4</td></tr></table>"), {hv(tint(look_.base, QColor(look_.secondary), 0.07)), hv(look_.bodyPointSize), hv(body), hv(overflowNote(text, lines.size(), shown))});
  }

  void diff(const AgentFileDiff& file) {
    auto lines = linesOf(file.diff);
    const std::size_t shown = std::min<std::size_t>(lines.size(), static_cast<std::size_t>(ConversationRowDocument::diffLines));
    QString rows;
    for (std::size_t i = 0; i < shown; ++i) {
      const std::string& line = lines[i];
      QString background;
      QString colour = look_.text;
      if (line.rfind("@@", 0) == 0) {
        colour = look_.secondary;
      } else if (!line.empty() && line[0] == '+') {
        background = htmlFill(QStringLiteral(" bgcolor=\"%1\""), {hv(tint(look_.base, QColor(52, 199, 89), 0.14))});
      } else if (!line.empty() && line[0] == '-') {
        background = htmlFill(QStringLiteral(" bgcolor=\"%1\""), {hv(tint(look_.base, QColor(255, 59, 48), 0.14))});
      }
      rows += htmlFill(QStringLiteral("<tr><td%1><pre style=\"color:%2;font-size:%3pt\">%4</pre></td></tr>"), {hv(background), hv(colour), hv(look_.bodyPointSize), hv(line.empty() ? QStringLiteral(" ") : ConversationRowDocument::escaped(line))});
    }
    html += htmlFill(QStringLiteral(
                "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" bgcolor=\"%1\" border=\"1\" "
                "style=\"border-color:%2;border-style:solid;margin-bottom:6px\">"
                "<tr><td style=\"padding:4px 8px\"><span style=\"font-family:monospace;font-size:%3pt;color:%4\">%5</span>"
                "</td></tr><tr><td><table width=\"100%\" cellspacing=\"0\" cellpadding=\"1\">%6</table>%7</td></tr></table>"), {hv(tint(look_.base, QColor(look_.secondary), 0.05)), hv(tint(look_.base, QColor(look_.secondary), 0.15)), hv(look_.bodyPointSize - 1), hv(look_.secondary), hv(ConversationRowDocument::escaped(file.path)), hv(rows), hv(overflowNote(file.diff, lines.size(), shown))});
  }

  QString inlineText(const std::string& markdown) { return toQ(ConversationMarkdown::inlineHTML(markdown)); }

 private:
  QString overflowNote(const std::string& whole, std::size_t total, std::size_t shown) {
    if (total <= shown) return {};
    const auto more = static_cast<long long>(total - shown);
    return htmlFill(QStringLiteral("<p style=\"color:%1\">%2 · %3</p>"), {hv(look_.tertiary), hv(toQ(localizedFormat("%lld more lines", {more}))), hv(copyLink(whole, toQ(localized("Copy all")), toQ(localized("Copied"))))});
  }

  void code(const std::optional<std::string>& language, const std::string& code) {
    const QString header = language ? ConversationRowDocument::escaped(*language) : toQ(localized("code"));
    const QString copy = copyLink(code, symbol("doc.on.doc", QColor(look_.secondary)) + QStringLiteral("&nbsp;") +
                                            toQ(localized("Copy")),
                                  toQ(localized("Copied")));
    html += htmlFill(QStringLiteral(
                "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" bgcolor=\"%1\" style=\"margin-bottom:8px\">"
                "<tr><td style=\"padding:4px 10px\"><span style=\"font-family:monospace;font-size:%2pt;color:%3\">%4</span>"
                "</td><td align=\"right\" style=\"padding:4px 10px;font-size:%2pt\">%5</td></tr>"
                "<tr><td colspan=\"2\" style=\"padding:10px\"><pre style=\"font-size:%6pt\">%7</pre></td></tr></table>"), {hv(tint(look_.base, QColor(look_.secondary), 0.08)), hv(look_.bodyPointSize - 2), hv(look_.secondary), hv(header), hv(copy), hv(look_.bodyPointSize), hv(ConversationRowDocument::escaped(code))});
  }

  void table(const ConversationBlock& block) {
    std::size_t columns = block.header.size();
    for (const auto& row : block.rows) columns = std::max(columns, row.size());
    QString rows = QStringLiteral("<tr>");
    for (std::size_t c = 0; c < columns; ++c) {
      rows += htmlFill(QStringLiteral("<td style=\"font-weight:600;padding:2px 7px\">%1</td>"), {hv(c < block.header.size() ? inlineText(block.header[c]) : QString())});
    }
    rows += htmlFill(QStringLiteral("</tr><tr><td colspan=\"%1\"><hr></td></tr>"), {hv(columns)});
    for (const auto& row : block.rows) {
      rows += QStringLiteral("<tr>");
      for (std::size_t c = 0; c < columns; ++c) {
        rows += htmlFill(QStringLiteral("<td style=\"padding:2px 7px\">%1</td>"), {hv(c < row.size() ? inlineText(row[c]) : QString())});
      }
      rows += QStringLiteral("</tr>");
    }
    html += htmlFill(QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\" bgcolor=\"%1\" style=\"margin-bottom:8px\">%2</table>"), {hv(tint(look_.base, QColor(look_.secondary), 0.06)), hv(rows)});
  }

  const ConversationRowLook& look_;
  const std::set<int>& copied_;
};

QColor red() { return QColor(255, 59, 48); }
QColor orange() { return QColor(255, 149, 0); }
QColor green() { return QColor(52, 199, 89); }

void userRow(Builder& b, const AgentUserMessage& message, bool expanded, const ConversationRowLook& look) {
  const bool isLong = ConversationRowText::isLong(message.text);
  QString header = htmlFill(QStringLiteral("<span style=\"font-weight:600;font-size:%1pt;color:%2\">%3</span>"), {hv(look.bodyPointSize - 1), hv(look.secondary), hv(toQ(ConversationRowText::authorLabel(message.origin)))});
  if (message.delivery == AgentUserMessage::Delivery::queued) {
    std::string queued = localized("queued");
    if (!queued.empty()) queued[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(queued[0])));
    header += htmlFill(QStringLiteral("&nbsp;&nbsp;<span style=\"background-color:%1;color:%2;font-size:%3pt\">&nbsp;%4&nbsp;</span>"), {hv(tint(look.base, orange(), 0.18)), hv(css(orange())), hv(look.bodyPointSize - 2), hv(ConversationRowDocument::escaped(queued))});
  }
  QString toggle;
  if (isLong) {
    toggle = htmlFill(QStringLiteral("<a href=\"%1\" style=\"font-size:%2pt\">%3</a>"), {hv(ConversationRowDocument::toggleAnchor), hv(look.bodyPointSize - 1), hv(toQ(expanded ? localized("Show less") : localized("Show all")))});
  }
  std::string text = message.text;
  if (isLong && !expanded) {
    auto lines = linesOf(text);
    text.clear();
    for (int i = 0; i < std::min<int>(ConversationRowDocument::collapsedUserLines, static_cast<int>(lines.size())); ++i) {
      if (i) text += "\n";
      text += lines[static_cast<std::size_t>(i)];
    }
    if (text.size() > 480) text = text.substr(0, 480);
    text += "…";
  }
  QString images;
  for (const auto& path : message.imagePaths) {
    const auto slash = path.find_last_of('/');
    images += b.symbol("photo", QColor(look.secondary)) + htmlFill(QStringLiteral("&nbsp;<span style=\"color:%1\">%2</span>&nbsp;&nbsp;"), {hv(look.secondary), hv(ConversationRowDocument::escaped(
                                                                      slash == std::string::npos ? path : path.substr(slash + 1)))});
  }
  b.html += htmlFill(QStringLiteral(
                "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"10\" bgcolor=\"%1\"><tr><td>"
                "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>%2</td><td align=\"right\">%3</td></tr></table>"
                "<p style=\"margin-top:6px;white-space:pre-wrap\">%4</p>%5</td></tr></table>"), {hv(tint(look.base, QColor(look.accent), 0.08)), hv(header), hv(toggle), hv(ConversationRowDocument::escaped(text)), hv(images.isEmpty() ? QString() : QStringLiteral("<p style=\"margin-top:6px\">%1</p>").arg(images))});
}

void reasoningRow(Builder& b, const AgentReasoningText& reasoning, bool expanded, const ConversationRowLook& look) {
  b.html += htmlFill(QStringLiteral("<p><a href=\"%1\" style=\"color:%2;text-decoration:none;font-size:%3pt\">%4&nbsp;%5</a></p>"), {hv(ConversationRowDocument::toggleAnchor), hv(look.secondary), hv(look.bodyPointSize - 1), hv(expanded ? QStringLiteral("▾") : QStringLiteral("▸")), hv(toQ(localized("Thinking")))});
  if (expanded) {
    b.html += htmlFill(QStringLiteral("<p style=\"margin-left:14px;margin-top:4px;color:%1;font-style:italic;white-space:pre-wrap\">%2</p>"), {hv(look.secondary), hv(ConversationRowDocument::escaped(reasoning.text))});
  }
}

QString statusGlyph(Builder& b, Status status, const ConversationRowLook& look) {
  switch (status) {
    case Status::pending:
    case Status::running: return b.symbol("ellipsis", QColor(look.secondary));
    case Status::awaitingApproval: return b.symbol("hand.raised.fill", orange());
    case Status::completed: return b.symbol("checkmark", green());
    case Status::failed: return b.symbol("xmark", red());
    case Status::declined: return b.symbol("nosign", QColor(look.secondary));
  }
  return {};
}

void toolRow(Builder& b, const AgentToolCall& call, bool expanded, const ConversationRowLook& look) {
  const bool expandable = ConversationRowText::expandable(call);
  const bool monoTitle = call.category == Category::command || call.category == Category::read ||
                         call.category == Category::edit || call.category == Category::write ||
                         call.category == Category::search;
  const std::string title = expanded ? call.title : ConversationRowDocument::middleElided(call.title, 90);
  QString header;
  if (expandable) header += htmlFill(QStringLiteral("<span style=\"color:%1\">%2</span>&nbsp;"), {hv(look.secondary), hv(expanded ? "▾" : "▸")});
  header += b.symbol(ConversationRowText::symbolName(call.category), QColor(look.secondary)) + QStringLiteral("&nbsp;");
  header += htmlFill(QStringLiteral("<span style=\"font-weight:500;color:%1;font-size:%2pt\">%3</span>&nbsp;"), {hv(look.secondary), hv(look.bodyPointSize - 1), hv(ConversationRowDocument::escaped(ConversationRowText::verb(call)))});
  header += htmlFill(QStringLiteral("<span style=\"%1color:%2\">%3</span>"), {hv(monoTitle ? QStringLiteral("font-family:monospace;") : QString()), hv(look.text), hv(ConversationRowDocument::escaped(title))});
  if (const auto badge = ConversationRowText::badge(call)) {
    header += htmlFill(QStringLiteral("&nbsp;&nbsp;<span style=\"font-family:monospace;color:%1;font-size:%2pt\">%3</span>"), {hv(look.secondary), hv(look.bodyPointSize - 2), hv(ConversationRowDocument::escaped(*badge))});
  }
  header += QStringLiteral("&nbsp;&nbsp;") + statusGlyph(b, call.status, look);
  if (expandable) {
    b.html += htmlFill(QStringLiteral("<p><a href=\"%1\" style=\"text-decoration:none;color:%2\">%3</a></p>"), {hv(ConversationRowDocument::toggleAnchor), hv(look.text), hv(header)});
  } else {
    b.html += htmlFill(QStringLiteral("<p>%1</p>"), {hv(header)});
  }
  if (!call.todos.empty()) {
    QString todos;
    for (const auto& todo : call.todos) {
      const char* name = todo.state == AgentTodo::State::pending      ? "circle"
                         : todo.state == AgentTodo::State::inProgress ? "circle.dotted.circle"
                                                                      : "checkmark.circle.fill";
      const QColor colour = todo.state == AgentTodo::State::pending      ? QColor(look.secondary)
                            : todo.state == AgentTodo::State::inProgress ? QColor(look.accent)
                                                                         : green();
      const bool done = todo.state == AgentTodo::State::completed;
      todos += htmlFill(QStringLiteral("<p style=\"margin-bottom:3px\">%1&nbsp;<span style=\"color:%2%3\">%4</span></p>"), {hv(b.symbol(name, colour)), hv(done ? look.secondary : look.text), hv(done ? QStringLiteral(";text-decoration:line-through") : QString()), hv(ConversationRowDocument::escaped(todo.text))});
    }
    b.html += htmlFill(QStringLiteral("<div style=\"margin-left:20px\">%1</div>"), {hv(todos)});
  }
  if (!expanded) return;
  b.html += QStringLiteral("<div style=\"margin-left:20px;margin-top:6px\">");
  if (call.detail) {
    if (call.category == Category::plan) {
      b.markdown(*call.detail);
    } else if (call.category != Category::todo) {
      b.mono(*call.detail, ConversationRowDocument::detailLines);
    }
  }
  for (const auto& file : call.diffs) b.diff(file);
  if (call.output && !call.output->empty()) b.mono(*call.output, ConversationRowDocument::outputLines);
  b.html += QStringLiteral("</div>");
}

void noticeRow(Builder& b, const AgentNotice& notice, const ConversationRowLook& look) {
  const bool info = notice.level == AgentNotice::Level::info;
  const QColor colour = notice.level == AgentNotice::Level::error ? red() : notice.level == AgentNotice::Level::warning ? orange()
                                                                                                                     : QColor(look.secondary);
  const char* name = notice.level == AgentNotice::Level::error     ? "exclamationmark.octagon.fill"
                     : notice.level == AgentNotice::Level::warning ? "exclamationmark.triangle.fill"
                                                                   : "info.circle";
  const QString content = htmlFill(QStringLiteral("%1&nbsp;<span style=\"color:%2;white-space:pre-wrap\">%3</span>"), {hv(b.symbol(name, colour)), hv(info ? look.secondary : look.text), hv(ConversationRowDocument::escaped(notice.text))});
  if (info) {
    b.html += htmlFill(QStringLiteral("<p>%1</p>"), {hv(content)});
  } else {
    b.html += htmlFill(QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"6\" bgcolor=\"%1\"><tr><td>%2</td></tr></table>"), {hv(tint(look.base, colour, 0.08)), hv(content)});
  }
}

void turnEndRow(Builder& b, const AgentTurnSummary& summary, const ConversationRowLook& look) {
  QString text;
  if (summary.error) {
    text = b.symbol("exclamationmark.triangle", red()) +
           htmlFill(QStringLiteral("&nbsp;<span style=\"color:%1\">%2</span>"), {hv(css(red())), hv(ConversationRowDocument::escaped(*summary.error))});
  } else if (summary.interrupted) {
    text = toQ(localized("Stopped"));
  } else {
    text = ConversationRowDocument::escaped(ConversationRowText::turnSummaryText(summary));
  }
  const QString rule = tint(look.base, QColor(look.secondary), 0.2);
  b.html += htmlFill(QStringLiteral(
                "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                "<td width=\"35%\" valign=\"middle\"><hr style=\"color:%1\"></td>"
                "<td align=\"center\" style=\"padding:2px 8px;color:%2;font-size:%3pt\">%4</td>"
                "<td width=\"35%\" valign=\"middle\"><hr style=\"color:%1\"></td>"
                "</tr></table>"), {hv(rule), hv(look.secondary), hv(look.bodyPointSize - 1), hv(text)});
}

Builder assemble(const AgentItem& item, bool expanded, const std::set<int>& copied, const ConversationRowLook& look) {
  Builder b(look, copied);
  std::visit(
      [&](const auto& kind) {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, AgentUserMessage>) {
          userRow(b, kind, expanded, look);
        } else if constexpr (std::is_same_v<T, AgentAssistantText>) {
          b.markdown(kind.text);
        } else if constexpr (std::is_same_v<T, AgentReasoningText>) {
          reasoningRow(b, kind, expanded, look);
        } else if constexpr (std::is_same_v<T, AgentToolCall>) {
          toolRow(b, kind, expanded, look);
        } else if constexpr (std::is_same_v<T, AgentNotice>) {
          noticeRow(b, kind, look);
        } else {
          turnEndRow(b, kind, look);
        }
      },
      item.kind);
  return b;
}

std::unique_ptr<QTextDocument> documentOf(const Builder& b, const ConversationRowLook& look) {
  auto document = std::make_unique<RowDocument>();
  document->setDocumentMargin(0);
  QFont font = document->defaultFont();
  font.setPointSize(look.bodyPointSize);
  document->setDefaultFont(font);
  document->setDefaultStyleSheet(htmlFill(QStringLiteral("p { margin:0; } pre { margin:0; font-family:monospace; } a { color:%1; }"), {hv(look.accent)}));
  for (const auto& [name, colour] : b.symbols) {
    document->addResource(QTextDocument::ImageResource,
                          QUrl(htmlFill(QStringLiteral("sym:%1:%2"), {hv(QString::fromStdString(name)), hv(css(colour).mid(1))})),
                          Theme::tintedSymbol(name.c_str(), colour, 12));
  }
  document->setHtml(htmlFill(QStringLiteral("<div style=\"color:%1\">%2</div>"), {hv(look.text), hv(b.html)}));
  return document;
}

}  // namespace

QString ConversationRowDocument::escaped(const std::string& text) { return toQ(text).toHtmlEscaped(); }

std::string ConversationRowDocument::middleElided(const std::string& text, std::size_t limit) {
  const QString whole = toQ(text);
  if (whole.size() <= static_cast<qsizetype>(limit) || limit < 3) return text;
  const qsizetype keep = static_cast<qsizetype>(limit) - 1;
  const qsizetype head = (keep + 1) / 2;
  return (whole.left(head) + QStringLiteral("…") + whole.right(keep - head)).toStdString();
}

std::unique_ptr<QTextDocument> ConversationRowDocument::build(const AgentItem& item, bool expanded, AgentKind,
                                                              const std::set<int>& copied, const ConversationRowLook& look) {
  return documentOf(assemble(item, expanded, copied, look), look);
}

std::vector<std::string> ConversationRowDocument::copyTexts(const AgentItem& item, bool expanded) {
  const ConversationRowLook look{"#ffffff", "#000000", "#666666", "#999999", "#0a84ff", 10};
  const std::set<int> none;
  return assemble(item, expanded, none, look).copies;
}

std::unique_ptr<QTextDocument> ConversationRowDocument::working(const std::optional<std::string>& activity,
                                                                const std::string& elapsed, const ConversationRowLook& look) {
  static const std::set<int> none;
  Builder b(look, none);
  b.html += htmlFill(QStringLiteral("<p align=\"center\">%1&nbsp;<span style=\"color:%2\">%3</span>"), {hv(b.symbol("ellipsis", QColor(look.secondary))), hv(look.secondary), hv(escaped(activity ? *activity : localized("Working…")))});
  if (!elapsed.empty()) {
    b.html += htmlFill(QStringLiteral("&nbsp;&nbsp;<span style=\"color:%1;font-size:%2pt\">%3</span>"), {hv(look.tertiary), hv(look.bodyPointSize - 1), hv(escaped(elapsed))});
  }
  b.html += QStringLiteral("</p>");
  return documentOf(b, look);
}

}  // namespace tw
