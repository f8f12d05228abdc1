#include "Tidewell/Window/Screens/Insights/Tiles/AggregatesSheet.hpp"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/PortfolioAggregatesModel.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileSheetFrame.hpp"

namespace tw {

AggregatesSheet::AggregatesSheet(std::shared_ptr<PortfolioAggregatesModel> model, std::function<std::string()> agentName,
                                 QWidget* parent)
    : QDialog(parent), model_(std::move(model)), agentName_(std::move(agentName)) {
  setMaximumHeight(540);
  observer_ = model_->addObserver([this] { render(); });
}

AggregatesSheet::~AggregatesSheet() { model_->removeObserver(observer_); }

void AggregatesSheet::assemble(QLayout* header, const char* sendName) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header->setContentsMargins(14, 14, 14, 14);
  column->addLayout(header);
  column->addWidget(TileSheetFrame::divider(this));
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget(scroll);
  bodyColumn_ = new QVBoxLayout(holder);
  bodyColumn_->setContentsMargins(14, 14, 14, 14);
  scroll->setWidget(holder);
  column->addWidget(scroll, 1);
  auto* banners = new QWidget(this);
  banners_ = new QVBoxLayout(banners);
  banners_->setContentsMargins(0, 0, 0, 0);
  banners_->setSpacing(0);
  column->addWidget(banners);
  column->addWidget(TileSheetFrame::divider(this));
  auto* footer = new QHBoxLayout();
  footer->setContentsMargins(12, 12, 12, 12);
  footer->addStretch(1);
  footer->addWidget(TileSheetFrame::closeButton(this, this));
  send_button_ = new QPushButton(this);
  send_button_->setObjectName(QString::fromLatin1(sendName));
  Theme::styleButton(send_button_, Theme::ButtonKind::primary);
  send_button_->setDefault(true);
  connect(send_button_, &QPushButton::clicked, this, [this] { send(); });
  footer->addWidget(send_button_);
  column->addLayout(footer);
  render();
}

void AggregatesSheet::render() {
  if (!bodyColumn_) return;
  if (body_) {
    bodyColumn_->removeWidget(body_);
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
  }
  body_ = buildBody();
  bodyColumn_->addWidget(body_);
  while (QLayoutItem* item = banners_->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->setParent(nullptr);
      old->deleteLater();
    }
    delete item;
  }
  QWidget* holder = banners_->parentWidget();
  if (send_.skillMissing)
    banners_->addWidget(TileSheetFrame::banner("exclamationmark.triangle", TileTone::orange, skillMissingText(),
                                               "sheet-banner-skill-missing", holder));
  if (send_.sendError)
    banners_->addWidget(TileSheetFrame::banner("xmark.octagon", TileTone::red, *send_.sendError, "sheet-banner-error", holder));
  if (send_.sent)
    banners_->addWidget(TileSheetFrame::banner("checkmark", TileTone::green, sentText(), "sheet-banner-sent", holder));
  send_button_->setText(QString::fromStdString(send_.sending ? localized("Sending…") : sendLabel()));
  send_button_->setEnabled(send_.canSend(model_->isLoading(), hasContent()));
}

void AggregatesSheet::send() {
  if (!send_.canSend(model_->isLoading(), hasContent())) return;
  send_.begin();
  render();
  std::weak_ptr<int> life = life_;
  model_->handoff(feature(), payload(), [this, life](std::optional<std::string> failure) {
    if (life.expired()) return;
    send_.finish(failure);
    render();
  });
}

void AggregatesSheet::showEvent(QShowEvent* event) {
  if (!loaded_) {
    loaded_ = true;
    model_->load();
  }
  QDialog::showEvent(event);
}

}  // namespace tw
