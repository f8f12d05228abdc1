#include "Tidewell/Window/Kit/WebPageOpener.hpp"
#include "Tidewell/Window/Kit/MarkdownView.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "TWDomain/Handoffs/ConversationMarkdown.hpp"
#include "Tidewell/Bindings/OpenIn.hpp"
#include "Tidewell/Window/Kit/OffGuiRunner.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {

// Inline-formatted text: the HTML is ours (every outside character escaped), so rich text here
// draws emphasis and links and loads nothing.
QLabel* inlineText(const std::string& markdown, QWidget* parent, const MarkdownBlocksView::LinkOpener& opener) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setText(QStringLiteral("<span style=\"white-space:pre-wrap\">") +
                 QString::fromStdString(ConversationMarkdown::inlineHTML(markdown)) + QStringLiteral("</span>"));
  label->setWordWrap(true);
  label->setOpenExternalLinks(false);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
  QObject::connect(label, &QLabel::linkActivated, label,
                   [opener](const QString& url) { opener(url.toStdString()); });
  return label;
}

QFont headingFont(std::int64_t level) {
  QFont font;
  font.setWeight(QFont::DemiBold);
  font.setPointSizeF(font.pointSizeF() + (level <= 1 ? 5 : level == 2 ? 3 : 1));
  return font;
}

QScrollArea* sidewaysScroller(QWidget* content, QWidget* parent) {
  auto* scroller = new QScrollArea(parent);
  scroller->setWidget(content);
  scroller->setWidgetResizable(false);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroller->setFixedHeight(content->sizeHint().height() + 14);
  return scroller;
}

QWidget* listView(const ConversationBlock& block, QWidget* parent, const MarkdownBlocksView::LinkOpener& opener) {
  auto* list = new QWidget(parent);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(3);
  for (const ConversationListItem& item : block.items) {
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    row->setContentsMargins(static_cast<int>(item.depth) * 16, 0, 0, 0);
    auto* marker = new PlainLabel(QString::fromStdString(item.marker), list);
    marker->setMinimumWidth(14);
    marker->setAlignment(Qt::AlignRight | Qt::AlignTop);
    marker->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(marker, 0, Qt::AlignTop);
    row->addWidget(inlineText(item.text, list, opener), 1);
    rows->addLayout(row);
  }
  return list;
}

QWidget* quoteView(const ConversationBlock& block, QWidget* parent, const MarkdownBlocksView::LinkOpener& opener) {
  auto* quote = new QWidget(parent);
  auto* row = new QHBoxLayout(quote);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* bar = new QFrame(quote);
  bar->setFixedWidth(3);
  bar->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.4);"));
  row->addWidget(bar);
  QLabel* text = inlineText(block.text, quote, opener);
  text->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(text, 1);
  return quote;
}

QWidget* tableView(const ConversationBlock& block, QWidget* parent, const MarkdownBlocksView::LinkOpener& opener) {
  auto* grid = new QWidget();
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setHorizontalSpacing(14);
  layout->setVerticalSpacing(4);
  QFont bold;
  bold.setWeight(QFont::DemiBold);
  for (std::size_t column = 0; column < block.header.size(); ++column) {
    QLabel* cell = inlineText(block.header[column], grid, opener);
    cell->setWordWrap(false);
    cell->setFont(bold);
    layout->addWidget(cell, 0, static_cast<int>(column));
  }
  auto* divider = new QFrame(grid);
  divider->setFrameShape(QFrame::HLine);
  layout->addWidget(divider, 1, 0, 1, std::max(1, layout->columnCount()));
  for (std::size_t row = 0; row < block.rows.size(); ++row)
    for (std::size_t column = 0; column < block.rows[row].size(); ++column) {
      QLabel* cell = inlineText(block.rows[row][column], grid, opener);
      cell->setWordWrap(false);
      layout->addWidget(cell, static_cast<int>(row) + 2, static_cast<int>(column));
    }
  grid->adjustSize();
  QScrollArea* scroller = sidewaysScroller(grid, parent);
  scroller->setObjectName(QStringLiteral("markdown-table"));
  scroller->setStyleSheet(QStringLiteral("QScrollArea#markdown-table { background: rgba(128,128,128,0.06); border-radius: 6px; }"));
  return scroller;
}

}  // namespace

void MarkdownBlocksView::openLinkInBrowser(const std::string& url) { openWebPageInBackground(url); }

MarkdownBlocksView::MarkdownBlocksView(const std::string& markdown, QWidget* parent, LinkOpener opener)
    : QWidget(parent) {
  setObjectName(QStringLiteral("markdown-blocks"));
  if (!opener) opener = &MarkdownBlocksView::openLinkInBrowser;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  for (const ConversationBlock& block : ConversationMarkdown::blocks(markdown)) {
    switch (block.kind) {
      case ConversationBlock::Kind::paragraph:
        column->addWidget(inlineText(block.text, this, opener));
        break;
      case ConversationBlock::Kind::heading: {
        auto* heading = new PlainLabel(QString::fromStdString(block.text), this);
        heading->setFont(headingFont(block.level));
        heading->setContentsMargins(0, 4, 0, 0);
        heading->setWordWrap(true);
        heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(heading);
        break;
      }
      case ConversationBlock::Kind::code:
        column->addWidget(new CodeBlockView(block.language.value_or(""), block.text, this));
        break;
      case ConversationBlock::Kind::list:
        column->addWidget(listView(block, this, opener));
        break;
      case ConversationBlock::Kind::quote:
        column->addWidget(quoteView(block, this, opener));
        break;
      case ConversationBlock::Kind::table:
        column->addWidget(tableView(block, this, opener));
        break;
      case ConversationBlock::Kind::rule: {
        auto* rule = new QFrame(this);
        rule->setFrameShape(QFrame::HLine);
        column->addWidget(rule);
        break;
      }
    }
  }
  column->addStretch(1);
}

CodeBlockView::CodeBlockView(const std::string& language, const std::string& code, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("code-block"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#code-block { background: rgba(128,128,128,0.08); border-radius: 6px; }"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(10, 4, 10, 4);
  QFont small = Theme::codeValueFont();
  small.setPointSizeF(9);
  auto* name = new PlainLabel(QString::fromStdString(language.empty() ? localized("code") : language), this);
  name->setObjectName(QStringLiteral("code-block-language"));
  name->setFont(small);
  name->setForegroundRole(QPalette::PlaceholderText);
  header->addWidget(name);
  header->addStretch(1);
  copy_ = new QPushButton(symbolIcon("doc.on.doc"), QString::fromStdString(localized("Copy")), this);
  copy_->setObjectName(QStringLiteral("conversation-copy-code"));
  copy_->setFlat(true);
  connect(copy_, &QPushButton::clicked, this, [this, code] {
    QApplication::clipboard()->setText(QString::fromStdString(code));
    copied_ = true;
    copy_->setText(QString::fromStdString(localized("Copied")));
    copy_->setIcon(symbolIcon("checkmark"));
  });
  header->addWidget(copy_);
  column->addLayout(header);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);

  auto* text = new PlainLabel(QString::fromStdString(code));
  text->setObjectName(QStringLiteral("code-block-text"));
  QFont mono = Theme::codeValueFont();
  mono.setPointSizeF(12);
  text->setFont(mono);
  text->setWordWrap(false);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setContentsMargins(10, 10, 10, 10);
  text->adjustSize();
  column->addWidget(sidewaysScroller(text, this));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

}  // namespace tw
