#include "Tidewell/Window/Screens/Reviews/CSSheetParts.hpp"

#include "Tidewell/Window/Screens/Reviews/ReviewsQtText.hpp"

#include <QHBoxLayout>
#include <QLayoutItem>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Controls/FieldChrome.hpp"
#include "Tidewell/Window/Kit/Controls/TWDisclosureGroup.hpp"
#include "Tidewell/Window/Kit/InlineNotice.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SkeletonViews.hpp"
#include "Tidewell/Window/Kit/StatusBadge.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"

namespace tw {

namespace {
using reviews_ui::qs;

using reviews_ui::colourCss;
}  // namespace

namespace CSSheetParts {

BadgeLook phaseBadge(const CSHandoffPhase& phase) {
  switch (phase.kind) {
    case CSHandoffPhase::Kind::input: return {localized("ready to draft"), Theme::Tone::neutral};
    case CSHandoffPhase::Kind::waiting: return {localized("drafting"), Theme::Tone::caution};
    case CSHandoffPhase::Kind::ready: return {localized("ready"), Theme::Tone::positive};
    case CSHandoffPhase::Kind::error: return {localized("error"), Theme::Tone::critical};
  }
  return {};
}

void showPhase(StatusBadge* badge, const CSHandoffPhase& phase) {
  const BadgeLook look = phaseBadge(phase);
  badge->setContent(qs(look.text), look.tone);
}

const char* statusBoxSymbol(Theme::Tone tone) {
  return tone == Theme::Tone::critical ? "xmark.octagon.fill" : "hourglass";
}

InlineNotice* statusBox(Theme::Tone tone, const std::string& title, const std::string& detail, QWidget* parent) {
  return new InlineNotice(statusBoxSymbol(tone), tone, title, detail, nullptr, parent);
}

QWidget* field(const std::string& label, QWidget* content, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* title = new PlainLabel(qs(label), box);
  QFont font = Theme::calloutFont();
  font.setWeight(QFont::Medium);
  title->setFont(font);
  title->setStyleSheet(colourCss(Theme::secondaryText()));
  column->addWidget(title);
  column->addWidget(content);
  return box;
}

QPlainTextEdit* textEditor(const std::string& label, const std::string& id, int minHeight, QWidget* parent,
                           QWidget** framed) {
  auto* editor = new QPlainTextEdit(parent);
  editor->setObjectName(qs(id));
  editor->setAccessibleName(qs(label));
  auto* chrome = new TWEditorChrome(editor, false, parent);
  chrome->setMinimumHeight(minHeight);
  *framed = chrome;
  return editor;
}

std::string historyLabel(const JSONValue::Object& entry, std::size_t position) {
  if (const auto found = entry.find("ts"); found != entry.end() && found->second.stringPointer())
    return *found->second.stringPointer();
  return localized("entry ") + std::to_string(position + 1);
}

std::string historyOutput(const JSONValue::Object& entry) {
  if (const auto found = entry.find("output"); found != entry.end() && found->second.stringPointer())
    return *found->second.stringPointer();
  return {};
}

}  // namespace CSSheetParts

CSHistorySidebar::CSHistorySidebar(const std::string& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("reply-sheet-history"));
  setFixedWidth(240);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }").arg(Theme::cssColor(Theme::panelFill())));
  outer->addWidget(scroll);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);
  auto* heading = new PlainLabel(qs(title), content);
  QFont font = Theme::calloutFont();
  font.setWeight(QFont::DemiBold);
  heading->setFont(font);
  heading->setStyleSheet(colourCss(Theme::secondaryText()));
  column->addWidget(heading);
  rows_ = new QVBoxLayout();
  rows_->setSpacing(10);
  column->addLayout(rows_);
  column->addStretch(1);
  scroll->setWidget(content);
  setEntries({}, true);
}

void CSHistorySidebar::setEntries(const std::vector<JSONValue::Object>& entries, bool loading) {
  const int state = !entries.empty() ? 0 : loading ? 1 : 2;
  if (state == state_ && entries == shown_) return;
  state_ = state;
  shown_ = entries;
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* gone = item->widget()) {
      gone->hide();
      gone->deleteLater();
    }
    delete item;
  }
  QWidget* host = rows_->parentWidget();
  if (state == 0) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      auto* output = new PlainLabel(qs(CSSheetParts::historyOutput(entries[i])), host);
      output->setWordWrap(true);
      output->setFont(Theme::calloutFont());
      output->setTextInteractionFlags(Qt::TextSelectableByMouse);
      output->setContentsMargins(0, 4, 0, 0);
      auto* row = new TWDisclosureGroup(qs(CSSheetParts::historyLabel(entries[i], i)), output, false, host);
      row->setObjectName(QStringLiteral("reply-sheet-history-%1").arg(i));
      row->label()->setFont(Theme::captionFont());
      row->label()->setStyleSheet(colourCss(Theme::secondaryText()));
      rows_->addWidget(row);
    }
  } else if (state == 1) {
    auto* placeholder = new QWidget(host);
    placeholder->setObjectName(QStringLiteral("reply-sheet-history-loading"));
    auto* column = new QVBoxLayout(placeholder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (int row = 0; row < 4; ++row) {
      auto* line = new QHBoxLayout();
      line->setSpacing(7);
      line->addWidget(makeSkeletonBar(7, 7, placeholder));
      line->addWidget(makeSkeletonBar(124 + 14 * (row % 2), 7, placeholder));
      line->addStretch(1);
      column->addLayout(line);
    }
    applySkeletonLook(placeholder, qs(localized("Loading recent replies")));
    rows_->addWidget(placeholder);
  } else {
    auto* empty = new PlainLabel(
        qs(localized("No entries yet. Past replies show up here so you can keep your tone consistent.")), host);
    empty->setObjectName(QStringLiteral("reply-sheet-history-empty"));
    empty->setWordWrap(true);
    empty->setFont(Theme::calloutFont());
    empty->setStyleSheet(colourCss(Theme::secondaryText()));
    rows_->addWidget(empty);
  }
}

}  // namespace tw
