#include "Tidewell/Window/Screens/Insights/Tiles/AttentionModal.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "TWCore/Localization.hpp"
#include "Tidewell/Window/Kit/AXID.hpp"
#include "Tidewell/Window/Kit/PlainText.hpp"
#include "Tidewell/Window/Kit/Theme.hpp"
#include "Tidewell/Window/Kit/ThemeFonts.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileClickRow.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileLook.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileSheetFrame.hpp"
#include "Tidewell/Window/Screens/Insights/Tiles/TileTexts.hpp"

namespace tw {

namespace {

QLabel* attentionOutlined(const std::string& text, const QFont& font, int radius, QWidget* parent) {
  auto* chip = TileLook::label(text, font, TileTone::tertiary, parent);
  QColor border = TileLook::color(TileTone::secondary);
  border.setAlphaF(0.3);
  chip->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %2; border-radius: %3px; padding: 0px 5px;")
                          .arg(Theme::cssColor(TileLook::color(TileTone::tertiary)), Theme::cssColor(border))
                          .arg(radius));
  return chip;
}

}  // namespace

AttentionModal::AttentionModal(const PortfolioAttentionSnapshot& snapshot,
                               std::function<void(std::optional<std::string>)> go, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("intel-attention-modal"));
  setWindowTitle(TileLook::qs(localized("Needs Attention")));
  setFixedWidth(720);
  setMaximumHeight(540);
  resize(720, 540);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);
  column->addLayout(TileSheetFrame::header(this, localized("Needs Attention"),
                                           TileTexts::attentionSummary(snapshot, std::chrono::system_clock::now()),
                                           "intel-attention-summary"));
  if (snapshot.items.empty()) {
    auto* clear = TileLook::label(localized("All clear \u2014 nothing needs attention."), TileLook::callout(),
                                  TileTone::tertiary, this);
    clear->setAlignment(Qt::AlignCenter);
    column->addWidget(clear, 1);
  } else {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const AttentionItem& item : snapshot.items) {
      const QColor tone = TileLook::color(TileTexts::attentionSeverityTone(item.severity));
      auto* row = new TileClickRow(
          [this, go, appId = item.appId] {
            accept();
            if (go) go(appId);
          },
          tone, body);
      row->setObjectName(TileLook::qs("intel-attention-row-" + AXID::slug(item.id)));
      auto* top = new QHBoxLayout();
      top->setSpacing(6);
      auto* dot = new QLabel(row);
      dot->setFixedSize(7, 7);
      dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(Theme::cssColor(tone)));
      top->addWidget(dot);
      auto* kind = attentionOutlined(QString::fromStdString(TileTexts::attentionKindLabel(item.kind)).toUpper().toStdString(),
                                     TileLook::caption2(), 2, row);
      kind->setObjectName(QStringLiteral("intel-attention-kind"));
      top->addWidget(kind);
      if (item.appName) {
        auto* app = attentionOutlined(*item.appName, TileLook::caption2(), 7, row);
        app->setMaximumWidth(130);
        app->setToolTip(plainToolTip(*item.appName));
        top->addWidget(app);
      }
      top->addStretch(1);
      if (item.detail) {
        auto* detail = TileLook::elidedLabel(*item.detail, TileLook::caption(), TileTone::tertiary, row);
        detail->setMaximumWidth(180);
        detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        top->addWidget(detail);
      }
      row->column()->addLayout(top);
      row->column()->addWidget(TileLook::elidedLabel(item.title, TileLook::callout(), TileTone::primary, row));
      if (item.subtitle)
        row->column()->addWidget(TileLook::elidedLabel(*item.subtitle, TileLook::callout(), TileTone::tertiary, row));
      rows->addWidget(row);
    }
    rows->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
  }
  const auto chips = TileTexts::attentionSourceChips(snapshot.sources);
  if (!chips.empty()) {
    column->addSpacing(8);
    auto* footer = new QHBoxLayout();
    footer->setSpacing(6);
    for (const std::string& text : chips) {
      auto* chip = attentionOutlined(text, TileLook::caption(), 8, this);
      chip->setObjectName(QStringLiteral("intel-attention-source"));
      footer->addWidget(chip);
    }
    footer->addStretch(1);
    column->addLayout(footer);
  }
}

}  // namespace tw
