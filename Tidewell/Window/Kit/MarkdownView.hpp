#pragma once
// An agent's or a store's Markdown shown as a column of blocks: paragraphs, headings, code with a
// copy button, lists, quotes, tables and rules. Raw HTML is shown as text, nothing is loaded
// (no images, no resources), and a link opens only an https page in the browser.
#include <QWidget>

#include <functional>
#include <string>

class QPushButton;

namespace tw {

class MarkdownBlocksView final : public QWidget {
 public:
  // Opens a link the person clicked; the default hands https addresses to the browser off the
  // GUI thread and ignores everything else.
  using LinkOpener = std::function<void(const std::string& url)>;

  explicit MarkdownBlocksView(const std::string& markdown, QWidget* parent = nullptr, LinkOpener opener = {});

  static void openLinkInBrowser(const std::string& url);
};

// One fenced code block: its language (or "code") and a copy button over the unwrapped code.
class CodeBlockView final : public QWidget {
 public:
  CodeBlockView(const std::string& language, const std::string& code, QWidget* parent = nullptr);
  QPushButton* copyButton() const { return copy_; }
  bool copied() const { return copied_; }

 private:
  QPushButton* copy_;
  bool copied_ = false;
};

}  // namespace tw
