#include "Tidewell/Window/Screens/Competitors/ManageCompetitorsPanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/SymbolIcons.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Competitors/CompetitorCardParts.hpp"
#include "Tidewell/Window/Screens/Competitors/CompetitorsSectionModel.hpp"

namespace tw {

namespace {

QString mcpText(const std::string& text) { return QString::fromStdString(text); }

// Rows go at once from the tree (a button may be the one being pressed) and are deleted later.
void mcpClearColumn(QWidget* holder) {
  auto* column = holder->layout();
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
}

// A row of one entry: its own widget, so that clearing the column takes everything in it.
QHBoxLayout* mcpEntryRow(QWidget*& holder) {
  auto* rowWidget = new QWidget(holder);
  holder->layout()->addWidget(rowWidget);
  auto* row = new QHBoxLayout(rowWidget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  holder = rowWidget;
  return row;
}

bool mcpTracked(const std::vector<CompetitorItem>& list, const CompetitorSuggestion& suggestion) {
  return std::any_of(list.begin(), list.end(), [&](const CompetitorItem& item) {
    return item.store == suggestion.store && item.id == suggestion.id;
  });
}

}  // namespace

ManageCompetitorsPanel::ManageCompetitorsPanel(std::shared_ptr<CompetitorsSectionModel> model, QWidget* parent)
    : QFrame(parent), model_(std::move(model)) {
  setObjectName(QStringLiteral("competitors-manage-panel"));
  setAutoFillBackground(true);
  QPalette fill = palette();
  fill.setColor(QPalette::Window, Theme::panelFill());
  setPalette(fill);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(8);

  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(8);
  auto* title = new PlainLabel(mcpText(localized("Manage competitors")), this);
  QFont titleFont = Theme::calloutFont();
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  titleRow->addWidget(title);
  titleRow->addStretch(1);
  save_ = competitorsSmallButton(localized("save"), QStringLiteral("competitors-save"), this);
  connect(save_, &QPushButton::clicked, this, [this] { model_->save(); });
  titleRow->addWidget(save_);
  close_ = competitorsSmallButton(localized("close"), QStringLiteral("competitors-discard"), this);
  connect(close_, &QPushButton::clicked, this, [this] {
    model_->discardDraft();
    model_->setManaging(false);
  });
  titleRow->addWidget(close_);
  column->addLayout(titleRow);

  list_ = new QWidget(this);
  list_->setObjectName(QStringLiteral("competitors-manage-list"));
  auto* listColumn = new QVBoxLayout(list_);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(6);
  column->addWidget(list_);

  auto* searchRow = new QHBoxLayout();
  searchRow->setSpacing(8);
  term_ = new QLineEdit(this);
  term_->setObjectName(QStringLiteral("competitors-search-term"));
  term_->setFont(Theme::calloutFont());
  term_->setPlaceholderText(mcpText(localized("search competitors (e.g. qr scanner) — blank uses your app's category")));
  term_->setAccessibleName(mcpText(localized("Search competitors")));
  connect(term_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setSearchTerm(text.toStdString()); });
  connect(term_, &QLineEdit::returnPressed, this, [this] { startSearch(); });
  searchRow->addWidget(term_, 1);
  search_ = competitorsSmallButton(localized("search"), QStringLiteral("competitors-search"), this);
  search_->setIcon(symbolIcon("magnifyingglass"));
  search_->setToolTip(plainToolTip(localized("Search the store for competitors — blank uses this app's category")));
  connect(search_, &QPushButton::clicked, this, [this] { startSearch(); });
  searchRow->addWidget(search_);
  column->addLayout(searchRow);

  results_ = new QWidget(this);
  results_->setObjectName(QStringLiteral("competitors-results"));
  auto* resultsColumn = new QVBoxLayout(results_);
  resultsColumn->setContentsMargins(0, 0, 0, 0);
  resultsColumn->setSpacing(6);
  column->addWidget(results_);
  refresh();
}

ManageCompetitorsPanel::~ManageCompetitorsPanel() = default;

void ManageCompetitorsPanel::startSearch() { model_->search(); }

void ManageCompetitorsPanel::refresh() {
  const bool drafting = model_->items().has_value();
  save_->setText(mcpText(localized(model_->saving() ? "saving…" : "save")));
  save_->setEnabled(!model_->saving());
  close_->setText(mcpText(localized(drafting ? "discard" : "close")));
  close_->setToolTip(plainToolTip(localized(drafting ? "Discard the unsaved changes and close" : "Close")));
  const QString term = mcpText(model_->searchTerm());
  if (term_->text() != term) term_->setText(term);
  search_->setEnabled(!model_->searching());
  rebuildList();
  rebuildResults();
}

void ManageCompetitorsPanel::rebuildList() {
  mcpClearColumn(list_);
  const std::vector<CompetitorItem> list = model_->workingList();
  if (list.empty()) {
    auto* empty = competitorsText(localized("None yet — search below to add some."), list_, Theme::secondaryText());
    empty->setObjectName(QStringLiteral("competitors-manage-empty"));
    list_->layout()->addWidget(empty);
    return;
  }
  for (const CompetitorItem& item : list) {
    QWidget* line = list_;
    auto* row = mcpEntryRow(line);
    row->addWidget(storeBadge(item.store, line));
    row->addWidget(competitorsText(item.name, line), 1);
    auto* remove = competitorsSmallButton(localized("remove"), mcpText("competitors-remove-" + item.id), line);
    connect(remove, &QPushButton::clicked, this, [this, item] { model_->remove(item); });
    row->addWidget(remove);
  }
}

void ManageCompetitorsPanel::rebuildResults() {
  mcpClearColumn(results_);
  const auto message = [this](const std::string& text) {
    auto* label = competitorsText(text, results_, Theme::secondaryText());
    label->setObjectName(QStringLiteral("competitors-results-message"));
    results_->layout()->addWidget(label);
  };
  if (model_->searching()) return message(localized("searching…"));
  const auto& suggestions = model_->suggestions();
  if (!suggestions) return;
  if (suggestions->empty()) {
    if (model_->suggestStatus() == "no_category")
      return message(model_->suggestDetail().value_or(
          localized("No category or App Store listing found — type a search term.")));
    return message(localized("No matches."));
  }
  const std::vector<CompetitorItem> list = model_->workingList();
  for (const CompetitorSuggestion& suggestion : *suggestions) {
    QWidget* line = results_;
    auto* row = mcpEntryRow(line);
    row->addWidget(storeBadge(suggestion.store, line));
    auto* name = competitorsText(suggestion.name, line);
    name->setWordWrap(false);
    row->addWidget(name);
    if (suggestion.rating) {
      auto* rating = new PlainLabel(mcpText(competitorRatingText(*suggestion.rating) + "★"), line);
      rating->setObjectName(QStringLiteral("competitors-suggestion-rating"));
      rating->setFont(Theme::captionFont());
      rating->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::cssColor(Theme::secondaryText())));
      row->addWidget(rating);
    }
    row->addStretch(1);
    const bool already = mcpTracked(list, suggestion);
    auto* add = competitorsSmallButton(localized(already ? "added" : "add"),
                                       mcpText("competitors-add-suggestion-" + suggestion.id), line);
    add->setEnabled(!already);
    connect(add, &QPushButton::clicked, this, [this, suggestion] { model_->add(suggestion); });
    row->addWidget(add);
  }
}

}  // namespace tw
